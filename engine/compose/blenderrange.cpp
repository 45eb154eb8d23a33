#include "engine/compose/blenderrange.h"

namespace Engine {

namespace BlenderRange {

namespace {

// v in 0..65535 to (v - 32767.5) x 16383 / 32767.5, in -16383..16383, and back.
constexpr double sixteenBitScale = 16383.0 / 32767.5;
constexpr double sixteenBitOffset = -16383;

} // namespace

void toBlender(const cv::Mat &image, cv::Mat &blended)
{
    if (image.depth() == CV_16U)
        image.convertTo(blended, CV_16S, sixteenBitScale, sixteenBitOffset);
    else
        image.convertTo(blended, CV_16S);
}

void fromBlender(const cv::Mat &blended, int depth, const cv::Mat &coverage, cv::Mat &image)
{
    if (depth != CV_16U) {
        // As the library brings its result to 8 bits.
        blended.convertTo(image, CV_8U);
        return;
    }
    blended.convertTo(image, CV_16U, 1 / sixteenBitScale, -sixteenBitOffset / sixteenBitScale);
    // The blender leaves 0 where nothing covers the panorama: the centre of the range here.
    image.setTo(cv::Scalar::all(0), coverage == 0);
}

} // namespace BlenderRange

} // namespace Engine
