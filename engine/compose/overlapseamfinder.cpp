#include "engine/compose/overlapseamfinder.h"

#include "engine/process/sidebyside.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/stitching/detail/util.hpp>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>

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

// Hands out the pairs whose turn has come: a pair's turn comes once the pairs before it that
// share a photo with it are cut (the library's order, photo by photo). Of the pairs ready, the
// first in the library's order goes first; in that order consecutive pairs nearly always share
// their first photo, so pairs taken strictly in turn would run one at a time.
class PairSchedule
{
public:
    PairSchedule(const std::vector<std::pair<int, int>> &pairs, int photos)
        : waiting(pairs.size(), 0)
        , after(pairs.size(), {-1, -1})
        , left(int(pairs.size()))
    {
        std::vector<int> last(size_t(photos), -1);
        for (size_t k = 0; k < pairs.size(); ++k) {
            for (const int photo : {pairs[k].first, pairs[k].second}) {
                const int before = last[size_t(photo)];
                if (before >= 0) {
                    ++waiting[k];
                    (after[size_t(before)].first < 0 ? after[size_t(before)].first : after[size_t(before)].second) =
                        int(k);
                }
                last[size_t(photo)] = int(k);
            }
            if (waiting[k] == 0)
                ready.insert(int(k));
        }
    }

    // The next pair to cut, or -1 once every pair is cut or the search stopped.
    int next()
    {
        std::unique_lock<std::mutex> lock(mutex);
        turn.wait(lock, [&] { return stopped || left == 0 || !ready.empty(); });
        if (stopped || left == 0)
            return -1;
        const int pair = *ready.begin();
        ready.erase(ready.begin());
        return pair;
    }

    void finished(int pair, bool ok)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            --left;
            stopped = stopped || !ok;
            for (const int later : {after[size_t(pair)].first, after[size_t(pair)].second}) {
                if (later >= 0 && --waiting[size_t(later)] == 0)
                    ready.insert(later);
            }
        }
        turn.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable turn;
    std::vector<int> waiting;                 // pairs before it still to cut
    std::vector<std::pair<int, int>> after; // the next pair of each of its photos
    std::set<int> ready;
    int left;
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
    PairSchedule schedule(pairs, int(src.size()));
    const int workers = std::max(1, std::min(cv::getNumThreads(), int(pairs.size())));
    runSideBySide(workers, workers, [&](int) {
        for (int k = schedule.next(); k >= 0; k = schedule.next()) {
            try {
                findInPair(src, corners, held, pairs[size_t(k)].first, pairs[size_t(k)].second);
            } catch (...) {
                schedule.finished(k, false);
                throw;
            }
            schedule.finished(k, true);
        }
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
