#pragma once

#include "engine/registration/pairerrors.h"

#include <opencv2/stitching/detail/camera.hpp>
#include <opencv2/stitching/detail/matchers.hpp>

#include <vector>

namespace Engine {

// How well rotating cameras explain the matches the ray adjustment works on: for each pair above
// the confidence threshold, the length of each inlier match's ray error (RayResidual: the
// difference of the two rays, in about pixels at the scale the features were found at).
struct RayErrors : PairErrors
{
    // The errors of cameras (one per photo of features; R a rotation, focal in pixels; the
    // principal point is the photo's centre, as the ray adjustment takes it) on the pairs of
    // pairwise (photos x photos) whose confidence is above confidenceThreshold.
    static RayErrors of(const std::vector<cv::detail::ImageFeatures> &features,
                        const std::vector<cv::detail::MatchesInfo> &pairwise,
                        const std::vector<cv::detail::CameraParams> &cameras, double confidenceThreshold);
};

} // namespace Engine
