#pragma once

#include <opencv2/stitching/detail/motion_estimators.hpp>

#include <vector>

namespace Engine {

class JobProgress;

// The ray adjustment for many photos: the library's parameters (each camera's focal length and
// rotation) and its error (the difference of the two rays of each inlier match, RayResidual),
// solved as the sparse problem it is with Ceres Solver. Each match is a residual block of its
// own under a robust loss (Cauchy's), so that a wrong match (sky, repeated texture) cannot pull the
// cameras far; the normal equations, whose blocks link only cameras that share a pair, are
// solved by sparse Cholesky; the solver stops when the cost changes by less than a
// millionth from one step to the next, instead of after a fixed count. Photos of one lens
// (setLenses) share one focal length. The first camera's rotation stays fixed, which removes
// the one freedom the errors leave (turning every camera alike); the result is then turned to
// the centre photo as the library turns it.
//
// The errors and their derivatives (automatic differentiation) are worked out for all matches
// at once on the library's threads before Ceres asks for them, each match into its own place,
// and Ceres itself runs on one thread: its sums then never depend on how the work was shared,
// so the cameras are the same with any number of threads.
class SparseRayAdjuster : public cv::detail::BundleAdjusterBase
{
public:
    // The robust loss's scale, in pixels of ray error at the work scale: Cauchy's, a match's
    // weight is 1 / (1 + (error / scale)^2). The matches of sound pairs leave a median error of
    // 0.5 to 1.5 pixels (every pair's median under 3) and keep at least 80 % of their weight up
    // to 1 pixel; a wrong match 20 pixels off (those of wrong pairs lie at 20 to 600) keeps 1 %,
    // so that a few well-matched pairs outweigh many wrong ones.
    static constexpr double lossScale = 2.0;
    // The loss of the last adjustment of cameras whose pairs are all reconciled (setPolishing):
    // Huber's, whose errors up to 6 pixels count in full as in least squares and larger ones
    // linearly; nearly every match of a sound pair lies within it, so that the cameras leave the
    // least error over all matches, as the library's adjustment does, and a stray wrong match
    // still pulls only linearly.
    static constexpr double polishScale = 6.0;

    // The inlier matches of a pair that take part in the robust adjustment, at most. A pair's
    // two rotations are settled by a few dozen matches spread over its overlap, and the robust
    // rounds (the adjustment again after each drop of unreconciled pairs) are most of
    // registration's time on many photos; pairs of 1 MP photos hold thousands. The polishing
    // adjustment, which leaves the cameras, weighs every inlier.
    static constexpr int robustMatchesPerPair = 50;

    SparseRayAdjuster();

    // The lens of each photo of the set, by its position (ImageFeatures::img_idx): photos of
    // one lens (a camera and zoom setting) share one focal length. A photo without an entry,
    // or with a negative one, has a focal length of its own.
    void setLenses(std::vector<int> lenses);

    // Whether the adjustment polishes cameras already adjusted robustly, under polishScale's
    // loss instead of the robust one.
    void setPolishing(bool polish);

    // Of the last adjustment: the solver's steps.
    int iterations() const { return lastIterations; }

    // Checked at every iteration of the solver: a stop ends it and throws JobCancelled. None
    // when null.
    void setProgress(const JobProgress *progress) { progress_ = progress; }

private:
    // A camera's rotation: a Rodrigues vector.
    static constexpr int rotationSize = 3;

    struct Match;
    class Evaluation;
    class MatchCost;

    bool estimate(const std::vector<cv::detail::ImageFeatures> &features,
                  const std::vector<cv::detail::MatchesInfo> &pairwise_matches,
                  std::vector<cv::detail::CameraParams> &cameras) override;
    void setUpInitialCameraParams(const std::vector<cv::detail::CameraParams> &cameras) override;
    void obtainRefinedCameraParams(std::vector<cv::detail::CameraParams> &cameras) const override;
    void calcError(cv::Mat &err) override;
    void calcJacobian(cv::Mat &jac) override;

    // The inlier matches of the pairs above the confidence threshold (edges_), at most
    // robustMatchesPerPair of a pair unless polishing.
    std::vector<Match> inlierMatches() const;
    // Runs Ceres on the matches; false when it found no usable solution.
    bool solve(const std::vector<Match> &matches);

    std::vector<int> lenses;      // of the whole set's photos
    std::vector<double> rotations; // rotationSize per camera
    std::vector<double> focals;    // one per lens of the cameras adjusted
    std::vector<int> lensOf;       // of each camera: its entry in focals
    int lastIterations = 0;
    const JobProgress *progress_ = nullptr;
    bool polishing = false;
};

} // namespace Engine
