#include "engine/stitchjob.h"

#include "engine/imageconvert.h"
#include "engine/stitcherconfig.h"

#include <opencv2/core.hpp>
#include <opencv2/stitching.hpp>

#include <exception>
#include <new>
#include <vector>

namespace {

StitchResult failure(StitchResult::Outcome outcome, const QString &message, int status = -1)
{
    StitchResult result;
    result.outcome = outcome;
    result.status = status;
    result.message = message;
    return result;
}

} // namespace

StitchResult runStitchJob(const QVector<QImage> &sources, const QString &surfaceKey)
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

        cv::Mat pano;
        const cv::Stitcher::Status status = stitcher->stitch(images, pano);
        if (status != cv::Stitcher::OK)
            return failure(StitchResult::Outcome::StitcherStatus, QString(), status);

        StitchResult result;
        matToQImage(pano, result.panorama);
        if (result.panorama.isNull())
            return failure(StitchResult::Outcome::LibraryError,
                           QStringLiteral("a panorama of %1 x %2 pixels is too large for an image")
                               .arg(pano.cols)
                               .arg(pano.rows),
                           status);
        result.outcome = StitchResult::Outcome::Panorama;
        result.status = status;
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
