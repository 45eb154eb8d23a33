/*
 * Derives a scaled mask from the provider's own mask(), returning an empty one when there is no
 * mask or reading it fails.
 */
#include "engine/compose/photoprovider.h"

#include <opencv2/imgproc.hpp>

namespace Engine {

cv::Mat PhotoProvider::scaledMask(int photo, double factor)
{
    if (!hasMask(photo))
        return cv::Mat();
    const cv::Mat full = mask(photo, cv::Rect(cv::Point(), size(photo)));
    if (full.empty())
        return cv::Mat();
    cv::Mat scaled;
    cv::resize(full, scaled, cv::Size(), factor, factor, cv::INTER_NEAREST);
    return scaled;
}

} // namespace Engine
