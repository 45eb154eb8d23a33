#pragma once

#include <opencv2/stitching/detail/motion_estimators.hpp>

namespace Engine {

// The first placements of photos of a flat subject (FlatPlacement), as the library's
// AffineBasedEstimator finds them: the pairs' affine maps chained along the tree of the pairs with
// the most inliers, from the first photo. The library composes each pair's map on the wrong side
// (exact only while the photos merely move); here a photo's placement is its neighbour's after
// the map into that neighbour, and only pairs of at least the confidence threshold are taken.
class FlatEstimator : public cv::detail::Estimator
{
public:
    explicit FlatEstimator(double confidenceThreshold);

private:
    bool estimate(const std::vector<cv::detail::ImageFeatures> &features,
                  const std::vector<cv::detail::MatchesInfo> &pairwise_matches,
                  std::vector<cv::detail::CameraParams> &cameras) override;

    double confidenceThreshold;
};

} // namespace Engine
