#pragma once

#include <opencv2/core.hpp>

namespace Engine {

// The range 16-bit photos take in the library's multi-band blender, which works on signed 16-bit
// values (CV_16SC3) and adds up each photo's weighted pyramids in them, unsaturated. An 8-bit
// picture goes in as it is; a 16-bit one is halved, a little less, and centred on zero (-16383
// to 16383), so that the sum of two photos' full weights where their seam masks overlap (the
// weights of a pixel add up to 2 there) still fits a signed 16-bit value. Back, each value is
// doubled again: no value is more than one step of 16 bits from where it went in. (The
// blender's own arithmetic, which truncates each pyramid level's normalised value, costs a few
// steps more; at 8 bits it costs a few 8-bit levels.)
namespace BlenderRange {

// image (CV_8UC3 or CV_16UC3) as the blender takes it.
void toBlender(const cv::Mat &image, cv::Mat &blended);

// The blender's rows back in the photos' depth (CV_8U or CV_16U), the pixels no photo covers
// (coverage 0) black.
void fromBlender(const cv::Mat &blended, int depth, const cv::Mat &coverage, cv::Mat &image);

} // namespace BlenderRange

} // namespace Engine
