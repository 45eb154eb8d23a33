#include "engine/compose/seamstage.h"

#include "engine/compose/compositioninput.h"
#include "engine/compose/exactresize.h"
#include "engine/compose/photoprovider.h"
#include "engine/job/jobprogress.h"
#include "engine/process/sidebyside.h"
#include "engine/stitcher/surfaces.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

#include <algorithm>
#include <mutex>

namespace Engine {

namespace {

// cv::multiply(image, gains in three channels, image, 1, the image's type) pixel by pixel: the
// product in single precision, rounded and saturated.
template<typename Sample>
void multiplyByGains(cv::Mat &image, const cv::Mat &gains)
{
    const int gainChannels = gains.channels();
    cv::parallel_for_(cv::Range(0, image.rows), [&](const cv::Range &rows) {
        for (int r = rows.start; r < rows.end; ++r) {
            Sample *pixel = image.ptr<Sample>(r);
            const float *gain = gains.ptr<float>(r);
            if (gainChannels == 1) {
                for (int c = 0; c < image.cols; ++c, pixel += 3) {
                    const float g = gain[c];
                    pixel[0] = cv::saturate_cast<Sample>(float(pixel[0]) * g);
                    pixel[1] = cv::saturate_cast<Sample>(float(pixel[1]) * g);
                    pixel[2] = cv::saturate_cast<Sample>(float(pixel[2]) * g);
                }
            } else {
                for (int k = 0; k < image.cols * 3; ++k)
                    pixel[k] = cv::saturate_cast<Sample>(float(pixel[k]) * gain[k]);
            }
        }
    });
}

// Every photo and mask warped at the seam scale, as the stitcher's seam stage warps them.
void warpAtSeamScale(const CompositionInput &input, const std::vector<cv::UMat> &images,
                     const std::vector<cv::UMat> &masks, std::vector<cv::Point> &corners,
                     std::vector<cv::UMat> &warped, std::vector<cv::UMat> &warpedMasks, JobProgress *progress)
{
    const size_t count = images.size();
    const double seamWorkAspect = input.seamScale / input.workScale;
    const cv::Ptr<cv::detail::RotationWarper> warper =
        input.surface->createWarper()->create(float(input.warpedImageScale * seamWorkAspect));
    corners.assign(count, cv::Point());
    warped.assign(count, cv::UMat());
    warpedMasks.assign(count, cv::UMat());
    for (size_t i = 0; i < count; ++i) {
        checkCancelled(progress);
        cv::Mat_<float> K;
        input.cameras[i].K().convertTo(K, CV_32F);
        K(0, 0) *= float(seamWorkAspect);
        K(0, 2) *= float(seamWorkAspect);
        K(1, 1) *= float(seamWorkAspect);
        K(1, 2) *= float(seamWorkAspect);
        corners[i] = warper->warp(images[i], K, input.cameras[i].R, input.interpolation, cv::BORDER_REFLECT, warped[i]);
        warper->warp(masks[i], K, input.cameras[i].R, cv::INTER_NEAREST, cv::BORDER_CONSTANT, warpedMasks[i]);
    }
}

} // namespace

bool SeamStage::scalePhotos(const CompositionInput &input, PhotoProvider &photos, JobProgress *progress,
                            std::vector<cv::UMat> &images, std::vector<cv::UMat> &masks)
{
    const size_t count = input.photos.size();
    images.assign(count, cv::UMat());
    masks.assign(count, cv::UMat());
    // Each photo read and scaled down on its own, a few side by side (each reads its photo whole).
    std::mutex failing;
    return runSideBySide(int(count), std::min(scaledSideBySide, cv::getNumThreads()), [&](int at) {
        const size_t i = size_t(at);
        const int photo = input.photos[i];
        photos.scaledPixels(photo, input.seamScale).copyTo(images[i]);
        const cv::Mat mask = photos.hasMask(photo) ? photos.scaledMask(photo, input.seamScale) : cv::Mat();
        if (images[i].empty() || (photos.hasMask(photo) && mask.size() != images[i].size())) {
            std::lock_guard<std::mutex> lock(failing);
            error_ = photos.errorString();
            return false;
        }
        if (mask.empty()) {
            masks[i].create(images[i].size(), CV_8U);
            masks[i].setTo(cv::Scalar::all(255));
        } else {
            cv::compare(mask, 0, masks[i], cv::CMP_NE);
        }
        if (progress)
            progress->advance();
        return true;
    });
}

bool SeamStage::run(const CompositionInput &input, PhotoProvider &photos, JobProgress *progress)
{
    input_ = &input;
    const size_t count = input.photos.size();
    if (progress)
        progress->begin(JobStage::ExposureAndSeams, int(count) + 2);
    std::vector<cv::UMat> images, masks;
    if (!scalePhotos(input, photos, progress, images, masks))
        return false;

    // The stitcher's seam stage: every photo and mask warped at the seam scale, exposure fed
    // and applied, seams searched in float pictures.
    std::vector<cv::Point> corners;
    std::vector<cv::UMat> warped, warpedMasks;
    warpAtSeamScale(input, images, masks, corners, warped, warpedMasks, progress);
    images.clear();
    masks.clear();

    input.compensator->feed(corners, warped, warpedMasks);
    for (size_t i = 0; i < count; ++i)
        input.compensator->apply(int(i), corners[i], warped[i], warpedMasks[i]);
    if (progress)
        progress->advance();

    std::vector<cv::UMat> warpedFloat(count);
    for (size_t i = 0; i < count; ++i)
        warped[i].convertTo(warpedFloat[i], CV_32F);
    warped.clear();
    input.seamFinder->find(warpedFloat, corners, warpedMasks);
    warpedFloat.clear();
    if (progress)
        progress->advance();

    dilatedSeams_.assign(count, cv::Mat());
    for (size_t i = 0; i < count; ++i)
        cv::dilate(warpedMasks[i], dilatedSeams_[i], cv::Mat());

    gainMaps_.clear();
    if (const auto blocks = input.compensator.dynamicCast<cv::detail::BlocksCompensator>())
        blocks->getMatGains(gainMaps_);
    return true;
}

cv::Mat SeamStage::seamMask(int i, cv::Size warpedSize, const cv::Rect &rect) const
{
    const cv::Mat &seam = dilatedSeams_.at(size_t(i));
    // The mapping comes from the whole sizes, not from rect, so adjoining rectangles line up. From
    // 100 columns to 1000, columns 200 to 300 of the result come from about columns 20 to 30 of
    // the seam mask.
    const ExactResize resize = ExactResize::toSize(seam.size(), warpedSize, ExactResize::Method::LinearExact);
    return resize.resize(seam, cv::Rect(cv::Point(), seam.size()), rect);
}

void SeamStage::applyGains(int i, cv::Size warpedSize, const cv::Rect &rect, cv::Mat &image, const cv::Mat &mask) const
{
    if (gainMaps_.empty()) {
        // Gains that do not depend on the position apply to a piece as to the whole.
        input_->compensator->apply(i, rect.tl(), image, mask);
        return;
    }
    const cv::Mat &gains = gainMaps_.at(size_t(i));
    const cv::Mat piece = ExactResize::toSize(gains.size(), warpedSize, ExactResize::Method::Linear)
                              .resize(gains, cv::Rect(cv::Point(), gains.size()), rect);
    CV_Assert((image.type() == CV_8UC3 || image.type() == CV_16UC3) && piece.size() == image.size());
    if (image.depth() == CV_8U)
        multiplyByGains<uchar>(image, piece);
    else
        multiplyByGains<ushort>(image, piece);
}

} // namespace Engine
