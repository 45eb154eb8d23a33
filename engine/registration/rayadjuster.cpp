#include "engine/registration/rayadjuster.h"

#include "engine/job/jobprogress.h"
#include "engine/registration/surepairs.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Engine {

namespace {

// The library's step for the numerical derivatives.
constexpr double step = 1e-3;

// The library's Levenberg-Marquardt solver: its damping starts at 1e-3 and moves by powers of
// ten between 1e-16 and 1e16.
constexpr int firstDamping = -3;
constexpr int leastDamping = -16;
constexpr int mostDamping = 16;

// A step of the library's solver from params, damped by 10^damping: the normal equations with
// their diagonal scaled by 1 + 10^damping, solved by SVD, and the solution taken from params.
void dampedStep(const cv::Mat &jtj, const cv::Mat &jtErr, const cv::Mat &params, int damping, cv::Mat &stepped)
{
    const double lambda = std::exp(damping * std::log(10.));
    cv::Mat damped = jtj.clone();
    cv::completeSymm(damped, false);
    damped.diag() *= 1. + lambda;
    cv::Mat solution;
    cv::solve(damped, jtErr, solution, cv::DECOMP_SVD);
    stepped = cv::Mat(params.rows, 1, CV_64F); // a buffer of its own, whatever stepped shared
    for (int i = 0; i < params.rows; ++i)
        stepped.at<double>(i) = params.at<double>(i) - solution.at<double>(i);
}

} // namespace

RayAdjuster::RayAdjuster()
    : cv::detail::BundleAdjusterBase(paramsPerCamera, errorsPerMatch)
{
}

// Needs num_images_ set beforehand, since it sizes the parameter vector. The matrices must be
// CV_32F: the type carries through the decomposition to rvec, where the assertion and the float
// reads rely on it.
void RayAdjuster::setUpInitialCameraParams(const std::vector<cv::detail::CameraParams> &cameras)
{
    // As the library's ray adjuster: focal length, then the rotation as a Rodrigues vector.
    cam_params_.create(num_images_ * paramsPerCamera, 1, CV_64F);
    cv::SVD svd;
    for (int i = 0; i < num_images_; ++i) {
        double *const params = cam_params_.ptr<double>(i * paramsPerCamera);
        params[0] = cameras[size_t(i)].focal;

        // Dropping the singular values gives the orthogonal matrix nearest to R, so accumulated
        // rounding does not reach the Rodrigues vector. A determinant of -1 would be a reflection;
        // negating a 3x3 matrix flips that sign.
        svd(cameras[size_t(i)].R, cv::SVD::FULL_UV);
        cv::Mat R = svd.u * svd.vt;
        if (cv::determinant(R) < 0)
            R *= -1;

        cv::Mat rvec;
        cv::Rodrigues(R, rvec);
        CV_Assert(rvec.type() == CV_32F);
        params[1] = rvec.at<float>(0, 0);
        params[2] = rvec.at<float>(1, 0);
        params[3] = rvec.at<float>(2, 0);
    }
}

// Writes back focal and R alone and leaves the cameras' other fields as they were. Rodrigues gives
// CV_64F for a CV_64F vector, hence the conversion to the CV_32F that setUpInitialCameraParams()
// also expects.
void RayAdjuster::obtainRefinedCameraParams(std::vector<cv::detail::CameraParams> &cameras) const
{
    for (int i = 0; i < num_images_; ++i) {
        const double *const params = cam_params_.ptr<double>(i * paramsPerCamera);
        cameras[size_t(i)].focal = params[0];

        cv::Mat rvec(3, 1, CV_64F);
        rvec.at<double>(0, 0) = params[1];
        rvec.at<double>(1, 0) = params[2];
        rvec.at<double>(2, 0) = params[3];
        cv::Rodrigues(rvec, cameras[size_t(i)].R);

        cv::Mat tmp;
        cameras[size_t(i)].R.convertTo(tmp, CV_32F);
        cameras[size_t(i)].R = tmp;
    }
}

bool RayAdjuster::estimate(const std::vector<cv::detail::ImageFeatures> &features,
                           const std::vector<cv::detail::MatchesInfo> &pairwise_matches,
                           std::vector<cv::detail::CameraParams> &cameras)
{
    num_images_ = static_cast<int>(features.size());
    features_ = &features[0];
    pairwise_matches_ = &pairwise_matches[0];

    setUpInitialCameraParams(cameras);

    edges_ = SurePairs::of(pairwise_matches_, num_images_, conf_thresh_, total_num_matches_);
    countRows();

    levenbergMarquardt();

    for (int i = 0; i < cam_params_.rows; ++i) {
        if (cvIsNaN(cam_params_.at<double>(i, 0)))
            return false;
    }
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

void RayAdjuster::levenbergMarquardt()
{
    // The library's solver step for step (its normal-equations entry point: damping, stopping
    // rule, the SVD solve), with one change of schedule: a step the error rejects is followed
    // by the same step damped ten times more, so where there are threads to spare that one is
    // worked out beside it, ahead of the verdict. Each step is computed as it would be alone,
    // so the cameras are the same.
    const int parameters = num_images_ * paramsPerCamera;
    int iterations = 30;
    if (term_criteria_.type & cv::TermCriteria::COUNT)
        iterations = std::min(std::max(term_criteria_.maxCount, 1), 1000);
    const double epsilon = term_criteria_.type & cv::TermCriteria::EPS ? std::max(term_criteria_.epsilon, 0.) : DBL_EPSILON;
    const bool ahead = cv::getNumThreads() > 1;

    cv::Mat jtj(parameters, parameters, CV_64F);
    cv::Mat jtErr(parameters, 1, CV_64F);
    double norm = 0;
    normalEquations(jtj.ptr<double>(), jtErr.ptr<double>(), norm);
    int damping = firstDamping;
    for (int iteration = 0;;) {
        checkCancelled(progress_);
        const cv::Mat previous = cam_params_.clone();
        const double previousNorm = norm;
        // Steps at damping and, looking ahead, ten times more; each with its error.
        cv::Mat stepped[2];
        double steppedNorm[2] = {0, 0};
        int known = 0; // how many of stepped hold steps from damping on
        for (;;) {
            if (known == 0) {
                known = ahead && damping + 1 <= mostDamping ? 2 : 1;
                cv::parallel_for_(
                    cv::Range(0, known),
                    [&](const cv::Range &range) {
                        for (int k = range.start; k < range.end; ++k) {
                            dampedStep(jtj, jtErr, previous, damping + k, stepped[k]);
                            steppedNorm[k] = errorNormAt(stepped[k].ptr<double>());
                        }
                    },
                    known);
            }
            stepped[0].copyTo(cam_params_);
            norm = steppedNorm[0];
            if (!(norm > previousNorm) || ++damping > mostDamping)
                break;
            // Rejected: the step damped ten times more, if it was worked out ahead.
            if (known == 2) {
                stepped[0] = stepped[1];
                steppedNorm[0] = steppedNorm[1];
            }
            --known;
        }
        damping = std::max(damping - 1, leastDamping);
        if (++iteration >= iterations || cv::norm(cam_params_, previous, cv::NORM_RELATIVE | cv::NORM_L2) < epsilon)
            break;
        double unused = 0;
        normalEquations(jtj.ptr<double>(), jtErr.ptr<double>(), unused);
    }
}

// Running totals that give each edge its own span of rows: edges with 10 and 20 inliers give 0,
// 30, 90, so the second edge owns rows 30 to 89.
void RayAdjuster::countRows()
{
    firstRow.assign(1, 0);
    for (const std::pair<int, int> &edge : edges_) {
        const cv::detail::MatchesInfo &info = pairwise_matches_[edge.first * num_images_ + edge.second];
        int inliers = 0;
        for (size_t k = 0; k < info.matches.size(); ++k)
            inliers += info.inliers_mask[k] ? 1 : 0;
        firstRow.push_back(firstRow.back() + errorsPerMatch * inliers);
    }
    // calcError() sizes its output from num_inliers while edgeError() writes by the mask; if the
    // two disagreed, rows would be left unset or written past the end.
    CV_Assert(firstRow.back() == total_num_matches_ * errorsPerMatch);
}

namespace {

// What turns a photo's pixel into its ray: the camera's rotation times its intrinsics inverted,
// from its parameters (focal length, then the rotation as a Rodrigues vector) as the library's
// ray adjuster makes it.
cv::Mat_<double> pixelToRay(const double *camera, cv::Size imageSize)
{
    double R[9];
    cv::Mat R_(3, 3, CV_64F, R);
    cv::Mat rvec(3, 1, CV_64F);
    rvec.at<double>(0, 0) = camera[1];
    rvec.at<double>(1, 0) = camera[2];
    rvec.at<double>(2, 0) = camera[3];
    cv::Rodrigues(rvec, R_);

    cv::Mat_<double> K = cv::Mat::eye(3, 3, CV_64F);
    K(0, 0) = camera[0];
    K(0, 2) = imageSize.width * 0.5;
    K(1, 1) = camera[0];
    K(1, 2) = imageSize.height * 0.5;
    return R_ * K.inv();
}

// The unit ray of pixel p through H (pixelToRay()).
cv::Vec3d unitRay(const cv::Mat_<double> &H, const cv::Point2f &p)
{
    double x = H(0, 0) * p.x + H(0, 1) * p.y + H(0, 2);
    double y = H(1, 0) * p.x + H(1, 1) * p.y + H(1, 2);
    double z = H(2, 0) * p.x + H(2, 1) * p.y + H(2, 2);
    const double len = std::sqrt(x * x + y * y + z * z);
    x /= len;
    y /= len;
    z /= len;
    return cv::Vec3d(x, y, z);
}

} // namespace

void RayAdjuster::edgeError(size_t edge, const double *first, const double *second, double *out) const
{
    // The library's arithmetic, operation for operation, so that the values are the same.
    const int i = edges_[edge].first;
    const int j = edges_[edge].second;
    const double f1 = first[0];
    const double f2 = second[0];
    const cv::detail::ImageFeatures &features1 = features_[i];
    const cv::detail::ImageFeatures &features2 = features_[j];
    const cv::detail::MatchesInfo &matchesInfo = pairwise_matches_[i * num_images_ + j];
    const cv::Mat_<double> H1 = pixelToRay(first, features1.img_size);
    const cv::Mat_<double> H2 = pixelToRay(second, features2.img_size);

    int row = 0;
    for (size_t k = 0; k < matchesInfo.matches.size(); ++k) {
        if (!matchesInfo.inliers_mask[k])
            continue;
        const cv::DMatch &m = matchesInfo.matches[k];
        const cv::Vec3d ray1 = unitRay(H1, features1.keypoints[m.queryIdx].pt);
        const cv::Vec3d ray2 = unitRay(H2, features2.keypoints[m.trainIdx].pt);
        const double mult = std::sqrt(f1 * f2);
        out[row++] = mult * (ray1[0] - ray2[0]);
        out[row++] = mult * (ray1[1] - ray2[1]);
        out[row++] = mult * (ray1[2] - ray2[2]);
    }
}

void RayAdjuster::calcError(cv::Mat &err)
{
    err.create(total_num_matches_ * errorsPerMatch, 1, CV_64F);
    errorsAt(cam_params_.ptr<double>(), err.ptr<double>());
}

// For edge (2, 5), p = 1 gives 2 * 4 + 1 = 9 and p = 6 gives 5 * 4 + 2 = 22.
int RayAdjuster::parameterOf(size_t edge, int p) const
{
    const int camera = p < paramsPerCamera ? edges_[edge].first : edges_[edge].second;
    return camera * paramsPerCamera + p % paramsPerCamera;
}

double RayAdjuster::errorNormAt(const double *params) const
{
    cv::Mat err(total_num_matches_ * errorsPerMatch, 1, CV_64F);
    errorsAt(params, err.ptr<double>());
    return cv::norm(err, cv::NORM_L2);
}

void RayAdjuster::errorsAt(const double *params, double *out) const
{
    cv::parallel_for_(
        cv::Range(0, int(edges_.size())),
        [&](const cv::Range &range) {
            for (int e = range.start; e < range.end; ++e) {
                const std::pair<int, int> &edge = edges_[size_t(e)];
                edgeError(size_t(e), params + paramsPerCamera * edge.first, params + paramsPerCamera * edge.second,
                          out + firstRow[size_t(e)]);
            }
        },
        double(edges_.size()));
}

void RayAdjuster::edgeJacobian(size_t edge, const double *params, std::vector<double> &columns) const
{
    const std::pair<int, int> &cameras = edges_[edge];
    const int rows = firstRow[edge + 1] - firstRow[edge];
    // Private copies, because params is shared by all threads and the loop below shifts one value
    // at a time. Each value is put back from the saved one, so no rounding builds up.
    double first[paramsPerCamera];
    double second[paramsPerCamera];
    std::copy_n(params + paramsPerCamera * cameras.first, paramsPerCamera, first);
    std::copy_n(params + paramsPerCamera * cameras.second, paramsPerCamera, second);
    columns.resize(size_t(rows) * paramsPerEdge);
    std::vector<double> minus(static_cast<size_t>(rows));
    std::vector<double> plus(static_cast<size_t>(rows));
    for (int p = 0; p < paramsPerEdge; ++p) {
        // p = 6 moves second[2], the second camera's third parameter.
        double *moved = p < paramsPerCamera ? first + p : second + p - paramsPerCamera;
        const double value = *moved;
        *moved = value - step;
        edgeError(edge, first, second, minus.data());
        *moved = value + step;
        edgeError(edge, first, second, plus.data());
        *moved = value;
        for (int r = 0; r < rows; ++r)
            columns[size_t(r) * paramsPerEdge + size_t(p)] = (plus[size_t(r)] - minus[size_t(r)]) / (2 * step);
    }
}

void RayAdjuster::calcJacobian(cv::Mat &jac)
{
    // The whole Jacobian, as the library forms it (the solver here is given the normal
    // equations instead): the rows of the pairs a camera is not in are zero.
    jac.create(total_num_matches_ * errorsPerMatch, num_images_ * paramsPerCamera, CV_64F);
    // create() does not clear the matrix, and the loop fills only the columns of each edge's two
    // cameras.
    jac.setTo(0);
    std::vector<double> columns;
    for (size_t e = 0; e < edges_.size(); ++e) {
        edgeJacobian(e, cam_params_.ptr<double>(), columns);
        for (int r = 0; r < firstRow[e + 1] - firstRow[e]; ++r) {
            for (int p = 0; p < paramsPerEdge; ++p)
                jac.at<double>(firstRow[e] + r, parameterOf(e, p)) = columns[size_t(r) * paramsPerEdge + size_t(p)];
        }
    }
}

void RayAdjuster::normalEquations(double *jtj, double *jtErr, double &norm)
{
    // Each pair's share: its Jacobian block (its rows, the parameters of its two cameras)
    // by central differences as the library takes them, multiplied out with itself and with
    // the pair's errors. The shares are added in the order of the pairs.
    const double *params = cam_params_.ptr<double>();
    struct Share
    {
        // Only the upper triangle (b >= a) is filled, 36 of 64 products, as the block is
        // symmetric.
        double block[paramsPerEdge][paramsPerEdge] = {};
        double gradient[paramsPerEdge] = {};
        double squares = 0;
    };
    // One slot per edge, filled in parallel and added up serially below, so the sums do not depend
    // on how the threads were scheduled.
    std::vector<Share> shares(edges_.size());
    cv::parallel_for_(
        cv::Range(0, int(edges_.size())),
        [&](const cv::Range &range) {
            std::vector<double> columns;
            std::vector<double> errors;
            for (int e = range.start; e < range.end; ++e) {
                const std::pair<int, int> &edge = edges_[size_t(e)];
                const int rows = firstRow[size_t(e) + 1] - firstRow[size_t(e)];
                errors.resize(size_t(rows));
                edgeError(size_t(e), params + paramsPerCamera * edge.first, params + paramsPerCamera * edge.second,
                          errors.data());
                edgeJacobian(size_t(e), params, columns);
                Share &share = shares[size_t(e)];
                for (int r = 0; r < rows; ++r) {
                    const double *row = &columns[size_t(r) * paramsPerEdge];
                    for (int a = 0; a < paramsPerEdge; ++a) {
                        for (int b = a; b < paramsPerEdge; ++b)
                            share.block[a][b] += row[a] * row[b];
                        share.gradient[a] += row[a] * errors[size_t(r)];
                    }
                    share.squares += errors[size_t(r)] * errors[size_t(r)];
                }
            }
        },
        double(edges_.size()));

    const int parameters = num_images_ * paramsPerCamera;
    // The shares are added with +=, so old contents must go first. With no edges, both outputs and
    // the norm are zero.
    std::fill(jtj, jtj + parameters * parameters, 0.0);
    std::fill(jtErr, jtErr + parameters, 0.0);
    double squares = 0;
    for (size_t e = 0; e < edges_.size(); ++e) {
        const Share &share = shares[e];
        int column[paramsPerEdge];
        for (int p = 0; p < paramsPerEdge; ++p)
            column[p] = parameterOf(e, p);
        for (int a = 0; a < paramsPerEdge; ++a) {
            for (int b = a; b < paramsPerEdge; ++b) {
                // Edges that share a camera add to the same cells. The mirrored cell completes the
                // full matrix; without the test the diagonal would be added twice.
                jtj[column[a] * parameters + column[b]] += share.block[a][b];
                if (a != b)
                    jtj[column[b] * parameters + column[a]] += share.block[a][b];
            }
            jtErr[column[a]] += share.gradient[a];
        }
        squares += share.squares;
    }
    // The same measure as errorNorm(), since the solver compares the two when it judges a step.
    norm = std::sqrt(squares);
}

} // namespace Engine
