#pragma once

#include "engine/compose/photoprovider.h"

#include <vector>

namespace Engine {

// Photos held in memory, as the job holds them once they are converted: every rectangle is a
// view of the photo, nothing is copied.
class MemoryPhotos : public PhotoProvider
{
public:
    // photos: CV_8UC3, or CV_16UC3 every one; masks: none, or one per photo (an empty one for a
    // photo without).
    explicit MemoryPhotos(std::vector<cv::Mat> photos, std::vector<cv::Mat> masks = {});

    cv::Size size(int photo) const override;
    bool hasMask(int photo) const override;
    cv::Mat pixels(int photo, const cv::Rect &rect) override;
    cv::Mat mask(int photo, const cv::Rect &rect) override;
    int depth() const override;
    cv::Mat scaledPixels(int photo, double factor) override;

private:
    std::vector<cv::Mat> photos_;
    std::vector<cv::Mat> masks_;
};

} // namespace Engine
