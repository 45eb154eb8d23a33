#pragma once

#include <QString>

#include <opencv2/core.hpp>

#include <vector>

namespace Engine {

struct CompositionInput;
class JobProgress;
class PhotoProvider;

// The seams between the joined photos and their exposure gains, found at the seam scale exactly
// as cv::Stitcher::composePanorama() finds them (the same calls in the same order), and handed
// out for any rectangle of a warped photo at any compositing scale.
class SeamStage
{
public:
    // Photos read and scaled to the seam scale at once, each read whole.
    static constexpr int scaledSideBySide = 4;

    // Warps the photos at the seam scale, feeds and applies the exposure compensator and finds
    // the seams. False when the provider fails (errorString()). The library's exceptions pass.
    // The photos are scaled down scaledSideBySide at once: the provider's scaledPixels() and
    // scaledMask() are called from that many threads. progress, when given, hears of each photo
    // read and of the gains and seams (the exposure and seams stage), and may stop it between
    // them (JobCancelled).
    bool run(const CompositionInput &input, PhotoProvider &photos, JobProgress *progress = nullptr);

    // Photo i's seam mask over rect of its warped picture of warpedSize, as composing makes it:
    // dilated at the seam scale, then scaled to the warped picture (8-bit, 0 to 255).
    cv::Mat seamMask(int i, cv::Size warpedSize, const cv::Rect &rect) const;

    // Applies photo i's exposure gains to image, rect of its warped picture of warpedSize.
    void applyGains(int i, cv::Size warpedSize, const cv::Rect &rect, cv::Mat &image, const cv::Mat &mask) const;

    QString errorString() const { return error_; }

private:
    // Each photo and its mask (255 where covered) at the seam scale, into images and masks.
    // False when the provider fails (errorString()).
    bool scalePhotos(const CompositionInput &input, PhotoProvider &photos, JobProgress *progress,
                     std::vector<cv::UMat> &images, std::vector<cv::UMat> &masks);

    const CompositionInput *input_ = nullptr;
    std::vector<cv::Mat> dilatedSeams_;
    std::vector<cv::Mat> gainMaps_; // a block compensator's, one per photo; empty for others
    QString error_;
};

} // namespace Engine
