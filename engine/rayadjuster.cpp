/*
 * Works out the errors and the central-difference Jacobian of the ray adjustment one edge at a
 * time. Both overrides first call countRows(), which turns inlier counts into row offsets, and
 * then let parallel tasks fill the matrix through edgeError(). The offsets give each edge its own
 * block of rows, and each Jacobian task has its own column within that block, so the tasks write
 * to one matrix without locks.
 */
#include "engine/rayadjuster.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <cmath>

namespace {

// The library's step for the numerical derivatives.
constexpr double step = 1e-3;

} // namespace

// Running sums: firstRow[e] is where the rows of edge e begin and the last entry is the total. Two
// edges with 2 and 5 inliers give 0, 6, 21.
void RayAdjuster::countRows()
{
    firstRow.assign(1, 0);
    for (const std::pair<int, int> &edge : edges_) {
        const cv::detail::MatchesInfo &info = pairwise_matches_[edge.first * num_images_ + edge.second];
        int inliers = 0;
        for (size_t k = 0; k < info.matches.size(); ++k)
            inliers += info.inliers_mask[k] ? 1 : 0;
        firstRow.push_back(firstRow.back() + 3 * inliers);
    }
    // The matrices are sized from total_num_matches_, so a different inlier count here would send
    // edgeError() outside them.
    CV_Assert(firstRow.back() == total_num_matches_ * 3);
}

// Turns both key points of each inlier into unit rays in the common frame and writes their scaled
// difference, three values per inlier. first and second each point to a focal length followed by a
// rotation vector. Apart from out, only locals are written, which is what lets several threads run
// it at once.
void RayAdjuster::edgeError(size_t edge, const double *first, const double *second, double *out) const
{
    // The library's arithmetic, operation for operation, so that the values are the same.
    const int i = edges_[edge].first;
    const int j = edges_[edge].second;
    const double f1 = first[0];
    const double f2 = second[0];

    double R1[9];
    cv::Mat R1_(3, 3, CV_64F, R1);
    cv::Mat rvec(3, 1, CV_64F);
    rvec.at<double>(0, 0) = first[1];
    rvec.at<double>(1, 0) = first[2];
    rvec.at<double>(2, 0) = first[3];
    cv::Rodrigues(rvec, R1_);

    double R2[9];
    cv::Mat R2_(3, 3, CV_64F, R2);
    rvec.at<double>(0, 0) = second[1];
    rvec.at<double>(1, 0) = second[2];
    rvec.at<double>(2, 0) = second[3];
    cv::Rodrigues(rvec, R2_);

    const cv::detail::ImageFeatures &features1 = features_[i];
    const cv::detail::ImageFeatures &features2 = features_[j];
    const cv::detail::MatchesInfo &matchesInfo = pairwise_matches_[i * num_images_ + j];

    cv::Mat_<double> K1 = cv::Mat::eye(3, 3, CV_64F);
    K1(0, 0) = f1;
    // The optical axis is taken to pass through the middle of the picture.
    K1(0, 2) = features1.img_size.width * 0.5;
    K1(1, 1) = f1;
    K1(1, 2) = features1.img_size.height * 0.5;

    cv::Mat_<double> K2 = cv::Mat::eye(3, 3, CV_64F);
    K2(0, 0) = f2;
    K2(0, 2) = features2.img_size.width * 0.5;
    K2(1, 1) = f2;
    K2(1, 2) = features2.img_size.height * 0.5;

    // Maps a pixel to a ray: the inverse of K1 removes centre and focal length, then the rotation
    // turns the result. The centre pixel becomes (0, 0, 1) before the rotation.
    cv::Mat_<double> H1 = R1_ * K1.inv();
    cv::Mat_<double> H2 = R2_ * K2.inv();

    int row = 0;
    for (size_t k = 0; k < matchesInfo.matches.size(); ++k) {
        // This must skip the same matches countRows() leaves out, or the rows would run into the
        // next edge's block.
        if (!matchesInfo.inliers_mask[k])
            continue;

        const cv::DMatch &m = matchesInfo.matches[k];

        const cv::Point2f p1 = features1.keypoints[m.queryIdx].pt;
        double x1 = H1(0, 0) * p1.x + H1(0, 1) * p1.y + H1(0, 2);
        double y1 = H1(1, 0) * p1.x + H1(1, 1) * p1.y + H1(1, 2);
        double z1 = H1(2, 0) * p1.x + H1(2, 1) * p1.y + H1(2, 2);
        // Only directions are compared, so the length is divided out.
        double len = std::sqrt(x1 * x1 + y1 * y1 + z1 * z1);
        x1 /= len;
        y1 /= len;
        z1 /= len;

        const cv::Point2f p2 = features2.keypoints[m.trainIdx].pt;
        double x2 = H2(0, 0) * p2.x + H2(0, 1) * p2.y + H2(0, 2);
        double y2 = H2(1, 0) * p2.x + H2(1, 1) * p2.y + H2(1, 2);
        double z2 = H2(2, 0) * p2.x + H2(2, 1) * p2.y + H2(2, 2);
        len = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
        x2 /= len;
        y2 /= len;
        z2 /= len;

        // The geometric mean of the focal lengths brings the difference of unit rays to roughly
        // pixel scale: 400 and 900 give 600, so a difference of 0.01 counts as 6.
        const double mult = std::sqrt(f1 * f2);
        out[row++] = mult * (x1 - x2);
        out[row++] = mult * (y1 - y2);
        out[row++] = mult * (z1 - z2);
    }
}

void RayAdjuster::calcError(cv::Mat &err)
{
    // Counted again on each call, so neither override relies on the other having run first.
    countRows();
    err.create(total_num_matches_ * 3, 1, CV_64F);
    const double *params = cam_params_.ptr<double>();
    double *out = err.ptr<double>();
    cv::parallel_for_(
        cv::Range(0, int(edges_.size())),
        [&](const cv::Range &range) {
            for (int e = range.start; e < range.end; ++e) {
                const std::pair<int, int> &edge = edges_[size_t(e)];
                edgeError(size_t(e), params + 4 * edge.first, params + 4 * edge.second, out + firstRow[size_t(e)]);
            }
        },
        double(edges_.size()));
}

void RayAdjuster::calcJacobian(cv::Mat &jac)
{
    countRows();
    jac.create(total_num_matches_ * 3, num_images_ * 4, CV_64F);
    // create() leaves the memory uninitialised, and the tasks fill only the columns of an edge's
    // own two cameras.
    jac.setTo(0);
    const double *params = cam_params_.ptr<double>();

    // One task per edge and parameter of either of its cameras: the central difference of
    // the edge's rows, as the library takes it.
    const int tasks = int(edges_.size()) * 8;
    cv::parallel_for_(
        cv::Range(0, tasks),
        [&](const cv::Range &range) {
            std::vector<double> minus;
            std::vector<double> plus;
            for (int t = range.start; t < range.end; ++t) {
                // Task 13, for example, is edge 1, second camera, parameter 1.
                const size_t e = size_t(t / 8);
                const bool ofFirst = t % 8 < 4;
                const int parameter = t % 4;
                const std::pair<int, int> &edge = edges_[e];
                const int camera = ofFirst ? edge.first : edge.second;
                double first[4];
                double second[4];
                // Each task shifts a parameter in its own copies, as the other tasks read params
                // at the same time.
                std::copy(params + 4 * edge.first, params + 4 * edge.first + 4, first);
                std::copy(params + 4 * edge.second, params + 4 * edge.second + 4, second);
                double *moved = (ofFirst ? first : second) + parameter;
                const double value = *moved;
                // An edge without inliers has no rows, and its tasks write nothing.
                const int rows = firstRow[e + 1] - firstRow[e];
                minus.resize(size_t(rows));
                plus.resize(size_t(rows));
                *moved = value - step;
                edgeError(e, first, second, minus.data());
                *moved = value + step;
                edgeError(e, first, second, plus.data());
                const int column = camera * 4 + parameter;
                for (int r = 0; r < rows; ++r)
                    jac.at<double>(firstRow[e] + r, column) = (plus[size_t(r)] - minus[size_t(r)]) / (2 * step);
            }
        },
        double(tasks));
}
