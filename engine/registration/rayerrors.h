#pragma once

#include <opencv2/stitching/detail/camera.hpp>
#include <opencv2/stitching/detail/matchers.hpp>

#include <vector>

namespace Engine {

// How well cameras explain the matches the ray adjustment works on: for each pair above the
// confidence threshold, the length of each inlier match's ray error (RayResidual: the
// difference of the two rays, in about pixels at the scale the features were found at).
struct RayErrors
{
    struct Pair
    {
        int first = 0; // photo positions among the features given, first < second
        int second = 0;
        std::vector<double> lengths; // one per inlier match, in the order of the matches
        double median() const;
    };

    std::vector<Pair> pairs; // in the order the adjusters take the pairs (first, then second)

    // The errors of cameras (one per photo of features; R a rotation, focal in pixels; the
    // principal point is the photo's centre, as the ray adjustment takes it) on the pairs of
    // pairwise (photos x photos) whose confidence is above confidenceThreshold.
    static RayErrors of(const std::vector<cv::detail::ImageFeatures> &features,
                        const std::vector<cv::detail::MatchesInfo> &pairwise,
                        const std::vector<cv::detail::CameraParams> &cameras, double confidenceThreshold);

    int matches() const;
    double median() const; // of every match's error
    double rms() const;    // the root of the mean squared error over every match
};

} // namespace Engine
