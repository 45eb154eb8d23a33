#include "engine/registration/flatestimator.h"

#include "engine/registration/flatplacement.h"

#include <algorithm>
#include <deque>

namespace Engine {

FlatEstimator::FlatEstimator(double confidenceThreshold)
    : confidenceThreshold(confidenceThreshold)
{
}

namespace {

struct Edge
{
    int inliers;
    int first;
    int second;
};

// The tree of the surest pairs (Kruskal's, the most inliers first and ties by the photos'
// order, so that the same matches always give the same tree), as each photo's neighbours.
std::vector<std::vector<int>> spanningTree(int count, const std::vector<cv::detail::MatchesInfo> &pairwise,
                                           double threshold)
{
    std::vector<Edge> edges;
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const cv::detail::MatchesInfo &info = pairwise[size_t(i * count + j)];
            if (info.confidence >= threshold && !info.H.empty() && !pairwise[size_t(j * count + i)].H.empty())
                edges.push_back({info.num_inliers, i, j});
        }
    }
    std::stable_sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) { return a.inliers > b.inliers; });
    cv::detail::DisjointSets sets(count);
    std::vector<std::vector<int>> neighbours(static_cast<size_t>(count));
    for (const Edge &edge : edges) {
        const int a = sets.findSetByElem(edge.first);
        const int b = sets.findSetByElem(edge.second);
        if (a == b)
            continue;
        sets.mergeSets(a, b);
        neighbours[size_t(edge.first)].push_back(edge.second);
        neighbours[size_t(edge.second)].push_back(edge.first);
    }
    return neighbours;
}

cv::Matx23d affineOf(const cv::Mat &H)
{
    cv::Mat h;
    H.convertTo(h, CV_64F);
    return cv::Matx23d(h.at<double>(0, 0), h.at<double>(0, 1), h.at<double>(0, 2), h.at<double>(1, 0),
                       h.at<double>(1, 1), h.at<double>(1, 2));
}

} // namespace

bool FlatEstimator::estimate(const std::vector<cv::detail::ImageFeatures> &features,
                             const std::vector<cv::detail::MatchesInfo> &pairwise_matches,
                             std::vector<cv::detail::CameraParams> &cameras)
{
    const int count = int(features.size());
    if (count == 0)
        return false;
    const std::vector<std::vector<int>> neighbours = spanningTree(count, pairwise_matches, confidenceThreshold);
    std::vector<cv::Matx23d> placements(static_cast<size_t>(count));
    std::vector<bool> placed(size_t(count), false);
    placements[0] = cv::Matx23d(1, 0, 0, 0, 1, 0);
    placed[0] = true;
    std::deque<int> next{0};
    while (!next.empty()) {
        const int from = next.front();
        next.pop_front();
        for (const int to : neighbours[size_t(from)]) {
            if (placed[size_t(to)])
                continue;
            // The pair's map takes the points of `to` into `from`, whose placement goes on.
            const cv::Matx23d toFrom = affineOf(pairwise_matches[size_t(to * count + from)].H);
            placements[size_t(to)] = FlatPlacement::compose(placements[size_t(from)], toFrom);
            placed[size_t(to)] = true;
            next.push_back(to);
        }
    }
    if (std::find(placed.begin(), placed.end(), false) != placed.end())
        return false;
    cameras.clear();
    for (const cv::Matx23d &placement : placements)
        cameras.push_back(FlatPlacement::camera(placement));
    return true;
}

} // namespace Engine
