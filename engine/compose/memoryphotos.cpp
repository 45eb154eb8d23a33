#include "engine/compose/memoryphotos.h"

#include "engine/input/imageconvert.h"

#include <opencv2/imgproc.hpp>

#include <utility>

namespace Engine {

MemoryPhotos::MemoryPhotos(std::vector<cv::Mat> photos, std::vector<cv::Mat> masks)
    : photos_(std::move(photos)), masks_(std::move(masks))
{
    // Pads a missing or short mask list with empty entries, so hasMask() and mask() can look up
    // every photo.
    masks_.resize(photos_.size());
}

cv::Size MemoryPhotos::size(int photo) const
{
    return photos_.at(size_t(photo)).size();
}

bool MemoryPhotos::hasMask(int photo) const
{
    return !masks_.at(size_t(photo)).empty();
}

cv::Mat MemoryPhotos::pixels(int photo, const cv::Rect &rect)
{
    return photos_.at(size_t(photo))(rect);
}

cv::Mat MemoryPhotos::mask(int photo, const cv::Rect &rect)
{
    const cv::Mat &mask = masks_.at(size_t(photo));
    return mask.empty() ? cv::Mat() : mask(rect);
}

int MemoryPhotos::depth() const
{
    return photos_.empty() ? CV_8U : photos_.front().depth();
}

cv::Mat MemoryPhotos::scaledPixels(int photo, double factor)
{
    cv::Mat eightBits;
    reduceToEightBits(photos_.at(size_t(photo)), eightBits);
    cv::Mat scaled;
    cv::resize(eightBits, scaled, cv::Size(), factor, factor, cv::INTER_LINEAR_EXACT);
    return scaled;
}

} // namespace Engine
