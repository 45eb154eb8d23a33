#include "engine/registration/sparserayadjuster.h"

#include "engine/registration/rayresidual.h"
#include "engine/registration/sparsesolve.h"
#include "engine/registration/surepairs.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <ceres/ceres.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

namespace Engine {

namespace {

// The derivatives of a match's error: by the first camera's rotation, the second's, the first
// focal length and the second.
constexpr int derivatives = 8;
using Jet = ceres::Jet<double, derivatives>;
constexpr int errorsPerMatch = 3;

// A focal length stays within this factor of where it started: the errors shrink with the
// focal length (their scale is its mean), so a camera held by a wrong pair alone could
// otherwise run towards none.
constexpr double focalRange = 5;

} // namespace

struct SparseRayAdjuster::Match
{
    int first = 0; // cameras
    int second = 0;
    double centred1[2] = {0, 0}; // the key points, relative to their photo's centre
    double centred2[2] = {0, 0};
};

// Every match's error and derivatives at the parameters Ceres is about to evaluate, computed
// for all matches side by side.
class SparseRayAdjuster::Evaluation : public ceres::EvaluationCallback
{
public:
    Evaluation(const std::vector<Match> &matches, const std::vector<double> &rotations,
               const std::vector<double> &focals, const std::vector<int> &lensOf)
        : matches(matches)
        , rotations(rotations)
        , focals(focals)
        , lensOf(lensOf)
        , errors(matches.size() * errorsPerMatch)
        , jacobians(matches.size() * errorsPerMatch * derivatives)
    {
    }

    void PrepareForEvaluation(bool evaluateJacobians, bool newPoint) override
    {
        if (newPoint)
            haveJacobians = false;
        if (!newPoint && (haveJacobians || !evaluateJacobians))
            return;
        const bool withJacobians = evaluateJacobians;
        cv::parallel_for_(cv::Range(0, int(matches.size())), [&](const cv::Range &range) {
            for (int m = range.start; m < range.end; ++m) {
                if (withJacobians)
                    evaluateWithJacobian(size_t(m));
                else
                    evaluate(size_t(m));
            }
        }, double(matches.size()) / 1024);
        haveJacobians = withJacobians;
    }

    const double *error(int match) const { return &errors[size_t(match) * errorsPerMatch]; }
    const double *jacobian(int match) const { return &jacobians[size_t(match) * errorsPerMatch * derivatives]; }

private:
    void evaluate(size_t m)
    {
        const Match &match = matches[m];
        RayResidual::difference(&rotations[size_t(match.first) * rotationSize], focals[size_t(lensOf[size_t(match.first)])],
                                match.centred1, &rotations[size_t(match.second) * rotationSize],
                                focals[size_t(lensOf[size_t(match.second)])], match.centred2, &errors[m * errorsPerMatch]);
    }

    void evaluateWithJacobian(size_t m)
    {
        const Match &match = matches[m];
        Jet rotation1[rotationSize];
        Jet rotation2[rotationSize];
        for (int k = 0; k < rotationSize; ++k) {
            rotation1[k] = Jet(rotations[size_t(match.first) * rotationSize + size_t(k)], k);
            rotation2[k] = Jet(rotations[size_t(match.second) * rotationSize + size_t(k)], rotationSize + k);
        }
        const Jet focal1(focals[size_t(lensOf[size_t(match.first)])], 2 * rotationSize);
        const Jet focal2(focals[size_t(lensOf[size_t(match.second)])], 2 * rotationSize + 1);
        Jet out[errorsPerMatch];
        RayResidual::difference(rotation1, focal1, match.centred1, rotation2, focal2, match.centred2, out);
        for (int r = 0; r < errorsPerMatch; ++r) {
            errors[m * errorsPerMatch + size_t(r)] = out[r].a;
            for (int d = 0; d < derivatives; ++d)
                jacobians[(m * errorsPerMatch + size_t(r)) * derivatives + size_t(d)] = out[r].v[d];
        }
    }

    const std::vector<Match> &matches;
    const std::vector<double> &rotations;
    const std::vector<double> &focals;
    const std::vector<int> &lensOf;
    std::vector<double> errors;
    std::vector<double> jacobians; // errorsPerMatch rows of derivatives per match
    bool haveJacobians = false;
};

// One match's error, as the evaluation worked it out: its blocks are the two rotations and the
// focal length of each camera's lens, or the one focal length both share.
class SparseRayAdjuster::MatchCost : public ceres::CostFunction
{
public:
    MatchCost(const Evaluation &evaluation, int match, bool sharedFocal)
        : evaluation(&evaluation)
        , match(match)
        , sharedFocal(sharedFocal)
    {
        set_num_residuals(errorsPerMatch);
        *mutable_parameter_block_sizes() = sharedFocal ? std::vector<int32_t>{rotationSize, rotationSize, 1}
                                                       : std::vector<int32_t>{rotationSize, rotationSize, 1, 1};
    }

    bool Evaluate(const double *const *, double *residuals, double **jacobians) const override
    {
        std::copy_n(evaluation->error(match), errorsPerMatch, residuals);
        if (!jacobians)
            return true;
        const double *full = evaluation->jacobian(match);
        for (int r = 0; r < errorsPerMatch; ++r) {
            const double *row = full + r * derivatives;
            for (int k = 0; k < rotationSize; ++k) {
                if (jacobians[0])
                    jacobians[0][r * rotationSize + k] = row[k];
                if (jacobians[1])
                    jacobians[1][r * rotationSize + k] = row[rotationSize + k];
            }
            if (sharedFocal) {
                if (jacobians[2])
                    jacobians[2][r] = row[2 * rotationSize] + row[2 * rotationSize + 1];
            } else {
                if (jacobians[2])
                    jacobians[2][r] = row[2 * rotationSize];
                if (jacobians[3])
                    jacobians[3][r] = row[2 * rotationSize + 1];
            }
        }
        return true;
    }

private:
    const Evaluation *evaluation;
    int match;
    bool sharedFocal;
};

SparseRayAdjuster::SparseRayAdjuster()
    : cv::detail::BundleAdjusterBase(rotationSize + 1, errorsPerMatch)
{
}

void SparseRayAdjuster::setLenses(std::vector<int> photoLenses)
{
    lenses = std::move(photoLenses);
}

void SparseRayAdjuster::setPolishing(bool polish)
{
    polishing = polish;
}

void SparseRayAdjuster::setUpInitialCameraParams(const std::vector<cv::detail::CameraParams> &cameras)
{
    // The rotations as the library's ray adjuster takes them: made orthonormal, as Rodrigues
    // vectors.
    rotations.assign(size_t(num_images_) * rotationSize, 0);
    cv::SVD svd;
    for (int i = 0; i < num_images_; ++i) {
        svd(cameras[size_t(i)].R, cv::SVD::FULL_UV);
        cv::Mat R = svd.u * svd.vt;
        if (cv::determinant(R) < 0)
            R *= -1;
        cv::Mat rvec;
        cv::Rodrigues(R, rvec);
        rvec.convertTo(rvec, CV_64F);
        for (int k = 0; k < rotationSize; ++k)
            rotations[size_t(i) * rotationSize + size_t(k)] = rvec.at<double>(k);
    }

    // A focal length per lens, from the median of its cameras' initial ones.
    std::map<int, std::vector<double>> byLens;
    lensOf.assign(size_t(num_images_), 0);
    int ownLens = -1;
    for (int i = 0; i < num_images_; ++i) {
        const int photo = features_[i].img_idx;
        const int lens = photo >= 0 && size_t(photo) < lenses.size() && lenses[size_t(photo)] >= 0
                             ? lenses[size_t(photo)]
                             : ownLens--;
        byLens[lens].push_back(cameras[size_t(i)].focal);
        lensOf[size_t(i)] = lens;
    }
    std::map<int, int> entry;
    focals.clear();
    for (auto &lens : byLens) {
        std::vector<double> &values = lens.second;
        std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
        entry[lens.first] = int(focals.size());
        focals.push_back(values[values.size() / 2]);
    }
    for (int &lens : lensOf)
        lens = entry[lens];
}

void SparseRayAdjuster::obtainRefinedCameraParams(std::vector<cv::detail::CameraParams> &cameras) const
{
    for (int i = 0; i < num_images_; ++i) {
        cameras[size_t(i)].focal = focals[size_t(lensOf[size_t(i)])];
        const cv::Mat rvec(rotationSize, 1, CV_64F, const_cast<double *>(&rotations[size_t(i) * rotationSize]));
        cv::Mat R;
        cv::Rodrigues(rvec, R);
        R.convertTo(cameras[size_t(i)].R, CV_32F);
    }
}

std::vector<SparseRayAdjuster::Match> SparseRayAdjuster::inlierMatches() const
{
    std::vector<Match> matches;
    for (const std::pair<int, int> &edge : edges_) {
        const cv::detail::ImageFeatures &features1 = features_[edge.first];
        const cv::detail::ImageFeatures &features2 = features_[edge.second];
        const cv::detail::MatchesInfo &info = pairwise_matches_[edge.first * num_images_ + edge.second];
        // Every stride-th inlier: evenly through the pair's matches, which follow the key points
        // of the first photo.
        const int stride =
            polishing ? 1 : std::max(1, (info.num_inliers + robustMatchesPerPair - 1) / robustMatchesPerPair);
        int inlier = 0;
        for (size_t k = 0; k < info.matches.size(); ++k) {
            if (!info.inliers_mask[k] || inlier++ % stride != 0)
                continue;
            const cv::Point2f p1 = features1.keypoints[size_t(info.matches[k].queryIdx)].pt;
            const cv::Point2f p2 = features2.keypoints[size_t(info.matches[k].trainIdx)].pt;
            Match match;
            match.first = edge.first;
            match.second = edge.second;
            match.centred1[0] = p1.x - features1.img_size.width * 0.5;
            match.centred1[1] = p1.y - features1.img_size.height * 0.5;
            match.centred2[0] = p2.x - features2.img_size.width * 0.5;
            match.centred2[1] = p2.y - features2.img_size.height * 0.5;
            matches.push_back(match);
        }
    }
    return matches;
}

bool SparseRayAdjuster::solve(const std::vector<Match> &matches)
{
    Evaluation evaluation(matches, rotations, focals, lensOf);
    ceres::Problem::Options problemOptions;
    problemOptions.evaluation_callback = &evaluation;
    problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    problemOptions.loss_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem problem(problemOptions);
    ceres::CauchyLoss robust(lossScale);
    ceres::HuberLoss polish(polishScale);
    ceres::LossFunction *loss = polishing ? static_cast<ceres::LossFunction *>(&polish) : &robust;
    std::deque<MatchCost> costs; // which never moves them

    for (size_t m = 0; m < matches.size(); ++m) {
        const Match &match = matches[m];
        double *rotation1 = &rotations[size_t(match.first) * rotationSize];
        double *rotation2 = &rotations[size_t(match.second) * rotationSize];
        double *focal1 = &focals[size_t(lensOf[size_t(match.first)])];
        double *focal2 = &focals[size_t(lensOf[size_t(match.second)])];
        const bool shared = focal1 == focal2;
        costs.emplace_back(evaluation, int(m), shared);
        if (shared)
            problem.AddResidualBlock(&costs.back(), loss, rotation1, rotation2, focal1);
        else
            problem.AddResidualBlock(&costs.back(), loss, rotation1, rotation2, focal1, focal2);
    }
    if (problem.HasParameterBlock(rotations.data()))
        problem.SetParameterBlockConstant(rotations.data());
    for (double &focal : focals) {
        if (!problem.HasParameterBlock(&focal))
            continue;
        problem.SetParameterLowerBound(&focal, 0, focal / focalRange);
        problem.SetParameterUpperBound(&focal, 0, focal * focalRange);
    }

    ceres::Solver::Options options = SparseSolve::options(term_criteria_.maxCount);
    options.function_tolerance = 1e-6;
    return SparseSolve::run(problem, options, progress_, lastIterations);
}

bool SparseRayAdjuster::estimate(const std::vector<cv::detail::ImageFeatures> &features,
                                 const std::vector<cv::detail::MatchesInfo> &pairwise_matches,
                                 std::vector<cv::detail::CameraParams> &cameras)
{
    num_images_ = static_cast<int>(features.size());
    features_ = &features[0];
    pairwise_matches_ = &pairwise_matches[0];
    setUpInitialCameraParams(cameras);

    edges_ = SurePairs::of(pairwise_matches_, num_images_, conf_thresh_, total_num_matches_);
    const std::vector<double> started = focals;
    if (!solve(inlierMatches()))
        return false;
    // A focal length that ran to the end of its range is the errors shrinking with it, not a
    // camera the matches describe: the adjustment failed.
    for (size_t lens = 0; lens < focals.size(); ++lens) {
        if (focals[lens] <= started[lens] / focalRange * 1.01 || focals[lens] >= started[lens] * focalRange * 0.99)
            return false;
    }
    const auto finite = [](double value) { return std::isfinite(value); };
    if (!std::all_of(rotations.begin(), rotations.end(), finite) || !std::all_of(focals.begin(), focals.end(), finite))
        return false;
    obtainRefinedCameraParams(cameras);

    // The library's last step: the motion normalised to the centre image.
    cv::detail::Graph spanTree;
    std::vector<int> spanTreeCentres;
    cv::detail::findMaxSpanningTree(num_images_, pairwise_matches, spanTree, spanTreeCentres);
    const cv::Mat rInverse = cameras[size_t(spanTreeCentres[0])].R.inv();
    for (int i = 0; i < num_images_; ++i)
        cameras[size_t(i)].R = rInverse * cameras[size_t(i)].R;
    return true;
}

void SparseRayAdjuster::calcError(cv::Mat &err)
{
    const std::vector<Match> matches = inlierMatches();
    err.create(int(matches.size()) * errorsPerMatch, 1, CV_64F);
    for (size_t m = 0; m < matches.size(); ++m) {
        const Match &match = matches[m];
        RayResidual::difference(&rotations[size_t(match.first) * rotationSize], focals[size_t(lensOf[size_t(match.first)])],
                                match.centred1, &rotations[size_t(match.second) * rotationSize],
                                focals[size_t(lensOf[size_t(match.second)])], match.centred2,
                                err.ptr<double>(int(m) * errorsPerMatch));
    }
}

void SparseRayAdjuster::calcJacobian(cv::Mat &)
{
    // Ceres asks the matches for their derivatives itself (Evaluation).
    CV_Error(cv::Error::StsNotImplemented, "the sparse ray adjuster forms no whole Jacobian");
}

} // namespace Engine
