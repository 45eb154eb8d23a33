#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace Engine {

struct CompositionInput;

// Where the joined photos land on the surface at one compositing scale, computed as the
// stitcher's composing does (the cameras scaled from work scale to compositing scale, the
// warper's scale, each photo's warped rectangle), and how that panorama is cut into bands.
struct BandLayout
{
    double scale = 1;     // compositing scale of the full photos
    bool resized = false; // the photos are resized to it (the stitcher leaves them alone within 10 %)
    float warpScale = 1;  // the warper's scale
    std::vector<cv::Mat> K; // each photo's camera, CV_32F, at the compositing scale
    std::vector<cv::Mat> R; // each photo's rotation, CV_32F
    std::vector<cv::Size> sizes; // each photo at the compositing scale
    std::vector<cv::Rect> rects; // each warped photo on the surface
    cv::Rect panorama;           // the rectangle around them all, on the surface
    int levels = 0;              // the pyramid levels the blender uses for the whole panorama

    static BandLayout of(const CompositionInput &input, double scale);

    // Whether the photos are resized to a compositing scale. Within 10 % of full size the
    // stitcher leaves them at full size while it scales their cameras, which warps them at the
    // wrong field of view: seams no longer meet and the panorama is stretched. The composer
    // keeps that rule so that its output is the stitcher's; a reduced picture of a panorama
    // takes a scale at which the photos are resized.
    static bool resizes(double scale);

    // The largest scale at most scale at which the photos are either full size or resized.
    static double soundScale(double scale);

    // The pyramid levels the blender uses for a rectangle of this size.
    static int levelsFor(int blendBands, cv::Size size);

    // The rows and columns blended around a band's own rectangle (panorama pixels, the
    // panorama's top left corner at 0, 0) so that the band's own pixels come out as the whole
    // panorama's: margin on every side the panorama goes on, the top left corner on the
    // pyramid's grid, and more rows where a photo would be cut off too close to where it
    // begins or ends. The whole panorama where a smaller rectangle would blend with fewer levels.
    cv::Rect region(const cv::Rect &own, int margin) const;
};

} // namespace Engine
