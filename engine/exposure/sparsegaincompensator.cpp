#include "engine/exposure/sparsegaincompensator.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace Engine {

namespace {

// The library's weights of the two terms: the intensity differences and the gains' pull to 1.
constexpr double alpha = 0.01;
constexpr double beta = 100;

int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

cv::Rect rectOf(const cv::Point &corner, const cv::UMat &image)
{
    return cv::Rect(corner, image.size());
}

// cv::detail::overlapRoi: the rectangles' intersection when it has an area.
bool overlap(const cv::Rect &a, const cv::Rect &b, cv::Rect &roi)
{
    roi = a & b;
    return roi.width > 0 && roi.height > 0;
}

// GainCompensator::buildSimilarityMask: 255 where the two pictures' colours lie within threshold
// of each other (in units of the full range), opened by a 3 x 3 square.
cv::Mat similarityMask(const cv::Mat &first, const cv::Mat &second, double threshold)
{
    CV_Assert(first.size() == second.size() && first.type() == second.type());
    CV_Assert(first.type() == CV_8UC3 || first.type() == CV_8UC1);
    cv::Mat similarity(first.size(), CV_8UC1);
    for (int y = 0; y < similarity.rows; ++y) {
        for (int x = 0; x < similarity.cols; ++x) {
            double diff;
            if (first.channels() == 3) {
                const cv::Vec3f d = cv::Vec3f(first.at<cv::Vec3b>(y, x)) - cv::Vec3f(second.at<cv::Vec3b>(y, x));
                diff = cv::norm(d * (1.f / 255.f));
            } else {
                diff = std::abs(int(first.at<uchar>(y, x)) - int(second.at<uchar>(y, x))) / 255.f;
            }
            similarity.at<uchar>(y, x) = diff <= threshold ? 255 : 0;
        }
    }
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat eroded;
    cv::erode(similarity, eroded, kernel);
    cv::dilate(eroded, similarity, kernel);
    return similarity;
}

} // namespace

SparseGainCompensator::SparseGainCompensator(int feeds, double similarityThreshold)
    : feeds_(feeds)
    , similarityThreshold_(similarityThreshold)
{
}

void SparseGainCompensator::feed(const std::vector<cv::Point> &corners, const std::vector<cv::UMat> &images,
                                 const std::vector<std::pair<cv::UMat, uchar>> &masks)
{
    CV_Assert(corners.size() == images.size() && images.size() == masks.size());
    const size_t count = images.size();
    if (count == 0) {
        gains_.clear();
        return;
    }
    const int channels = images.front().channels();
    CV_Assert(channels == 1 || channels == 3);
    CV_Assert(std::all_of(images.begin(), images.end(),
                          [channels](const cv::UMat &image) { return image.channels() == channels; }));

    findPairs(corners, images);
    if (similarityThreshold_ < 1)
        buildSimilarityMasks(corners, images); // from the images as given, before any feed's gains

    std::vector<double> accumulated;
    for (int n = 0; n < feeds_; ++n) {
        if (n > 0) {
            for (size_t i = 0; i < count; ++i)
                cv::multiply(images[i], gains_[i], images[i]);
        }
        sumPairs(corners, images, masks);
        gains_ = solve(count);
        if (n == 0)
            accumulated = gains_;
        else
            for (size_t i = 0; i < count; ++i)
                accumulated[i] *= gains_[i];
    }
    gains_ = accumulated;
    pairs_.clear();
}

void SparseGainCompensator::findPairs(const std::vector<cv::Point> &corners, const std::vector<cv::UMat> &images)
{
    // Cells as large as the largest image: an image meets at most four, and two images that
    // overlap share the cell of their intersection's top left corner, where the pair is taken.
    cv::Size cell(1, 1);
    for (const cv::UMat &image : images) {
        cell.width = std::max(cell.width, image.cols);
        cell.height = std::max(cell.height, image.rows);
    }
    std::vector<std::tuple<int, int, int>> entries; // cell row, cell column, image
    for (size_t i = 0; i < images.size(); ++i) {
        const cv::Rect rect = rectOf(corners[i], images[i]);
        if (rect.empty())
            continue;
        for (int cy = floorDiv(rect.y, cell.height); cy <= floorDiv(rect.br().y - 1, cell.height); ++cy)
            for (int cx = floorDiv(rect.x, cell.width); cx <= floorDiv(rect.br().x - 1, cell.width); ++cx)
                entries.emplace_back(cy, cx, int(i));
    }
    std::sort(entries.begin(), entries.end());

    pairs_.clear();
    for (size_t i = 0; i < images.size(); ++i) {
        const cv::Rect rect = rectOf(corners[i], images[i]);
        if (!rect.empty())
            pairs_.push_back({int(i), int(i), rect, {}, 0, 0, 0});
    }
    for (size_t start = 0; start < entries.size();) {
        size_t end = start;
        while (end < entries.size() && std::get<0>(entries[end]) == std::get<0>(entries[start])
               && std::get<1>(entries[end]) == std::get<1>(entries[start]))
            ++end;
        const cv::Point cellCorner(std::get<1>(entries[start]) * cell.width, std::get<0>(entries[start]) * cell.height);
        const cv::Rect here(cellCorner, cell);
        for (size_t a = start; a < end; ++a) {
            for (size_t b = a + 1; b < end; ++b) {
                const int first = std::get<2>(entries[a]), second = std::get<2>(entries[b]);
                cv::Rect roi;
                if (overlap(rectOf(corners[size_t(first)], images[size_t(first)]),
                            rectOf(corners[size_t(second)], images[size_t(second)]), roi)
                    && here.contains(roi.tl()))
                    pairs_.push_back({first, second, roi, {}, 0, 0, 0});
            }
        }
        start = end;
    }
    std::sort(pairs_.begin(), pairs_.end(),
              [](const Pair &a, const Pair &b) { return std::tie(a.first, a.second) < std::tie(b.first, b.second); });
}

void SparseGainCompensator::buildSimilarityMasks(const std::vector<cv::Point> &corners,
                                                 const std::vector<cv::UMat> &images)
{
    std::vector<cv::Mat> pictures;
    for (const cv::UMat &image : images)
        pictures.push_back(image.getMat(cv::ACCESS_READ));
    cv::parallel_for_(cv::Range(0, int(pairs_.size())), [&](const cv::Range &range) {
        for (int p = range.start; p < range.end; ++p) {
            Pair &pair = pairs_[size_t(p)];
            const size_t first = size_t(pair.first), second = size_t(pair.second);
            pair.similarity = similarityMask(pictures[first](pair.roi - corners[first]),
                                             pictures[second](pair.roi - corners[second]), similarityThreshold_);
        }
    });
}

void SparseGainCompensator::sumPairs(const std::vector<cv::Point> &corners, const std::vector<cv::UMat> &images,
                                     const std::vector<std::pair<cv::UMat, uchar>> &masks)
{
    std::vector<cv::Mat> pictures, coverage;
    std::vector<uchar> maskValues;
    for (size_t i = 0; i < images.size(); ++i) {
        pictures.push_back(images[i].getMat(cv::ACCESS_READ));
        coverage.push_back(masks[i].first.getMat(cv::ACCESS_READ));
        maskValues.push_back(masks[i].second);
    }
    // Each pair's sums are its own, taken in the library's order: the same on any thread count.
    cv::parallel_for_(cv::Range(0, int(pairs_.size())), [&](const cv::Range &range) {
        for (int p = range.start; p < range.end; ++p)
            sumPair(pairs_[size_t(p)], corners, pictures, coverage, maskValues);
    });
}

void SparseGainCompensator::sumPair(Pair &pair, const std::vector<cv::Point> &corners,
                                    const std::vector<cv::Mat> &images, const std::vector<cv::Mat> &masks,
                                    const std::vector<uchar> &maskValues) const
{
    const size_t first = size_t(pair.first), second = size_t(pair.second);
    const cv::Mat image1 = images[first](pair.roi - corners[first]);
    const cv::Mat image2 = images[second](pair.roi - corners[second]);
    cv::Mat intersect =
        (masks[first](pair.roi - corners[first]) == maskValues[first])
        & (masks[second](pair.roi - corners[second]) == maskValues[second]);
    if (!pair.similarity.empty()) {
        cv::Mat kept;
        cv::bitwise_and(intersect, pair.similarity, kept);
        intersect = kept;
    }
    pair.covered = cv::countNonZero(intersect);
    pair.firstSum = pair.secondSum = 0;
    if (pair.covered == 0)
        return;
    double sum1 = 0, sum2 = 0;
    for (int y = 0; y < pair.roi.height; ++y) {
        const uchar *inside = intersect.ptr<uchar>(y);
        if (image1.channels() == 3) {
            const cv::Vec3b *r1 = image1.ptr<cv::Vec3b>(y);
            const cv::Vec3b *r2 = image2.ptr<cv::Vec3b>(y);
            for (int x = 0; x < pair.roi.width; ++x) {
                if (inside[x]) {
                    sum1 += cv::norm(r1[x]);
                    sum2 += cv::norm(r2[x]);
                }
            }
        } else {
            const uchar *r1 = image1.ptr<uchar>(y);
            const uchar *r2 = image2.ptr<uchar>(y);
            for (int x = 0; x < pair.roi.width; ++x) {
                if (inside[x]) {
                    sum1 += r1[x];
                    sum2 += r2[x];
                }
            }
        }
    }
    pair.firstSum = sum1;
    pair.secondSum = sum2;
}

void SparseGainCompensator::indexPairs(std::vector<std::vector<size_t>> &byImage, std::vector<bool> &skip) const
{
    for (size_t p = 0; p < pairs_.size(); ++p) {
        const Pair &pair = pairs_[p];
        byImage[size_t(pair.first)].push_back(p);
        if (pair.second != pair.first) {
            byImage[size_t(pair.second)].push_back(p);
            if (pair.covered > 0)
                skip[size_t(pair.first)] = skip[size_t(pair.second)] = false;
        }
    }
}

std::vector<double> SparseGainCompensator::solve(size_t count) const
{
    std::vector<std::vector<size_t>> byImage(count);
    std::vector<bool> skip(count, true);
    indexPairs(byImage, skip);
    std::vector<int> equation(count, -1);
    int equations = 0;
    for (size_t i = 0; i < count; ++i)
        if (!skip[i])
            equation[i] = equations++;
    std::vector<double> gains(count, 1);
    if (equations == 0)
        return gains;

    // The library's rows term by term, in its order; its solver reads the lower triangle.
    std::vector<Eigen::Triplet<double>> entries;
    Eigen::VectorXd b = Eigen::VectorXd::Zero(equations);
    for (size_t i = 0; i < count; ++i) {
        if (skip[i])
            continue;
        double diagonal = 0;
        for (const size_t p : byImage[i]) {
            const Pair &pair = pairs_[p];
            const bool isFirst = size_t(pair.first) == i;
            const size_t j = size_t(isFirst ? pair.second : pair.first);
            if (skip[j])
                continue;
            const int n = std::max(1, pair.covered);
            const double iij = pair.covered > 0 ? (isFirst ? pair.firstSum : pair.secondSum) / n : 0;
            const double iji = pair.covered > 0 ? (isFirst ? pair.secondSum : pair.firstSum) / n : 0;
            b(equation[i]) += beta * n;
            diagonal += beta * n;
            if (j != i) {
                diagonal += 2 * alpha * iij * iij * n;
                if (j < i)
                    entries.emplace_back(equation[i], equation[j], 0 - 2 * alpha * iij * iji * n);
            }
        }
        entries.emplace_back(equation[i], equation[i], diagonal);
    }
    Eigen::SparseMatrix<double> a(equations, equations);
    a.setFromTriplets(entries.begin(), entries.end());

    const Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower> solver(a);
    if (solver.info() != Eigen::Success)
        return gains; // no compensation rather than gains from a system that has no solution
    const Eigen::VectorXd x = solver.solve(b);
    for (size_t i = 0; i < count; ++i)
        if (!skip[i])
            gains[i] = x(equation[i]);
    return gains;
}

} // namespace Engine
