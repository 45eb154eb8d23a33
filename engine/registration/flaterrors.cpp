#include "engine/registration/flaterrors.h"

#include "engine/registration/flatplacement.h"

#include <algorithm>
#include <cmath>

namespace Engine {

FlatErrors FlatErrors::of(const std::vector<cv::detail::ImageFeatures> &features,
                          const std::vector<cv::detail::MatchesInfo> &pairwise,
                          const std::vector<cv::detail::CameraParams> &cameras, double confidenceThreshold)
{
    FlatErrors errors;
    const int count = int(features.size());
    std::vector<cv::Matx23d> placements;
    for (const cv::detail::CameraParams &camera : cameras)
        placements.push_back(FlatPlacement::of(camera));
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const cv::detail::MatchesInfo &info = pairwise[size_t(i * count + j)];
            if (!(info.confidence > confidenceThreshold))
                continue;
            Pair pair;
            pair.first = i;
            pair.second = j;
            // The first photo's points into the second's: its placement, then the inverse of the other's.
            const cv::Matx23d firstToSecond =
                FlatPlacement::compose(FlatPlacement::inverse(placements[size_t(j)]), placements[size_t(i)]);
            for (size_t k = 0; k < info.matches.size(); ++k) {
                if (!info.inliers_mask[k])
                    continue;
                const cv::DMatch &m = info.matches[k];
                const cv::Point2f p1 = features[size_t(i)].keypoints[size_t(m.queryIdx)].pt;
                const cv::Point2f p2 = features[size_t(j)].keypoints[size_t(m.trainIdx)].pt;
                pair.lengths.push_back(cv::norm(FlatPlacement::apply(firstToSecond, p1) - cv::Point2d(p2)));
            }
            errors.pairs.push_back(std::move(pair));
        }
    }
    return errors;
}

double FlatErrors::cappedSquares(double cap) const
{
    double sum = 0;
    for (const Pair &pair : pairs) {
        for (const double length : pair.lengths)
            sum += std::min(length, cap) * std::min(length, cap);
    }
    return sum;
}

} // namespace Engine
