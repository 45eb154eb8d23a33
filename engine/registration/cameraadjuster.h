#pragma once

#include "engine/registration/rayadjuster.h"
#include "engine/registration/sparserayadjuster.h"

#include <opencv2/stitching/detail/motion_estimators.hpp>

#include <vector>

namespace Engine {

// The stitcher's bundle adjustment: the library's ray adjustment (RayAdjuster) for sets of up
// to StitcherConfig::allPairsUpTo photos whose focal lengths nobody knows, as every such set was
// always adjusted, and the sparse robust one (SparseRayAdjuster) for larger sets, for photos
// whose lenses are known (setLenses: their focal lengths come from the camera and are shared),
// and for a small set the library's adjustment fails on. Either way the settings made on this
// adjuster (confidence threshold, refinement mask, iterations) are theirs.
class CameraAdjuster : public cv::detail::BundleAdjusterBase
{
public:
    CameraAdjuster();

    // As SparseRayAdjuster::setLenses: the lens of each photo of the set by its position, -1
    // where the photo's focal length is not known. Photos of a known lens are adjusted by the
    // sparse adjuster.
    void setLenses(const std::vector<int> &lenses);

    // Checked at every iteration of either adjustment: a stop throws JobCancelled. None when null.
    void setProgress(const JobProgress *progress);

    // Whether the last adjustment was the sparse robust one.
    bool lastWasSparse() const { return sparseLast; }

    // The next adjustments polish cameras the sparse one adjusted, all their pairs reconciled
    // (SparseRayAdjuster::setPolishing).
    void setPolishing(bool polish);

private:
    bool estimate(const std::vector<cv::detail::ImageFeatures> &features,
                  const std::vector<cv::detail::MatchesInfo> &pairwise_matches,
                  std::vector<cv::detail::CameraParams> &cameras) override;
    // Never called: the chosen adjuster does the work.
    void setUpInitialCameraParams(const std::vector<cv::detail::CameraParams> &) override {}
    void obtainRefinedCameraParams(std::vector<cv::detail::CameraParams> &) const override {}
    void calcError(cv::Mat &) override {}
    void calcJacobian(cv::Mat &) override {}

    bool lensKnown(const std::vector<cv::detail::ImageFeatures> &features) const;
    void configure(cv::detail::BundleAdjusterBase &adjuster);

    std::vector<int> lenses;
    RayAdjuster library;
    SparseRayAdjuster sparse;
    bool sparseLast = false;
    bool polishing = false;
};

} // namespace Engine
