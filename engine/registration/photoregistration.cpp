#include "engine/registration/photoregistration.h"

#include "engine/registration/seededmatcher.h"
#include "engine/stitcherconfig.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace Engine {

// One draw's matching of the whole set.
struct PhotoRegistration::Matching
{
    std::vector<cv::detail::ImageFeatures> features; // of every photo, img_idx its position
    std::vector<cv::detail::MatchesInfo> pairwise;   // photos x photos
};

PhotoRegistration::PhotoRegistration(cv::Ptr<cv::Stitcher> stitcher)
    : stitcher(std::move(stitcher))
{
}

double PhotoRegistration::workScale(const std::vector<cv::Size> &sizes)
{
    int largest = 0;
    for (const cv::Size &size : sizes)
        largest = std::max(largest, size.area());
    // The stitcher's own expression (cv::Stitcher::matchImages), on the largest photo.
    return std::min(1.0, std::sqrt(StitcherConfig::registrationResolution * 1e6 / largest));
}

cv::Mat PhotoRegistration::atWorkScale(const cv::Mat &photo, double workScale)
{
    // The stitcher resizes at scale 1 too, which copies the pixels as they are.
    if (workScale == 1)
        return photo;
    cv::Mat scaled;
    cv::resize(photo, scaled, cv::Size(), workScale, workScale, cv::INTER_LINEAR_EXACT);
    return scaled;
}

std::vector<std::vector<int>> PhotoRegistration::groupsOf(const std::vector<cv::detail::MatchesInfo> &pairwise,
                                                          int photos, double confidenceThreshold)
{
    CV_Assert(pairwise.size() == size_t(photos) * size_t(photos));
    // The sets merged in the order cv::detail::leaveBiggestComponent merges them, so that the
    // same photo stands for each group; of the largest groups the stitcher keeps the one whose
    // representative comes first.
    cv::detail::DisjointSets sets(photos);
    const float threshold = float(confidenceThreshold);
    for (int i = 0; i < photos; ++i) {
        for (int j = 0; j < photos; ++j) {
            if (pairwise[size_t(i * photos + j)].confidence < threshold)
                continue;
            const int first = sets.findSetByElem(i);
            const int second = sets.findSetByElem(j);
            if (first != second)
                sets.mergeSets(first, second);
        }
    }
    std::map<int, std::vector<int>> byRepresentative;
    for (int i = 0; i < photos; ++i)
        byRepresentative[sets.findSetByElem(i)].push_back(i);
    std::vector<std::vector<int>> groups;
    for (auto &entry : byRepresentative)
        groups.push_back(std::move(entry.second));
    std::stable_sort(groups.begin(), groups.end(),
                     [](const std::vector<int> &a, const std::vector<int> &b) { return a.size() > b.size(); });
    return groups;
}

void PhotoRegistration::match(Matching &matching, const cv::Mat &pairs) const
{
    const cv::Ptr<cv::detail::FeaturesMatcher> matcher = stitcher->featuresMatcher();
    if (const cv::Ptr<SeededMatcher> seeded = matcher.dynamicCast<SeededMatcher>()) {
        seeded->matchSet(matching.features, pairs, matching.pairwise);
        return;
    }
    (*matcher)(matching.features, matching.pairwise, pairs.getUMat(cv::ACCESS_READ));
    matcher->collectGarbage();
}

PhotoRegistration::Group PhotoRegistration::registerGroup(const std::vector<int> &photos, const Matching &matching,
                                                          int draw) const
{
    Group group;
    group.photos = photos;

    // The group's features and pairs, numbered within the group as the stitcher numbers the
    // photos it keeps.
    const size_t count = matching.features.size();
    std::vector<cv::detail::ImageFeatures> features;
    std::vector<cv::detail::MatchesInfo> pairwise;
    for (size_t i = 0; i < photos.size(); ++i) {
        features.push_back(matching.features[size_t(photos[i])]);
        for (size_t j = 0; j < photos.size(); ++j) {
            pairwise.push_back(matching.pairwise[size_t(photos[i]) * count + size_t(photos[j])]);
            pairwise.back().src_img_idx = int(i);
            pairwise.back().dst_img_idx = int(j);
        }
    }

    // The stitcher's camera estimation (cv::Stitcher::estimateCameraParams), step for step.
    std::vector<cv::detail::CameraParams> cameras;
    if (!(*stitcher->estimator())(features, pairwise, cameras)) {
        group.status = cv::Stitcher::ERR_HOMOGRAPHY_EST_FAIL;
        return group;
    }
    for (cv::detail::CameraParams &camera : cameras) {
        cv::Mat R;
        camera.R.convertTo(R, CV_32F);
        camera.R = R;
    }
    const cv::Ptr<cv::detail::BundleAdjusterBase> adjuster = stitcher->bundleAdjuster();
    adjuster->setConfThresh(stitcher->panoConfidenceThresh());
    if (!(*adjuster)(features, pairwise, cameras)) {
        group.status = cv::Stitcher::ERR_CAMERA_PARAMS_ADJUST_FAIL;
        return group;
    }
    if (stitcher->waveCorrection()) {
        std::vector<cv::Mat> rotations;
        for (const cv::detail::CameraParams &camera : cameras)
            rotations.push_back(camera.R.clone());
        cv::detail::waveCorrect(rotations, stitcher->waveCorrectKind());
        for (size_t i = 0; i < cameras.size(); ++i)
            cameras[i].R = rotations[i];
    }

    group.cameras = std::move(cameras);
    group.status = cv::Stitcher::OK;
    group.draw = draw;
    return group;
}

PhotoRegistration::Result PhotoRegistration::run(const std::vector<cv::Mat> &photos, double workScale,
                                                 const Options &options, const std::vector<cv::Mat> &masks)
{
    Result result;
    result.workScale = workScale;
    const int count = int(photos.size());
    if (count < 2) {
        result.drawsTried = 1;
        for (int i = 0; i < count; ++i)
            result.unjoined.push_back(i);
        return result;
    }

    Matching matching;
    cv::detail::computeImageFeatures(stitcher->featuresFinder(), photos, matching.features, masks);
    for (int i = 0; i < count; ++i)
        matching.features[size_t(i)].img_idx = i;

    // Every draw but the first only matches and adjusts again: the features stay.
    const cv::Ptr<SeededMatcher> seeded = stitcher->featuresMatcher().dynamicCast<SeededMatcher>();
    const int draws = seeded ? StitcherConfig::registrationDraws : 1;
    Group best;
    int bestJoined = 0;
    int draw = 0;
    for (;; ++draw) {
        if (seeded)
            seeded->setDraw(draw);
        match(matching, cv::Mat());
        const std::vector<std::vector<int>> groups =
            groupsOf(matching.pairwise, count, stitcher->panoConfidenceThresh());
        Group group;
        if (groups.front().size() >= 2)
            group = registerGroup(groups.front(), matching, draw);
        const int joined = group.status == cv::Stitcher::OK ? int(group.photos.size()) : 0;
        if (joined > bestJoined) {
            best = group;
            bestJoined = joined;
        } else if (bestJoined == 0) {
            best = group; // the last failure, while nothing joined
        }
        if (joined == count || draw + 1 >= draws)
            break;
        if (options.anotherDraw)
            options.anotherDraw(DrawAttempt{draw, group.status, joined, count});
    }
    if (seeded)
        seeded->collectGarbage();

    best.drawsTried = draw + 1;
    result.drawsTried = draw + 1;
    result.status = best.status;
    std::vector<bool> grouped(size_t(count), false);
    if (!best.photos.empty()) {
        for (const int photo : best.photos)
            grouped[size_t(photo)] = true;
        result.groups.push_back(std::move(best));
    }
    for (int i = 0; i < count; ++i) {
        if (!grouped[size_t(i)])
            result.unjoined.push_back(i);
    }
    return result;
}

} // namespace Engine
