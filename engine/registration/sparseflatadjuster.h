#pragma once

#include <opencv2/stitching/detail/motion_estimators.hpp>

#include <vector>

namespace Engine {

class JobProgress;

// The adjustment of many photos of a flat subject: each photo's placement (partial or full
// affine, FlatResidual's parameters) and the reprojection error of every inlier match, solved
// with Ceres Solver as the sparse problem it is (each match a residual block under a robust loss,
// sparse Cholesky of normal equations that link only photos that share a pair). The first photo
// stays where it is, which removes the freedom the errors leave (moving every photo alike); the
// result is then referred to the centre photo, as the library refers its adjustments. Ceres runs
// on one thread, so that the placements are the same with any number of threads.
//
// Cameras in and out are the flat surface's (FlatPlacement); a partial adjustment starts from the
// nearest partial placements.
class SparseFlatAdjuster : public cv::detail::BundleAdjusterBase
{
public:
    // full: the full affine placement of six parameters; otherwise the partial one of four.
    explicit SparseFlatAdjuster(bool full);

    // Whether the adjustment polishes placements already adjusted robustly: Huber's loss of
    // SparseRayAdjuster::polishScale instead of Cauchy's of SparseRayAdjuster::lossScale, as the
    // ray adjustment polishes.
    void setPolishing(bool polish) { polishing = polish; }

    // Checked at every iteration of the solver: a stop ends it and throws JobCancelled. None
    // when null.
    void setProgress(const JobProgress *progress) { progress_ = progress; }

    int iterations() const { return lastIterations; }

    // The inlier matches of a pair that take part, at most: an affine placement is settled by a
    // few hundred well spread points, and a strip flown with high overlap has pairs of thousands
    // (sixty frames: a million residuals, most of the stitch's memory, without them).
    static constexpr int matchesPerPair = 200;

private:
    struct Match;

    bool estimate(const std::vector<cv::detail::ImageFeatures> &features,
                  const std::vector<cv::detail::MatchesInfo> &pairwise_matches,
                  std::vector<cv::detail::CameraParams> &cameras) override;
    void setUpInitialCameraParams(const std::vector<cv::detail::CameraParams> &cameras) override;
    void obtainRefinedCameraParams(std::vector<cv::detail::CameraParams> &cameras) const override;
    // Never called: Ceres asks the matches for their errors itself.
    void calcError(cv::Mat &) override;
    void calcJacobian(cv::Mat &) override;

    std::vector<Match> inlierMatches() const;
    bool solve(const std::vector<Match> &matches);

    const bool full;
    std::vector<double> parameters; // num_params_per_cam_ per camera
    bool polishing = false;
    int lastIterations = 0;
    const JobProgress *progress_ = nullptr;
};

} // namespace Engine
