#include "engine/stitchjob.h"

#include "engine/coveragemask.h"
#include "engine/imageconvert.h"
#include "engine/metadata/colourplan.h"
#include "engine/registration/seededmatcher.h"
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

struct Registration
{
    cv::Stitcher::Status status = cv::Stitcher::ERR_NEED_MORE_IMGS;
    int draw = -1; // whose registration the stitcher holds; -1 when none succeeded
    int drawsTried = 0;
};

// Registers the images, trying further draws while a draw fails or leaves photos out; every
// outcome depends on the pairwise matches, which each draw finds anew. The stitcher is left
// holding the best draw's registration.
Registration registerPhotos(cv::Stitcher &stitcher, const std::vector<cv::Mat> &images, const StitchOptions &options)
{
    const cv::Ptr<SeededMatcher> matcher = stitcher.featuresMatcher().dynamicCast<SeededMatcher>();
    const int photos = int(images.size());
    const int draws = matcher && photos >= 2 ? StitcherConfig::registrationDraws : 1;

    Registration best;
    int bestJoined = 0;
    int draw = 0;
    for (;; ++draw) {
        if (matcher)
            matcher->setDraw(draw);
        const cv::Stitcher::Status status = stitcher.estimateTransform(images);
        const int joined = status == cv::Stitcher::OK ? int(stitcher.component().size()) : 0;
        if (joined > bestJoined) {
            best.status = status;
            best.draw = draw;
            bestJoined = joined;
        } else if (best.draw < 0) {
            best.status = status;
        }
        if (joined == photos || draw + 1 >= draws)
            break;
        if (options.anotherDraw)
            options.anotherDraw(DrawAttempt{draw, int(status), joined, photos});
    }
    best.drawsTried = draw + 1;

    // Registering is a function of the photos and the draw: the best one again gives the same.
    if (best.draw >= 0 && best.draw != draw) {
        matcher->setDraw(best.draw);
        best.status = stitcher.estimateTransform(images);
    }
    return best;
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

        const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(surfaceKey);
        if (!stitcher)
            return failure(StitchResult::Outcome::UnknownSurface,
                           QStringLiteral("unknown surface \"%1\"").arg(surfaceKey));

        // Every draw but the first only matches and adjusts again: the configured finder keeps
        // the photos' features.
        if (options.adjustStitcher)
            options.adjustStitcher(*stitcher);
        const Registration registration = registerPhotos(*stitcher, images, options);
        const int drawsTried = registration.drawsTried;
        cv::Stitcher::Status status = registration.status;
        if (status != cv::Stitcher::OK)
            return failure(StitchResult::Outcome::StitcherStatus, QString(), status, drawsTried);

        // Composing works at full size: a panorama it cannot afford is refused now, in
        // milliseconds, instead of after minutes of paging or at the hands of the system's
        // out-of-memory killer.
        const CompositionPlan plan = CompositionPlan::of(*stitcher, images);
        const qint64 available = options.memoryAvailable >= 0 ? options.memoryAvailable : SystemMemory::available();
        if (plan.isAbsurd() || (available >= 0 && plan.memoryNeeded() > available)) {
            StitchResult refused = failure(StitchResult::Outcome::TooLarge,
                                           QStringLiteral("a panorama of %1 x %2 pixels").arg(plan.width).arg(plan.height),
                                           status, drawsTried);
            refused.draw = registration.draw;
            refused.plan = plan;
            refused.memoryAvailable = available;
            return refused;
        }

        cv::Mat pano;
        status = stitcher->composePanorama(pano);
        if (status != cv::Stitcher::OK)
            return failure(StitchResult::Outcome::StitcherStatus, QString(), status, drawsTried);

        StitchResult result;
        matToQImage(pano, result.panorama);
        if (result.panorama.isNull())
            return failure(StitchResult::Outcome::LibraryError,
                           QStringLiteral("a panorama of %1 x %2 pixels is too large for an image")
                               .arg(pano.cols)
                               .arg(pano.rows),
                           status, drawsTried);
        // The stitcher's own mask of the blended pixels, packed to a bit per pixel; the 8-bit
        // original stays the stitcher's and goes with it.
        result.coverage = CoverageMask::fromMat(stitcher->resultMask().getMat(cv::ACCESS_READ));
        if (result.coverage.size() != result.panorama.size())
            return failure(StitchResult::Outcome::LibraryError,
                           QStringLiteral("no coverage mask of the panorama's size"), status, drawsTried);
        result.panorama.setDotsPerMeterX(StitchResult::panoramaDotsPerMeter);
        result.panorama.setDotsPerMeterY(StitchResult::panoramaDotsPerMeter);
        result.outcome = StitchResult::Outcome::Panorama;
        result.status = status;
        result.drawsTried = drawsTried;
        result.draw = registration.draw;
        for (const int photo : stitcher->component())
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
