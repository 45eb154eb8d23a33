#include "engine/stitchjob.h"

#include "engine/coveragemask.h"
#include "engine/imageconvert.h"
#include "engine/metadata/colourplan.h"
#include "engine/photomasks.h"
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
const char *const adjustmentFailedText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot stitch: every registration draw (%1) failed in the camera adjustment.");
const char *const estimateFailedText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot stitch: every registration draw (%1) failed to estimate the cameras.");

// The status every draw failed with; OK when the draws failed differently (or none failed).
int commonDrawFailure(const QVector<int> &statuses)
{
    if (statuses.isEmpty() || statuses.first() == cv::Stitcher::OK)
        return cv::Stitcher::OK;
    for (const int status : statuses) {
        if (status != statuses.first())
            return cv::Stitcher::OK;
    }
    return statuses.first();
}

QString dataSize(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1);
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

QString failureCause(const StitchResult &result)
{
    if (result.outcome == StitchResult::Outcome::StitcherStatus) {
        const QString draws = QString::number(result.drawStatuses.size());
        switch (commonDrawFailure(result.drawStatuses)) {
        case cv::Stitcher::ERR_CAMERA_PARAMS_ADJUST_FAIL:
            return QCoreApplication::translate("MainWindow", adjustmentFailedText).arg(draws);
        case cv::Stitcher::ERR_HOMOGRAPHY_EST_FAIL:
            return QCoreApplication::translate("MainWindow", estimateFailedText).arg(draws);
        default:
            break;
        }
    }
    return failureMessage(result);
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
        // The photos' colours are brought into one space before any of them is looked at.
        QVector<QColorSpace> spaces;
        for (const PhotoMetadata &photo : metadata)
            spaces.append(photo.colourSpace);
        const ColourPlan colours = metadata.size() == sources.size() ? ColourPlan::of(spaces) : ColourPlan();
        std::vector<cv::Mat> images(static_cast<size_t>(sources.size()));
        for (int i = 0; i < sources.size(); ++i) {
            if (colours.converted.contains(i))
                qImageToMat(ColourPlan::convert(sources.at(i), spaces.at(i), colours.space),
                            images[static_cast<size_t>(i)]);
            else
                qImageToMat(sources.at(i), images[static_cast<size_t>(i)]);
        }

        // Transparent pixels are no part of their photo (none for opaque photos); the colours
        // they store are not taken.
        const std::vector<cv::Mat> masks = PhotoMasks::fromAlpha(sources);
        PhotoMasks::fillTransparent(images, masks);

        // One configured stitcher registers, a fresh one composes.
        const cv::Ptr<cv::Stitcher> composer = StitcherConfig::createStitcher(surfaceKey);
        if (!composer)
            return failure(StitchResult::Outcome::UnknownSurface,
                           QStringLiteral("unknown surface \"%1\"").arg(surfaceKey));

        // Registration works on the photos at the work scale, made here from the full-size
        // photos as the stitcher would make them; they and the registering stitcher (with the
        // photos' features) are gone before composing.
        PhotoRegistration::Result registration;
        QVector<int> drawStatuses;
        {
            const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(surfaceKey);
            if (options.adjustStitcher)
                options.adjustStitcher(*stitcher);
            std::vector<cv::Size> sizes;
            for (const cv::Mat &image : images)
                sizes.push_back(image.size());
            const double workScale = PhotoRegistration::workScale(sizes);
            std::vector<cv::Mat> work;
            for (const cv::Mat &image : images)
                work.push_back(PhotoRegistration::atWorkScale(image, workScale));
            PhotoRegistration::Options registrationOptions;
            registrationOptions.anotherDraw = [&](const DrawAttempt &attempt) {
                drawStatuses.append(attempt.status);
                if (options.anotherDraw)
                    options.anotherDraw(attempt);
            };
            registrationOptions.allPairs = options.allPairs;
            registration = PhotoRegistration(stitcher).run(work, workScale, registrationOptions,
                                                           PhotoMasks::scaled(masks, workScale));
        }
        const int drawsTried = registration.drawsTried;
        cv::Stitcher::Status status = cv::Stitcher::Status(registration.status);
        drawStatuses.append(status); // the last draw, which no other followed
        if (status != cv::Stitcher::OK) {
            StitchResult failed = failure(StitchResult::Outcome::StitcherStatus, QString(), status, drawsTried);
            failed.drawStatuses = drawStatuses;
            failed.message = failureCause(failed);
            return failed;
        }
        const PhotoRegistration::Group &group = registration.groups.front();

        // The group is composed from its full-size photos and their cameras.
        std::vector<cv::Mat> groupImages;
        std::vector<cv::Mat> groupMasks;
        for (const int photo : group.photos) {
            groupImages.push_back(images[size_t(photo)]);
            if (!masks.empty())
                groupMasks.push_back(masks[size_t(photo)]);
        }
        status = composer->setTransform(groupImages, group.cameras);
        // The stitcher takes the cameras to be at the work scale of the first photo it is
        // given; photos of other sizes may have been registered at another.
        if (status == cv::Stitcher::OK && composer->workScale() != registration.workScale) {
            std::vector<cv::detail::CameraParams> cameras = group.cameras;
            const double rescale = composer->workScale() / registration.workScale;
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
        QImage coverage;
        if (PhotoMasks::any(groupMasks)) {
            // The stitcher composes whole photos only; the band composer takes their masks.
            cv::Mat covered;
            QString error;
            if (!PhotoMasks::compose(*composer, *Surfaces::find(surfaceKey), groupImages, groupMasks, pano, covered,
                                     error))
                return failure(StitchResult::Outcome::LibraryError, error, status, drawsTried);
            coverage = CoverageMask::fromMat(covered);
        } else {
            status = composer->composePanorama(pano);
            if (status != cv::Stitcher::OK)
                return failure(StitchResult::Outcome::StitcherStatus, QString(), status, drawsTried);
            // The stitcher's own mask of the blended pixels, packed to a bit per pixel; the 8-bit
            // original stays the stitcher's and goes with it.
            coverage = CoverageMask::fromMat(composer->resultMask().getMat(cv::ACCESS_READ));
        }

        StitchResult result;
        matToQImage(pano, result.panorama);
        if (result.panorama.isNull())
            return failure(StitchResult::Outcome::LibraryError,
                           QStringLiteral("a panorama of %1 x %2 pixels is too large for an image")
                               .arg(pano.cols)
                               .arg(pano.rows),
                           status, drawsTried);
        result.coverage = coverage;
        coverage = QImage();
        if (result.coverage.size() != result.panorama.size())
            return failure(StitchResult::Outcome::LibraryError,
                           QStringLiteral("no coverage mask of the panorama's size"), status, drawsTried);
        result.panorama.setDotsPerMeterX(StitchResult::panoramaDotsPerMeter);
        result.panorama.setDotsPerMeterY(StitchResult::panoramaDotsPerMeter);
        result.outcome = StitchResult::Outcome::Panorama;
        result.status = status;
        result.drawsTried = drawsTried;
        result.drawStatuses = drawStatuses;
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

} // namespace Engine
