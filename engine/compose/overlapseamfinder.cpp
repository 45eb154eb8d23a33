#include "engine/compose/overlapseamfinder.h"

#include "engine/process/sidebyside.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/stitching/detail/util.hpp>

#include <condition_variable>
#include <mutex>

namespace Engine {

namespace {

// The margin the library's graph-cut search cuts around a pair's overlap.
constexpr int libraryGap = 10;

cv::Rect rectOf(const cv::Point &corner, const cv::Size &size)
{
    return cv::Rect(corner, size);
}

// Whether the two masks hold a pixel in common within roi (in panorama coordinates).
bool shareAPixel(const cv::Mat &mask1, const cv::Point &corner1, const cv::Mat &mask2, const cv::Point &corner2,
                 const cv::Rect &roi)
{
    for (int y = 0; y < roi.height; ++y) {
        const uchar *row1 = mask1.ptr<uchar>(roi.y - corner1.y + y) + (roi.x - corner1.x);
        const uchar *row2 = mask2.ptr<uchar>(roi.y - corner2.y + y) + (roi.x - corner2.x);
        for (int x = 0; x < roi.width; ++x) {
            if (row1[x] && row2[x])
                return true;
        }
    }
    return false;
}

// Each pair waits for the pairs before it that share a photo with it: the library's order, photo
// by photo.
class PairOrder
{
public:
    explicit PairOrder(const std::vector<std::pair<int, int>> &pairs, int photos)
        : done(pairs.size(), false)
        , before(pairs.size(), {-1, -1})
    {
        std::vector<int> last(size_t(photos), -1);
        for (size_t k = 0; k < pairs.size(); ++k) {
            before[k] = {last[size_t(pairs[k].first)], last[size_t(pairs[k].second)]};
            last[size_t(pairs[k].first)] = last[size_t(pairs[k].second)] = int(k);
        }
    }

    // False when the search stopped (a pair failed) instead.
    bool waitForTurn(int pair)
    {
        std::unique_lock<std::mutex> lock(mutex);
        const auto ready = [&](int k) { return k < 0 || done[size_t(k)]; };
        turn.wait(lock, [&] { return stopped || (ready(before[size_t(pair)].first) && ready(before[size_t(pair)].second)); });
        return !stopped;
    }

    void finished(int pair, bool ok)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done[size_t(pair)] = true;
            stopped = stopped || !ok;
        }
        turn.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable turn;
    std::vector<bool> done;
    std::vector<std::pair<int, int>> before;
    bool stopped = false;
};

} // namespace

OverlapSeamFinder::OverlapSeamFinder(float terminalCost, float badRegionPenalty)
    : terminalCost(terminalCost)
    , badRegionPenalty(badRegionPenalty)
{
}

std::vector<std::pair<int, int>> OverlapSeamFinder::overlappingPairs(const std::vector<cv::Mat> &masks,
                                                                     const std::vector<cv::Point> &corners)
{
    std::vector<std::pair<int, int>> pairs;
    for (size_t i = 0; i + 1 < masks.size(); ++i) {
        for (size_t j = i + 1; j < masks.size(); ++j) {
            cv::Rect roi;
            if (cv::detail::overlapRoi(corners[i], corners[j], masks[i].size(), masks[j].size(), roi)
                && shareAPixel(masks[i], corners[i], masks[j], corners[j], roi))
                pairs.emplace_back(int(i), int(j));
        }
    }
    return pairs;
}

void OverlapSeamFinder::find(const std::vector<cv::UMat> &src, const std::vector<cv::Point> &corners,
                             std::vector<cv::UMat> &masks)
{
    if (src.empty())
        return;
    std::vector<cv::Mat> held(masks.size());
    for (size_t i = 0; i < masks.size(); ++i)
        held[i] = masks[i].getMat(cv::ACCESS_RW);
    const std::vector<std::pair<int, int>> pairs = overlappingPairs(held, corners);
    PairOrder order(pairs, int(src.size()));
    runSideBySide(int(pairs.size()), cv::getNumThreads(), [&](int k) {
        if (!order.waitForTurn(k))
            return false;
        try {
            findInPair(src, corners, held, pairs[size_t(k)].first, pairs[size_t(k)].second);
        } catch (...) {
            order.finished(k, false);
            throw;
        }
        order.finished(k, true);
        return true;
    });
}

void OverlapSeamFinder::findInPair(const std::vector<cv::UMat> &src, const std::vector<cv::Point> &corners,
                                   std::vector<cv::Mat> &masks, int first, int second) const
{
    // What the library reads of the pair: their overlap and its margin, within each photo. Cut
    // there, the pair's overlap and every pixel of its graph are the library's.
    cv::Rect roi;
    cv::detail::overlapRoi(corners[size_t(first)], corners[size_t(second)], src[size_t(first)].size(),
                           src[size_t(second)].size(), roi);
    const cv::Rect around(roi.x - libraryGap, roi.y - libraryGap, roi.width + 2 * libraryGap,
                          roi.height + 2 * libraryGap);
    std::vector<cv::UMat> images(2), parts(2);
    std::vector<cv::Point> partCorners(2);
    std::vector<cv::Rect> local(2);
    const int photo[2] = {first, second};
    for (size_t k = 0; k < 2; ++k) {
        const size_t p = size_t(photo[k]);
        const cv::Rect part = around & rectOf(corners[p], src[p].size());
        local[k] = part - corners[p];
        images[k] = src[p](local[k]);
        masks[p](local[k]).copyTo(parts[k]);
        partCorners[k] = part.tl();
    }
    cv::detail::GraphCutSeamFinder library(cv::detail::GraphCutSeamFinderBase::COST_COLOR, terminalCost,
                                           badRegionPenalty);
    library.find(images, partCorners, parts);
    for (size_t k = 0; k < 2; ++k)
        parts[k].copyTo(masks[size_t(photo[k])](local[k]));
}

} // namespace Engine
