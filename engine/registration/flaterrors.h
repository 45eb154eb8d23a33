#pragma once

#include "engine/registration/pairerrors.h"

#include <opencv2/stitching/detail/camera.hpp>
#include <opencv2/stitching/detail/matchers.hpp>

#include <vector>

namespace Engine {

// How well the placements of photos of a flat subject explain their matches: for each pair above
// the confidence threshold, the length of each inlier match's reprojection error (FlatResidual:
// the first key point carried into the second photo, in its pixels at the work scale).
struct FlatErrors : PairErrors
{
    // The errors of cameras of the flat surface (FlatPlacement, one per photo of features) on the
    // pairs of pairwise (photos x photos) whose confidence is above confidenceThreshold.
    static FlatErrors of(const std::vector<cv::detail::ImageFeatures> &features,
                         const std::vector<cv::detail::MatchesInfo> &pairwise,
                         const std::vector<cv::detail::CameraParams> &cameras, double confidenceThreshold);

    // The sum of the squared errors, each at most cap pixels long, so that a stray match cannot
    // decide a comparison.
    double cappedSquares(double cap) const;
};

} // namespace Engine
