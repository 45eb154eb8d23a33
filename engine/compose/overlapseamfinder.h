#pragma once

#include <opencv2/core.hpp>
#include <opencv2/stitching/detail/seam_finders.hpp>

#include <vector>

namespace Engine {

// The library's graph-cut seam search (GraphCutSeamFinder, colour cost), to its masks, done
// where it has work: the library cuts a graph for every pair of photos whose rectangles overlap,
// though a pair whose masks share no pixel changes neither mask (a cut moves only pixels both
// masks hold, and masks only lose pixels); here such pairs are left out, each pair is cut on the
// part of its two photos the library reads (their overlap and a margin) rather than on whole
// photos, and pairs without a photo in common are cut side by side, each photo's pairs in the
// library's order.
class OverlapSeamFinder : public cv::detail::SeamFinder
{
public:
    OverlapSeamFinder(float terminalCost, float badRegionPenalty);

    void find(const std::vector<cv::UMat> &src, const std::vector<cv::Point> &corners,
              std::vector<cv::UMat> &masks) override;

    // The pairs whose masks share pixels, in the library's order (first < second).
    static std::vector<std::pair<int, int>> overlappingPairs(const std::vector<cv::Mat> &masks,
                                                             const std::vector<cv::Point> &corners);

private:
    void findInPair(const std::vector<cv::UMat> &src, const std::vector<cv::Point> &corners,
                    std::vector<cv::Mat> &masks, int first, int second) const;

    float terminalCost;
    float badRegionPenalty;
};

} // namespace Engine
