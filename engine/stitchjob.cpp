#include "engine/stitchjob.h"

#include "engine/coveragemask.h"
#include "engine/imageconvert.h"
#include "engine/metadata/colourplan.h"
#include "engine/registration/photoregistration.h"
#include "engine/stitcherconfig.h"
#include "engine/surfaces.h"
#include "engine/systemmemory.h"

#include <QCoreApplication>
#include <QLocale>

#include <opencv2/core.hpp>
#include <opencv2/stitching.hpp>

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

namespace Engine {

namespace {

StitchResult failure(StitchResult::Outcome outcome, const QString &message, int status = -1, int drawsTried = 0)
{
    StitchResult result;
    result.outcome = outcome;
    result.status = status;
    result.message = message;
    result.drawsTried = drawsTried;
    return result;
}

const char *const absurdText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot stitch: the panorama would be %1 x %2 pixels, far more than its %3 photos can cover. "
                  "Try another surface, or leave out the photo that does not fit.");
const char *const memoryText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot stitch: the panorama would be %1 x %2 pixels and needs %3 of memory, but only %4 is "
                  "available. Try another surface or fewer photos.");
const char *const libraryErrorText =
    QT_TRANSLATE_NOOP("MainWindow", "Cannot stitch, the images could not be processed.");
const char *const noMatchText = QT_TRANSLATE_NOOP("MainWindow", "Cannot stitch, not enough key points.");
const char *const leftOutText = QT_TRANSLATE_NOOP("MainWindow", "%1 of %2 photos were joined; left out: %3");

QString dataSize(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1);
}

StitchResult unknownSurface(const QString &surfaceKey)
{
    return failure(StitchResult::Outcome::UnknownSurface, QStringLiteral("unknown surface \"%1\"").arg(surfaceKey));
}

// The failed result of what the library threw; called from a catch block.
StitchResult thrownFailure()
{
    try {
        throw;
    } catch (const cv::Exception &e) {
        return failure(StitchResult::Outcome::LibraryError, QString::fromStdString(e.what()));
    } catch (const std::bad_alloc &) {
        return failure(StitchResult::Outcome::LibraryError, QStringLiteral("out of memory"));
    } catch (const std::exception &e) {
        return failure(StitchResult::Outcome::LibraryError, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return failure(StitchResult::Outcome::LibraryError, QStringLiteral("unknown error"));
    }
}

// The sources as blue-green-red matrices, in the colour space they are brought into.
struct Photos
{
    std::vector<cv::Mat> images;
    ColourPlan colours;
};

Photos preparePhotos(const QVector<QImage> &sources, const QVector<PhotoMetadata> &metadata)
{
    // The photos' colours are brought into one space before any of them is looked at.
    QVector<QColorSpace> spaces;
    for (const PhotoMetadata &photo : metadata)
        spaces.append(photo.colourSpace);
    Photos photos;
    photos.colours = metadata.size() == sources.size() ? ColourPlan::of(spaces) : ColourPlan();
    photos.images.resize(static_cast<size_t>(sources.size()));
    for (int i = 0; i < sources.size(); ++i) {
        if (photos.colours.converted.contains(i))
            qImageToMat(ColourPlan::convert(sources.at(i), spaces.at(i), photos.colours.space),
                        photos.images[static_cast<size_t>(i)]);
        else
            qImageToMat(sources.at(i), photos.images[static_cast<size_t>(i)]);
    }
    return photos;
}

// Registration works on the photos at the work scale, made here from the full-size photos as
// the stitcher would make them; they and the registering stitcher (with the photos' features)
// are gone before composing.
PhotoRegistration::Result registerPhotos(const Photos &photos, const QString &surfaceKey, const StitchOptions &options,
                                         PhotoRegistration::Scope scope)
{
    const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(surfaceKey);
    if (options.adjustStitcher)
        options.adjustStitcher(*stitcher);
    std::vector<cv::Size> sizes;
    for (const cv::Mat &image : photos.images)
        sizes.push_back(image.size());
    const double workScale = PhotoRegistration::workScale(sizes);
    std::vector<cv::Mat> work;
    for (const cv::Mat &image : photos.images)
        work.push_back(PhotoRegistration::atWorkScale(image, workScale));
    PhotoRegistration::Options registrationOptions;
    registrationOptions.scope = scope;
    registrationOptions.anotherDraw = options.anotherDraw;
    registrationOptions.allPairs = options.allPairs;
    return PhotoRegistration(stitcher).run(work, workScale, registrationOptions);
}

// The registered group composed from its full-size photos and their cameras, on a fresh
// configured stitcher.
StitchResult composeGroup(const Photos &photos, const QVector<PhotoMetadata> &metadata,
                          const PhotoRegistration::Group &group, double registrationScale, int drawsTried,
                          const QString &surfaceKey, const StitchOptions &options)
{
    const cv::Ptr<cv::Stitcher> composer = StitcherConfig::createStitcher(surfaceKey);
    const ColourPlan &colours = photos.colours;
    std::vector<cv::Mat> groupImages;
    for (const int photo : group.photos)
        groupImages.push_back(photos.images[size_t(photo)]);
    cv::Stitcher::Status status = composer->setTransform(groupImages, group.cameras);
    // The stitcher takes the cameras to be at the work scale of the first photo it is
    // given; photos of other sizes may have been registered at another.
    if (status == cv::Stitcher::OK && composer->workScale() != registrationScale) {
        std::vector<cv::detail::CameraParams> cameras = group.cameras;
        const double rescale = composer->workScale() / registrationScale;
        for (cv::detail::CameraParams &camera : cameras) {
            camera.focal *= rescale;
            camera.ppx *= rescale;
            camera.ppy *= rescale;
        }
        status = composer->setTransform(groupImages, cameras);
    }
    if (status != cv::Stitcher::OK)
        return failure(StitchResult::Outcome::StitcherStatus, QString(), status, drawsTried);

    // Composing works at full size: a panorama it cannot afford is refused now, in
    // milliseconds, instead of after minutes of paging or at the hands of the system's
    // out-of-memory killer.
    const CompositionPlan plan = CompositionPlan::of(*composer, groupImages);
    const qint64 available = options.memoryAvailable >= 0 ? options.memoryAvailable : SystemMemory::available();
    if (plan.isAbsurd() || (available >= 0 && plan.memoryNeeded() > available)) {
        StitchResult refused = failure(StitchResult::Outcome::TooLarge,
                                       QStringLiteral("a panorama of %1 x %2 pixels").arg(plan.width).arg(plan.height),
                                       status, drawsTried);
        refused.draw = group.draw;
        refused.plan = plan;
        refused.memoryAvailable = available;
        return refused;
    }

    cv::Mat pano;
    status = composer->composePanorama(pano);
    if (status != cv::Stitcher::OK)
        return failure(StitchResult::Outcome::StitcherStatus, QString(), status, drawsTried);

    StitchResult result;
    matToQImage(pano, result.panorama);
    if (result.panorama.isNull())
        return failure(StitchResult::Outcome::LibraryError,
                       QStringLiteral("a panorama of %1 x %2 pixels is too large for an image").arg(pano.cols).arg(pano.rows),
                       status, drawsTried);
    // The stitcher's own mask of the blended pixels, packed to a bit per pixel; the 8-bit
    // original stays the stitcher's and goes with it.
    result.coverage = CoverageMask::fromMat(composer->resultMask().getMat(cv::ACCESS_READ));
    if (result.coverage.size() != result.panorama.size())
        return failure(StitchResult::Outcome::LibraryError, QStringLiteral("no coverage mask of the panorama's size"),
                       status, drawsTried);
    result.panorama.setDotsPerMeterX(StitchResult::panoramaDotsPerMeter);
    result.panorama.setDotsPerMeterY(StitchResult::panoramaDotsPerMeter);
    result.outcome = StitchResult::Outcome::Panorama;
    result.status = status;
    result.drawsTried = drawsTried;
    result.draw = group.draw;
    for (const int photo : group.photos)
        result.joined.append(photo);
    result.plan = plan;
    result.memoryAvailable = available;
    result.converted = colours.converted;
    result.metadata.colourSpace = colours.space;
    if (!result.joined.isEmpty() && result.joined.first() < metadata.size())
        result.metadata.exif = metadata.at(result.joined.first()).exif;
    const Surface *surface = Surfaces::find(surfaceKey);
    if (surface && surface->equirectangular)
        result.metadata.sphere = PanoramaMetadata::Sphere{plan.warperScale, QPointF(plan.corner)};
    return result;
}

} // namespace

QString tooLargeMessage(const StitchResult &result)
{
    const CompositionPlan &plan = result.plan;
    if (plan.isAbsurd())
        return QCoreApplication::translate("MainWindow", absurdText)
            .arg(QString::number(plan.width), QString::number(plan.height), QString::number(plan.photos));
    return QCoreApplication::translate("MainWindow", memoryText)
        .arg(QString::number(plan.width), QString::number(plan.height), dataSize(plan.memoryNeeded()),
             dataSize(std::max<qint64>(0, result.memoryAvailable)));
}

QString failureMessage(const StitchResult &result)
{
    switch (result.outcome) {
    case StitchResult::Outcome::TooLarge:
        return tooLargeMessage(result);
    case StitchResult::Outcome::LibraryError:
        return QCoreApplication::translate("MainWindow", libraryErrorText);
    case StitchResult::Outcome::Panorama:
    case StitchResult::Outcome::StitcherStatus:
    case StitchResult::Outcome::UnknownSurface:
        break;
    }
    return QCoreApplication::translate("MainWindow", noMatchText);
}

QString leftOutMessage(int joined, int photos, const QStringList &leftOut)
{
    return QCoreApplication::translate("MainWindow", leftOutText)
        .arg(QString::number(joined), QString::number(photos), leftOut.join(QStringLiteral(", ")));
}

StitchResult runStitchJob(const QVector<QImage> &sources, const QString &surfaceKey, const StitchOptions &options)
{
    return runStitchJob(sources, QVector<PhotoMetadata>(), surfaceKey, options);
}

StitchResult runStitchJob(const QVector<QImage> &sources, const QVector<PhotoMetadata> &metadata,
                          const QString &surfaceKey, const StitchOptions &options)
{
    // The library reports bad input and lack of memory by throwing; on the worker thread an
    // escaping exception would end the program, so every one becomes a failed job.
    try {
        const Photos photos = preparePhotos(sources, metadata);
        if (!Surfaces::find(surfaceKey))
            return unknownSurface(surfaceKey);
        const PhotoRegistration::Result registration =
            registerPhotos(photos, surfaceKey, options, PhotoRegistration::Scope::LargestGroup);
        if (registration.status != cv::Stitcher::OK)
            return failure(StitchResult::Outcome::StitcherStatus, QString(), registration.status,
                           registration.drawsTried);
        return composeGroup(photos, metadata, registration.groups.front(), registration.workScale,
                            registration.drawsTried, surfaceKey, options);
    } catch (...) {
        return thrownFailure();
    }
}

int StitchAllResult::panoramaCount() const
{
    return int(std::count_if(groups.begin(), groups.end(), [](const Group &group) { return group.result.succeeded(); }));
}

StitchAllResult runStitchAllJob(const QVector<QImage> &sources, const QVector<PhotoMetadata> &metadata,
                                const QString &surfaceKey, const StitchOptions &options)
{
    StitchAllResult all;
    try {
        const Photos photos = preparePhotos(sources, metadata);
        if (!Surfaces::find(surfaceKey)) {
            all.failure = unknownSurface(surfaceKey);
            return all;
        }
        PhotoRegistration::Result registration =
            registerPhotos(photos, surfaceKey, options, PhotoRegistration::Scope::EveryGroup);
        all.drawsTried = registration.drawsTried;
        all.unjoined = QVector<int>(registration.unjoined.begin(), registration.unjoined.end());
        std::stable_sort(registration.groups.begin(), registration.groups.end(),
                         [](const PhotoRegistration::Group &a, const PhotoRegistration::Group &b) {
                             return a.photos.front() < b.photos.front();
                         });
        for (const PhotoRegistration::Group &group : registration.groups) {
            StitchAllResult::Group entry;
            entry.photos = QVector<int>(group.photos.begin(), group.photos.end());
            // A group that fails takes nothing from the others.
            try {
                entry.result = group.status == cv::Stitcher::OK
                                   ? composeGroup(photos, metadata, group, registration.workScale, group.drawsTried,
                                                  surfaceKey, options)
                                   : failure(StitchResult::Outcome::StitcherStatus, QString(), group.status,
                                             group.drawsTried);
            } catch (...) {
                entry.result = thrownFailure();
            }
            all.groups.append(entry);
        }
        if (all.groups.isEmpty())
            all.failure = failure(StitchResult::Outcome::StitcherStatus, QString(), registration.status,
                                  registration.drawsTried);
    } catch (...) {
        all.groups.clear();
        all.failure = thrownFailure();
    }
    return all;
}

} // namespace Engine
