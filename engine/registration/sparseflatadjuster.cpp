#include "engine/registration/sparseflatadjuster.h"

#include "engine/registration/flatplacement.h"
#include "engine/registration/flatresidual.h"
#include "engine/registration/sparserayadjuster.h"
#include "engine/registration/sparsesolve.h"
#include "engine/registration/surepairs.h"

#include <ceres/ceres.h>

#include <algorithm>
#include <cmath>

namespace Engine {

struct SparseFlatAdjuster::Match
{
    int first = 0; // cameras
    int second = 0;
    double point1[2] = {0, 0};
    double point2[2] = {0, 0};
};

namespace {

template<int Size>
struct MatchError
{
    double point1[2];
    double point2[2];

    template<typename T>
    bool operator()(const T *first, const T *second, T *out) const
    {
        FlatResidual::error(first, second, Size == FlatResidual::fullSize, point1, point2, out);
        return true;
    }
};

template<int Size>
ceres::CostFunction *costOf(const double point1[2], const double point2[2])
{
    return new ceres::AutoDiffCostFunction<MatchError<Size>, 2, Size, Size>(
        new MatchError<Size>{{point1[0], point1[1]}, {point2[0], point2[1]}});
}

} // namespace

SparseFlatAdjuster::SparseFlatAdjuster(bool full)
    : cv::detail::BundleAdjusterBase(full ? FlatResidual::fullSize : FlatResidual::partialSize, 2)
    , full(full)
{
}

void SparseFlatAdjuster::setUpInitialCameraParams(const std::vector<cv::detail::CameraParams> &cameras)
{
    parameters.assign(size_t(num_images_ * num_params_per_cam_), 0);
    for (int i = 0; i < num_images_; ++i) {
        double *p = &parameters[size_t(i * num_params_per_cam_)];
        const cv::Matx23d placement = FlatPlacement::of(cameras[size_t(i)]);
        if (full) {
            std::copy(placement.val, placement.val + 6, p);
        } else {
            const cv::Matx23d similar = FlatPlacement::similar(placement);
            p[0] = similar(0, 0);
            p[1] = similar(1, 0);
            p[2] = similar(0, 2);
            p[3] = similar(1, 2);
        }
    }
}

void SparseFlatAdjuster::obtainRefinedCameraParams(std::vector<cv::detail::CameraParams> &cameras) const
{
    for (int i = 0; i < num_images_; ++i) {
        double m[6];
        FlatResidual::matrix(&parameters[size_t(i * num_params_per_cam_)], full, m);
        const cv::detail::CameraParams camera = FlatPlacement::camera(cv::Matx23d(m));
        cameras[size_t(i)].R = camera.R;
        cameras[size_t(i)].focal = camera.focal;
        cameras[size_t(i)].aspect = camera.aspect;
        cameras[size_t(i)].ppx = camera.ppx;
        cameras[size_t(i)].ppy = camera.ppy;
    }
}

std::vector<SparseFlatAdjuster::Match> SparseFlatAdjuster::inlierMatches() const
{
    std::vector<Match> matches;
    matches.reserve(size_t(std::min(total_num_matches_, int(edges_.size()) * matchesPerPair)));
    for (const std::pair<int, int> &edge : edges_) {
        const cv::detail::ImageFeatures &features1 = features_[edge.first];
        const cv::detail::ImageFeatures &features2 = features_[edge.second];
        const cv::detail::MatchesInfo &info = pairwise_matches_[edge.first * num_images_ + edge.second];
        // Every stride-th inlier: evenly through the pair's matches, which follow the key points
        // of the first photo.
        const int stride = std::max(1, (info.num_inliers + matchesPerPair - 1) / matchesPerPair);
        int inlier = 0;
        for (size_t k = 0; k < info.matches.size(); ++k) {
            if (!info.inliers_mask[k] || inlier++ % stride != 0)
                continue;
            const cv::Point2f p1 = features1.keypoints[size_t(info.matches[k].queryIdx)].pt;
            const cv::Point2f p2 = features2.keypoints[size_t(info.matches[k].trainIdx)].pt;
            matches.push_back({edge.first, edge.second, {p1.x, p1.y}, {p2.x, p2.y}});
        }
    }
    return matches;
}

bool SparseFlatAdjuster::solve(const std::vector<Match> &matches)
{
    ceres::Problem::Options problemOptions;
    problemOptions.loss_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem problem(problemOptions);
    ceres::CauchyLoss robust(SparseRayAdjuster::lossScale);
    ceres::HuberLoss polish(SparseRayAdjuster::polishScale);
    ceres::LossFunction *loss = polishing ? static_cast<ceres::LossFunction *>(&polish) : &robust;
    const int size = num_params_per_cam_;
    for (const Match &match : matches) {
        ceres::CostFunction *cost = full ? costOf<FlatResidual::fullSize>(match.point1, match.point2)
                                         : costOf<FlatResidual::partialSize>(match.point1, match.point2);
        problem.AddResidualBlock(cost, loss, &parameters[size_t(match.first * size)],
                                 &parameters[size_t(match.second * size)]);
    }
    if (problem.HasParameterBlock(parameters.data()))
        problem.SetParameterBlockConstant(parameters.data());

    ceres::Solver::Options options = SparseSolve::options(term_criteria_.maxCount);
    // The far end of a long strip rests on every pair before it: solved to the end rather than
    // to a millionth of the cost.
    options.function_tolerance = 1e-10;
    options.parameter_tolerance = 1e-12;
    return SparseSolve::run(problem, options, progress_, lastIterations);
}

bool SparseFlatAdjuster::estimate(const std::vector<cv::detail::ImageFeatures> &features,
                                  const std::vector<cv::detail::MatchesInfo> &pairwise_matches,
                                  std::vector<cv::detail::CameraParams> &cameras)
{
    num_images_ = static_cast<int>(features.size());
    features_ = &features[0];
    pairwise_matches_ = &pairwise_matches[0];
    setUpInitialCameraParams(cameras);

    edges_ = SurePairs::of(pairwise_matches_, num_images_, conf_thresh_, total_num_matches_);
    if (!solve(inlierMatches()))
        return false;
    if (!std::all_of(parameters.begin(), parameters.end(), [](double value) { return std::isfinite(value); }))
        return false;
    obtainRefinedCameraParams(cameras);
    for (const cv::detail::CameraParams &camera : cameras) {
        if (!cv::checkRange(camera.R))
            return false;
    }

    // Referred to the centre photo, as the library's adjustments end.
    cv::detail::Graph spanTree;
    std::vector<int> spanTreeCentres;
    cv::detail::findMaxSpanningTree(num_images_, pairwise_matches, spanTree, spanTreeCentres);
    const cv::Matx23d centre = FlatPlacement::of(cameras[size_t(spanTreeCentres[0])]);
    const cv::Matx23d back = FlatPlacement::inverse(centre);
    for (int i = 0; i < num_images_; ++i) {
        const cv::detail::CameraParams referred =
            FlatPlacement::camera(FlatPlacement::compose(back, FlatPlacement::of(cameras[size_t(i)])));
        cameras[size_t(i)].R = referred.R;
    }
    return true;
}

void SparseFlatAdjuster::calcError(cv::Mat &)
{
    CV_Error(cv::Error::StsNotImplemented, "the sparse flat adjuster forms no whole error vector");
}

void SparseFlatAdjuster::calcJacobian(cv::Mat &)
{
    CV_Error(cv::Error::StsNotImplemented, "the sparse flat adjuster forms no whole Jacobian");
}

} // namespace Engine
