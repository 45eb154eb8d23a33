#pragma once

#include <QtGlobal>

#include <opencv2/stitching.hpp>

#include <vector>

// The configured bundle adjustment, made to fail its first calls: registration then fails
// by construction, which is what the tests of trying another draw need. It notes what each
// call was given, so a test can tell whether the matching changed from one draw to the next.
class FailingAdjuster : public cv::detail::BundleAdjusterRay
{
public:
    // Replaces the stitcher's adjuster by one with its settings that fails the first calls.
    static cv::Ptr<FailingAdjuster> install(cv::Stitcher &stitcher, int failures)
    {
        const cv::Ptr<cv::detail::BundleAdjusterBase> configured = stitcher.bundleAdjuster();
        cv::Ptr<FailingAdjuster> adjuster(new FailingAdjuster(failures));
        adjuster->setRefinementMask(configured->refinementMask());
        adjuster->setTermCriteria(configured->termCriteria());
        stitcher.setBundleAdjuster(adjuster);
        return adjuster;
    }

    int calls = 0;
    std::vector<quint64> matchSums; // a checksum of all pairwise matches, per call

protected:
    bool estimate(const std::vector<cv::detail::ImageFeatures> &features,
                  const std::vector<cv::detail::MatchesInfo> &pairwiseMatches,
                  std::vector<cv::detail::CameraParams> &cameras) override
    {
        quint64 sum = 0;
        for (const cv::detail::MatchesInfo &info : pairwiseMatches) {
            for (const cv::DMatch &m : info.matches)
                sum = sum * 1000003u + quint64(m.queryIdx) * 7919u + quint64(m.trainIdx);
        }
        matchSums.push_back(sum);
        if (calls++ < failures)
            return false;
        return cv::detail::BundleAdjusterRay::estimate(features, pairwiseMatches, cameras);
    }

private:
    explicit FailingAdjuster(int failures)
        : failures(failures)
    {
    }

    const int failures;
};
