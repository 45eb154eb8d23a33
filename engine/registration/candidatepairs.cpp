#include "engine/registration/candidatepairs.h"

#include "engine/registration/kdforest.h"
#include "engine/stitcher/stitchersettings.h"

#include <algorithm>
#include <numeric>

namespace Engine {

namespace CandidatePairs {

namespace {

// The matcher's search: four randomized trees; more rows compared, as the index holds many
// photos' features.
constexpr int trees = 4;
constexpr int checks = 64;
constexpr uint64_t seed = 0x5eed5eed5eed5eedull;

// The positions of the strongest key points, strongest first (the earlier of equals first).
std::vector<int> strongestOf(const std::vector<cv::KeyPoint> &keypoints)
{
    std::vector<int> order(keypoints.size());
    std::iota(order.begin(), order.end(), 0);
    const size_t kept = std::min(order.size(), size_t(strongestFeatures));
    // partial_sort is not stable, so the index decides between equal responses and keeps the
    // choice repeatable.
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(kept), order.end(), [&](int a, int b) {
        return keypoints[size_t(a)].response > keypoints[size_t(b)].response
               || (keypoints[size_t(a)].response == keypoints[size_t(b)].response && a < b);
    });
    order.resize(kept);
    return order;
}

} // namespace

cv::Mat votes(const std::vector<cv::detail::ImageFeatures> &photos)
{
    const int count = int(photos.size());
    cv::Mat result = cv::Mat::zeros(count, count, CV_32S);

    // The strongest features of all photos, photo after photo, in one matrix.
    std::vector<int> first(size_t(count) + 1, 0);
    std::vector<std::vector<int>> chosen(static_cast<size_t>(count));
    int length = 0;
    for (int p = 0; p < count; ++p) {
        chosen[size_t(p)] = strongestOf(photos[size_t(p)].keypoints);
        // Photo p owns rows first[p] up to, not including, first[p + 1]: photos keeping 300 and
        // 120 features give 0, 300, 420.
        first[size_t(p) + 1] = first[size_t(p)] + int(chosen[size_t(p)].size());
        // A photo without key points may have no descriptor width, so it does not set the length.
        if (!chosen[size_t(p)].empty())
            length = photos[size_t(p)].descriptors.cols;
    }
    const int total = first.back();
    // KdForest asserts at least one row.
    if (total == 0)
        return result;
    cv::Mat rows(total, length, CV_32F);
    std::vector<int> photoOf(static_cast<size_t>(total));
    for (int p = 0; p < count; ++p) {
        const cv::Mat descriptors = photos[size_t(p)].descriptors.getMat(cv::ACCESS_READ);
        CV_Assert(chosen[size_t(p)].empty() || (descriptors.type() == CV_32F && descriptors.cols == length));
        for (size_t k = 0; k < chosen[size_t(p)].size(); ++k) {
            const int row = first[size_t(p)] + int(k);
            descriptors.row(chosen[size_t(p)][k]).copyTo(rows.row(row));
            photoOf[size_t(row)] = p;
        }
    }
    const KdForest forest(rows, trees, seed);

    const float margin = 1.f - StitcherConfig::matchConfidence;
    // The forest returns squared distances, so the margin is squared too: a margin of 0.7 becomes
    // 0.49.
    const float squaredMargin = margin * margin;
    cv::parallel_for_(cv::Range(0, count), [&](const cv::Range &range) {
        KdForest::Scratch scratch;
        // Row numbers are unique across photos, so this needs no reset between them.
        std::vector<int> votedBy(size_t(count), -1); // the last row that voted for each photo
        for (int p = range.start; p < range.end; ++p) {
            // Each photo counts into its own row of result, so threads never share a counter.
            int *out = result.ptr<int>(p);
            for (int row = first[size_t(p)]; row < first[size_t(p) + 1]; ++row) {
                // Without the skipped range a feature would find itself first, at distance 0.
                const KdForest::Nearest found =
                    forest.nearest(rows.ptr<float>(row), nearestLooked, checks, scratch, first[size_t(p)],
                                   first[size_t(p) + 1], forest.rowBytes(row));
                // Stays infinite when fewer than nearestLooked other rows exist; with a positive
                // margin every row found then passes.
                const float background = found.squaredDistance[nearestLooked - 1];
                for (int i = 0; i + 1 < nearestLooked && found.index[i] >= 0; ++i) {
                    // Neighbours come nearest first, so after one fails the rest would too.
                    if (!(found.squaredDistance[i] < squaredMargin * background))
                        break;
                    const int q = photoOf[size_t(found.index[i])];
                    // Several neighbours in one photo still give it a single vote.
                    if (votedBy[size_t(q)] != row) {
                        votedBy[size_t(q)] = row;
                        ++out[q];
                    }
                }
            }
        }
    });
    return result;
}

cv::Mat fromVotes(const cv::Mat &votes)
{
    CV_Assert(votes.type() == CV_32S && votes.rows == votes.cols);
    const int count = votes.rows;
    // Votes of 3 one way and 4 the other give 7 in both places.
    const cv::Mat shared = votes + votes.t();
    cv::Mat pairs = cv::Mat::zeros(count, count, CV_8U);
    std::vector<int> others(size_t(std::max(0, count - 1)));
    for (int p = 0; p < count; ++p) {
        const int *v = shared.ptr<int>(p);
        others.clear();
        for (int q = 0; q < count; ++q) {
            if (q != p)
                others.push_back(q);
        }
        const size_t best = std::min(others.size(), size_t(bestPerPhoto));
        // Only the first best entries end up sorted; the order of the rest does not matter, as
        // they can pass by enoughVotes alone.
        std::partial_sort(others.begin(), others.begin() + std::ptrdiff_t(best), others.end(),
                          [&](int a, int b) { return v[a] > v[b] || (v[a] == v[b] && a < b); });
        for (size_t k = 0; k < others.size(); ++k) {
            const int q = others[k];
            // A pair with 10 votes always passes, one with 6 only when it is among the best three
            // of either photo, one with 1 never. Setting both cells keeps a pair that just one
            // side chose.
            if (v[q] >= enoughVotes || (k < best && v[q] >= leastVotes))
                pairs.at<uchar>(p, q) = pairs.at<uchar>(q, p) = 1;
        }
    }
    return pairs;
}

} // namespace CandidatePairs

} // namespace Engine
