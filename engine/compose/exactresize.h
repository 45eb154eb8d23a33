#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace Engine {

// A rectangle of what cv::resize() makes of a picture, computed from the source pixels it needs
// alone, to the same bytes: composing in bands needs a band's part of a photo scaled to the
// compositing size, of a seam mask scaled to its warped photo and of an exposure gain map, and
// the whole scaled picture is what the bands are there to avoid.
//
// Each method follows the library's own arithmetic for the case composing meets: Linear for
// float pictures (the gain maps), LinearExact for 8-bit pictures of one or three channels
// (photos and seam masks; at exactly half the size the library averages pairs of pixels, and
// so does this), Nearest for 8-bit masks. 16-bit photos, which the library never composes, are
// scaled by LinearExact's arithmetic in wider integers. tst_bandcomposer holds every case against cv::resize.
class ExactResize
{
public:
    enum class Method { Linear, LinearExact, Nearest };

    // As cv::resize(source, target, cv::Size(), factor, factor, method): the target's sides are
    // the source's times factor, rounded.
    static ExactResize byFactor(cv::Size source, double factor, Method method);
    // As cv::resize(source, target, targetSize, 0, 0, method).
    static ExactResize toSize(cv::Size source, cv::Size target, Method method);

    cv::Size targetSize() const { return target_; }

    // The source pixels that the target's pixels in targetRect are made from.
    cv::Rect sourceRect(const cv::Rect &targetRect) const;

    // The target's pixels in targetRect, from piece: the source's pixels in pieceRect, which
    // holds sourceRect(targetRect). Same depth and channels as piece.
    cv::Mat resize(const cv::Mat &piece, const cv::Rect &pieceRect, const cv::Rect &targetRect) const;

private:
    ExactResize(cv::Size source, cv::Size target, double invScaleX, double invScaleY, Method method);

    // How one target coordinate is made on one axis.
    struct Tap
    {
        int first = 0;   // source index (before clamping where the method clamps)
        int second = 0;  // the other source index the value mixes in
        float weights[2] = {1, 0}; // Linear
        int fixed[2] = {256, 0};   // LinearExact, in 1/256
        enum Kind { Mix, First, Last, Pair, Partial } kind = Mix;
    };
    std::vector<Tap> taps(int from, int to, bool horizontal) const;
    Tap linearTap(int index, bool horizontal) const;
    Tap exactTap(int index, bool horizontal) const;
    Tap nearestTap(int index, bool horizontal) const;
    Tap pairTap(int index, bool horizontal) const;

    cv::Mat resizeLinear(const cv::Mat &piece, const cv::Rect &pieceRect, const cv::Rect &targetRect) const;
    cv::Mat resizeExact(const cv::Mat &piece, const cv::Rect &pieceRect, const cv::Rect &targetRect) const;
    cv::Mat resizePairs(const cv::Mat &piece, const cv::Rect &pieceRect, const cv::Rect &targetRect) const;
    cv::Mat resizeNearest(const cv::Mat &piece, const cv::Rect &pieceRect, const cv::Rect &targetRect) const;

    cv::Size source_;
    cv::Size target_;
    double invScaleX_ = 1;
    double invScaleY_ = 1;
    Method method_ = Method::Linear;
    bool pairs_ = false; // exactly half the size: the library averages 2 x 2 pixels
};

} // namespace Engine
