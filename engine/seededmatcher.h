#pragma once

#include <opencv2/stitching/detail/matchers.hpp>

// The best-of-two-nearest matcher with every image pair matched from the same random state.
//
// Matching float descriptors builds randomized k-d trees, drawing from the calling thread's
// random generator, and the pairs are matched in parallel on whatever threads are free: so the
// same photographs could match a little differently from one stitch to the next. Seeding
// before each pair makes the matches, and with them the panorama, depend on the images alone.
class SeededMatcher : public cv::detail::BestOf2NearestMatcher
{
public:
    SeededMatcher(float matchConfidence, int numMatchesThreshold1, int numMatchesThreshold2);

protected:
    void match(const cv::detail::ImageFeatures &features1, const cv::detail::ImageFeatures &features2,
               cv::detail::MatchesInfo &matchesInfo) override;
};
