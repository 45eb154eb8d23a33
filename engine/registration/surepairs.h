#pragma once

#include <opencv2/stitching/detail/matchers.hpp>

#include <utility>
#include <vector>

namespace Engine {

// The pairs sure enough to take part in an adjustment, as the library's adjusters pick them.
namespace SurePairs {

// Each pair i < j of the count photos whose confidence is above the threshold, in that order;
// inliers receives the sum of their inlier matches. matches is the count x count table of the
// pairs' matches, row by row.
std::vector<std::pair<int, int>> of(const cv::detail::MatchesInfo *matches, int count, double threshold, int &inliers);

} // namespace SurePairs

} // namespace Engine
