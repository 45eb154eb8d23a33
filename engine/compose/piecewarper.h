#pragma once

#include <QString>

#include <opencv2/core.hpp>

namespace Engine {

struct BandLayout;
struct CompositionInput;
class PhotoProvider;

// Warps the part of a joined photo that falls into a rectangle of the surface, to the bytes the
// library's warper gives that rectangle when it warps the whole photo: the maps of that
// rectangle alone (the surface's buildMaps), the photo's pixels that they read (fetched from the
// provider, scaled to the compositing size where the layout says so) and the library's remap.
class PieceWarper
{
public:
    PieceWarper(const CompositionInput &input, const BandLayout &layout, PhotoProvider &photos);

    // Photo i's warped pixels (CV_8UC3 or CV_16UC3, as the photos are; not made when image is
    // null) and mask (CV_8U, 255 where the photo is) over piece, a rectangle of the surface
    // inside the photo's warped rectangle.
    // False when the provider fails (errorString()).
    bool warp(int i, const cv::Rect &piece, cv::Mat *image, cv::Mat &mask);

    QString errorString() const { return error_; }

private:
    cv::Mat pixels(int i, const cv::Rect &rect);
    cv::Mat maskOf(int i, const cv::Rect &rect);

    const CompositionInput &input_;
    const BandLayout &layout_;
    PhotoProvider &photos_;
    QString error_;
};

} // namespace Engine
