#include "engine/stitchjob.h"

#include "engine/imageconvert.h"
#include "engine/seededmatcher.h"
#include "engine/stitcherconfig.h"

#include <opencv2/core.hpp>
#include <opencv2/stitching.hpp>

#include <exception>
#include <new>
#include <vector>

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

// Statuses another draw of the matching can change: the pairwise matches feed the global
// homography estimate and the bundle adjustment.
bool anotherDrawMayHelp(cv::Stitcher::Status status)
{
    return status == cv::Stitcher::ERR_HOMOGRAPHY_EST_FAIL || status == cv::Stitcher::ERR_CAMERA_PARAMS_ADJUST_FAIL;
}

} // namespace

StitchResult runStitchJob(const QVector<QImage> &sources, const QString &surfaceKey, const StitchOptions &options)
{
    // The library reports bad input and lack of memory by throwing; on the worker thread an
    // escaping exception would end the program, so every one becomes a failed job.
    try {
        std::vector<cv::Mat> images(static_cast<size_t>(sources.size()));
        for (int i = 0; i < sources.size(); ++i)
            qImageToMat(sources.at(i), images[static_cast<size_t>(i)]);

        const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(surfaceKey);
        if (!stitcher)
            return failure(StitchResult::Outcome::UnknownSurface,
                           QStringLiteral("unknown surface \"%1\"").arg(surfaceKey));

        // Every draw but the first only matches and adjusts again: the configured finder keeps
        // the photos' features.
        if (options.adjustStitcher)
            options.adjustStitcher(*stitcher);
        const cv::Ptr<SeededMatcher> matcher = stitcher->featuresMatcher().dynamicCast<SeededMatcher>();

        cv::Stitcher::Status status = cv::Stitcher::OK;
        int draw = 0;
        for (;; ++draw) {
            if (matcher)
                matcher->setDraw(draw);
            status = stitcher->estimateTransform(images);
            const bool another =
                matcher && anotherDrawMayHelp(status) && draw + 1 < StitcherConfig::registrationDraws;
            if (!another)
                break;
            if (options.drawFailed)
                options.drawFailed(draw, status);
        }
        const int drawsTried = draw + 1;
        if (status != cv::Stitcher::OK)
            return failure(StitchResult::Outcome::StitcherStatus, QString(), status, drawsTried);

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
        result.outcome = StitchResult::Outcome::Panorama;
        result.status = status;
        result.drawsTried = drawsTried;
        for (const int photo : stitcher->component())
            result.joined.append(photo);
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
