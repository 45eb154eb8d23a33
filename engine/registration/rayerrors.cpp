#include "engine/registration/rayerrors.h"

#include <cmath>

namespace Engine {

namespace {

cv::Vec3d unitRay(const cv::Matx33d &R, double focal, const cv::Point2f &point, const cv::Size &size)
{
    const cv::Vec3d ray = R * cv::Vec3d((point.x - size.width * 0.5) / focal, (point.y - size.height * 0.5) / focal, 1);
    return ray / cv::norm(ray);
}

} // namespace

RayErrors RayErrors::of(const std::vector<cv::detail::ImageFeatures> &features,
                        const std::vector<cv::detail::MatchesInfo> &pairwise,
                        const std::vector<cv::detail::CameraParams> &cameras, double confidenceThreshold)
{
    RayErrors errors;
    const int count = int(features.size());
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const cv::detail::MatchesInfo &info = pairwise[size_t(i * count + j)];
            if (!(info.confidence > confidenceThreshold))
                continue;
            Pair pair;
            pair.first = i;
            pair.second = j;
            const cv::Matx33d R1 = cameras[size_t(i)].R;
            const cv::Matx33d R2 = cameras[size_t(j)].R;
            const double f1 = cameras[size_t(i)].focal;
            const double f2 = cameras[size_t(j)].focal;
            for (size_t k = 0; k < info.matches.size(); ++k) {
                if (!info.inliers_mask[k])
                    continue;
                const cv::DMatch &m = info.matches[k];
                const cv::Vec3d ray1 = unitRay(R1, f1, features[size_t(i)].keypoints[size_t(m.queryIdx)].pt,
                                               features[size_t(i)].img_size);
                const cv::Vec3d ray2 = unitRay(R2, f2, features[size_t(j)].keypoints[size_t(m.trainIdx)].pt,
                                               features[size_t(j)].img_size);
                pair.lengths.push_back(std::sqrt(f1 * f2) * cv::norm(ray1 - ray2));
            }
            errors.pairs.push_back(std::move(pair));
        }
    }
    return errors;
}

} // namespace Engine
