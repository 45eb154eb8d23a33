#include "engine/registration/surepairs.h"

namespace Engine {

namespace SurePairs {

std::vector<std::pair<int, int>> of(const cv::detail::MatchesInfo *matches, int count, double threshold, int &inliers)
{
    std::vector<std::pair<int, int>> pairs;
    inliers = 0;
    for (int i = 0; i < count - 1; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const cv::detail::MatchesInfo &info = matches[i * count + j];
            if (info.confidence > threshold) {
                pairs.emplace_back(i, j);
                inliers += info.num_inliers;
            }
        }
    }
    return pairs;
}

} // namespace SurePairs

} // namespace Engine
