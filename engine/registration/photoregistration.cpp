#include "engine/registration/photoregistration.h"

#include "engine/job/jobprogress.h"
#include "engine/registration/cameraadjuster.h"
#include "engine/registration/candidatepairs.h"
#include "engine/registration/flatadjuster.h"
#include "engine/registration/featurecache.h"
#include "engine/registration/groupcameras.h"
#include "engine/registration/seededmatcher.h"
#include "engine/stitcher/stitchersettings.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <utility>

namespace Engine {

// One draw's matching of the whole set.
struct PhotoRegistration::Matching
{
    std::vector<cv::detail::ImageFeatures> features; // of every photo, img_idx its position
    std::vector<cv::detail::MatchesInfo> pairwise;   // photos x photos
    cv::Mat pairs;                                   // CV_8U, photos x photos: those to match
    std::vector<bool> everyPair;                     // of each photo: all its pairs are to match
    // Every pair within a group is matched: what a set small enough to have all its pairs
    // matched gives each group, at the cost of the pairs within the groups and the candidates.
    bool wholeGroups = false;
    GroupCameras::Known known; // the photos' focal lengths at the work scale, and their lenses

    // Marks every pair of the given photos to be matched; false where all already were.
    bool widen(const std::vector<int> &photos)
    {
        bool widened = false;
        for (const int photo : photos) {
            if (everyPair[size_t(photo)])
                continue;
            everyPair[size_t(photo)] = true;
            pairs.row(photo).setTo(1);
            pairs.col(photo).setTo(1);
            widened = true;
        }
        return widened;
    }

    // Marks every pair within the given photos to be matched; false where all already were.
    bool widenWithin(const std::vector<int> &photos)
    {
        bool widened = false;
        for (const int i : photos) {
            for (const int j : photos) {
                if (i != j && !pairs.at<uchar>(i, j)) {
                    pairs.at<uchar>(i, j) = 1;
                    widened = true;
                }
            }
        }
        return widened;
    }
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

namespace {

// The groups of photos 0 to count - 1 joined by pairs whose confidence(i, j) is at least the
// threshold, merged in the order cv::detail::leaveBiggestComponent merges them, so that the
// same photo stands for each group; of the largest groups the stitcher keeps the one whose
// representative comes first.
template<typename Confidence>
std::vector<std::vector<int>> connectedGroups(int count, double confidenceThreshold, const Confidence &confidence)
{
    cv::detail::DisjointSets sets(count);
    const float threshold = float(confidenceThreshold);
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
            if (confidence(i, j) < threshold)
                continue;
            const int first = sets.findSetByElem(i);
            const int second = sets.findSetByElem(j);
            if (first != second)
                sets.mergeSets(first, second);
        }
    }
    std::map<int, std::vector<int>> byRepresentative;
    for (int i = 0; i < count; ++i)
        byRepresentative[sets.findSetByElem(i)].push_back(i);
    std::vector<std::vector<int>> groups;
    for (auto &entry : byRepresentative)
        groups.push_back(std::move(entry.second));
    std::stable_sort(groups.begin(), groups.end(),
                     [](const std::vector<int> &a, const std::vector<int> &b) { return a.size() > b.size(); });
    return groups;
}

} // namespace

std::vector<std::vector<int>> PhotoRegistration::groupsOf(const std::vector<cv::detail::MatchesInfo> &pairwise,
                                                          int photos, double confidenceThreshold)
{
    CV_Assert(pairwise.size() == size_t(photos) * size_t(photos));
    return connectedGroups(photos, confidenceThreshold,
                           [&](int i, int j) { return pairwise[size_t(i * photos + j)].confidence; });
}

std::vector<std::vector<int>> PhotoRegistration::groupsAmong(const std::vector<int> &photos,
                                                             const Matching &matching) const
{
    const size_t count = matching.features.size();
    std::vector<std::vector<int>> groups =
        connectedGroups(int(photos.size()), stitcher->panoConfidenceThresh(), [&](int i, int j) {
            return matching.pairwise[size_t(photos[size_t(i)]) * count + size_t(photos[size_t(j)])].confidence;
        });
    for (std::vector<int> &group : groups) {
        for (int &member : group)
            member = photos[size_t(member)];
    }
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

std::vector<std::vector<int>> PhotoRegistration::matchWidening(Matching &matching, bool largestOnly) const
{
    for (;;) {
        match(matching, matching.pairs);
        std::vector<std::vector<int>> groups =
            groupsOf(matching.pairwise, int(matching.features.size()), stitcher->panoConfidenceThresh());
        std::vector<int> concerned;
        bool widened = false;
        for (size_t g = 0; g < groups.size(); ++g) {
            if (groups[g].size() < 2 || (largestOnly && g > 0))
                concerned.insert(concerned.end(), groups[g].begin(), groups[g].end());
            else if (matching.wholeGroups)
                widened = matching.widenWithin(groups[g]) || widened;
        }
        widened = matching.widen(concerned) || widened;
        if (!widened)
            return groups;
    }
}

void PhotoRegistration::setStagesProgress(JobProgress *progress) const
{
    if (const cv::Ptr<FeatureCache> features = stitcher->featuresFinder().dynamicCast<FeatureCache>())
        features->setProgress(progress);
    if (const cv::Ptr<SeededMatcher> seeded = stitcher->featuresMatcher().dynamicCast<SeededMatcher>())
        seeded->setProgress(progress);
    if (const cv::Ptr<CameraAdjuster> adjuster = stitcher->bundleAdjuster().dynamicCast<CameraAdjuster>())
        adjuster->setProgress(progress);
    if (const cv::Ptr<FlatAdjuster> adjuster = stitcher->bundleAdjuster().dynamicCast<FlatAdjuster>())
        adjuster->setProgress(progress);
}

PhotoRegistration::Group PhotoRegistration::registerGroup(const std::vector<int> &photos, const Matching &matching,
                                                          int draw) const
{
    if (progress_)
        progress_->begin(JobStage::AdjustingCameras);
    const GroupCameras::Result cameras =
        GroupCameras::of(*stitcher, photos, matching.features, matching.pairwise, matching.known);
    Group group;
    group.photos = cameras.status == cv::Stitcher::OK ? cameras.photos : photos;
    group.status = cameras.status;
    if (cameras.status == cv::Stitcher::OK) {
        group.cameras = cameras.cameras;
        group.draw = draw;
    }
    if (progress_)
        progress_->advance();
    return group;
}

void PhotoRegistration::registerLargest(Matching &matching, const Options &options, Result &result) const
{
    const int count = int(matching.features.size());
    const cv::Ptr<SeededMatcher> seeded = stitcher->featuresMatcher().dynamicCast<SeededMatcher>();
    const int draws = seeded ? StitcherConfig::registrationDraws : 1;
    Group best;
    int bestJoined = 0;
    std::vector<int> previous; // the photos the draw before joined
    int draw = 0;
    for (;; ++draw) {
        if (seeded)
            seeded->setDraw(draw);
        // A group that fails has all its pairs matched before the draw gives up.
        Group group;
        for (;;) {
            const std::vector<int> largest = matchWidening(matching, true).front();
            if (largest.size() < 2)
                break;
            group = registerGroup(largest, matching, draw);
            if (group.status == cv::Stitcher::OK || !matching.widen(largest))
                break;
        }
        const int joined = group.status == cv::Stitcher::OK ? int(group.photos.size()) : 0;
        if (joined > bestJoined) {
            best = group;
            bestJoined = joined;
        } else if (bestJoined == 0) {
            best = group; // the last failure, while nothing joined
        }
        // Another draw is tried while one may join more: not after every photo joined, nor
        // after a draw that left out the very photos the draw before left out.
        const bool same = joined > 0 && group.photos == previous;
        if (joined == count || draw + 1 >= draws || same)
            break;
        if (joined > 0)
            previous = group.photos;
        if (options.anotherDraw)
            options.anotherDraw(DrawAttempt{draw, group.status, joined, count});
    }
    best.drawsTried = draw + 1;
    result.drawsTried = draw + 1;
    if (!best.photos.empty())
        result.groups.push_back(std::move(best));
}

// The draws of one group of the first draw, registered from its matches.
struct PhotoRegistration::Attempts
{
    std::vector<int> photos; // the group as the first draw joins it
    Group best;
    int bestJoined = 0;
    DrawAttempt last;            // the latest draw's outcome
    std::vector<int> lastJoined; // the photos the latest draw joined
    bool settled = false;        // two draws in a row joined the same photos
};

void PhotoRegistration::registerEvery(Matching &matching, const Options &options, Result &result) const
{
    const cv::Ptr<SeededMatcher> seeded = stitcher->featuresMatcher().dynamicCast<SeededMatcher>();
    const int draws = seeded ? StitcherConfig::registrationDraws : 1;
    if (seeded)
        seeded->setDraw(0);
    std::vector<Attempts> attempts = firstDraw(matching);
    // The groups that failed, or later lost photos, again from the next draw's matches of
    // their own photos: all such groups matched in one pass.
    for (int draw = 1; draw < draws; ++draw) {
        std::vector<Attempts *> pending;
        for (Attempts &a : attempts) {
            if (a.bestJoined < int(a.photos.size()) && !a.settled)
                pending.push_back(&a);
        }
        if (pending.empty())
            break;
        drawAgain(matching, options, draw, pending);
    }
    collectGroups(matching, attempts, result);
}

std::vector<PhotoRegistration::Attempts> PhotoRegistration::firstDraw(Matching &matching) const
{
    // Groups that fail have all their pairs matched, and every group is registered again,
    // before the draw gives up on them.
    std::vector<Attempts> attempts;
    for (;;) {
        attempts.clear();
        std::vector<int> failed;
        for (const std::vector<int> &photos : matchWidening(matching, false)) {
            if (photos.size() < 2)
                break;
            Attempts a;
            a.photos = photos;
            a.best = registerGroup(photos, matching, 0);
            a.best.drawsTried = 1;
            a.best.drawStatuses = {a.best.status};
            a.bestJoined = a.best.status == cv::Stitcher::OK ? int(a.best.photos.size()) : 0;
            a.last = DrawAttempt{0, a.best.status, a.bestJoined, int(photos.size())};
            if (a.bestJoined > 0)
                a.lastJoined = a.best.photos;
            if (a.bestJoined == 0)
                failed.insert(failed.end(), photos.begin(), photos.end());
            attempts.push_back(std::move(a));
        }
        // Whole groups have nothing more of their own to match.
        if (matching.wholeGroups || !matching.widen(failed))
            return attempts;
    }
}

void PhotoRegistration::drawAgain(Matching &matching, const Options &options, int draw,
                                  const std::vector<Attempts *> &pending) const
{
    const int count = int(matching.features.size());
    cv::Mat pairs = cv::Mat::zeros(count, count, CV_8U);
    for (Attempts *a : pending) {
        if (options.anotherDraw)
            options.anotherDraw(a->last);
        for (const int i : a->photos) {
            for (const int j : a->photos)
                pairs.at<uchar>(i, j) = matching.pairs.at<uchar>(i, j);
        }
    }
    stitcher->featuresMatcher().dynamicCast<SeededMatcher>()->setDraw(draw);
    match(matching, pairs);
    for (Attempts *a : pending) {
        const std::vector<int> largest = groupsAmong(a->photos, matching).front();
        Group group;
        if (largest.size() >= 2)
            group = registerGroup(largest, matching, draw);
        const int joined = group.status == cv::Stitcher::OK ? int(group.photos.size()) : 0;
        a->last = DrawAttempt{draw, group.status, joined, int(a->photos.size())};
        a->settled = joined > 0 && group.photos == a->lastJoined;
        if (joined > 0)
            a->lastJoined = group.photos;
        if (joined > a->bestJoined) {
            group.drawStatuses = a->best.drawStatuses;
            a->best = group;
            a->bestJoined = joined;
        } else if (a->bestJoined == 0) {
            a->best.status = group.status; // the last failure, while nothing joined
        }
        a->best.drawsTried = draw + 1;
        a->best.drawStatuses.push_back(group.status);
    }
}

void PhotoRegistration::collectGroups(const Matching &matching, std::vector<Attempts> &attempts,
                                      Result &result) const
{
    const cv::Ptr<SeededMatcher> seeded = stitcher->featuresMatcher().dynamicCast<SeededMatcher>();
    result.drawsTried = 1;
    for (Attempts &a : attempts) {
        if (a.bestJoined == 0)
            a.best.photos = a.photos;
        result.drawsTried = std::max(result.drawsTried, a.best.drawsTried);
        // The photos a group's registration left out may join one another: a panorama of
        // their own (the pairs that joined them to the rest were dropped).
        std::vector<int> left;
        std::set_difference(a.photos.begin(), a.photos.end(), a.best.photos.begin(), a.best.photos.end(),
                            std::back_inserter(left));
        if (a.bestJoined > 0 && left.size() >= 2) {
            for (const std::vector<int> &part : groupsAmong(left, matching)) {
                if (part.size() < 2)
                    break;
                Group group = registerGroup(part, matching, seeded ? seeded->draw() : 0);
                group.drawsTried = 1;
                group.drawStatuses = {group.status};
                result.groups.push_back(std::move(group));
            }
        }
        result.groups.push_back(std::move(a.best));
    }
    std::stable_sort(result.groups.begin(), result.groups.end(),
                     [](const Group &a, const Group &b) { return a.photos.size() > b.photos.size(); });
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

    // Every draw only matches and registers again: the features stay.
    Matching matching;
    for (const double focal : options.focalLengths)
        matching.known.focalLengths.push_back(focal * workScale);
    matching.known.lenses = options.lenses;
    // The stages tell the progress while they run, and forget it once registration is over.
    progress_ = options.progress;
    setStagesProgress(progress_);
    struct Forget
    {
        const PhotoRegistration &registration;
        ~Forget() { registration.setStagesProgress(nullptr); }
    } forget{*this};
    if (progress_)
        progress_->begin(JobStage::FindingFeatures, count);
    cv::detail::computeImageFeatures(stitcher->featuresFinder(), photos, matching.features, masks);
    checkCancelled(progress_);
    for (int i = 0; i < count; ++i)
        matching.features[size_t(i)].img_idx = i;
    choosePairs(matching, options, result);
    if (options.scope == Scope::EveryGroup)
        registerEvery(matching, options, result);
    else
        registerLargest(matching, options, result);
    if (const cv::Ptr<SeededMatcher> seeded = stitcher->featuresMatcher().dynamicCast<SeededMatcher>())
        seeded->collectGarbage();
    result.matchedPairs = (cv::countNonZero(matching.pairs) - cv::countNonZero(matching.pairs.diag())) / 2;
    summarise(count, result);
    return result;
}

void PhotoRegistration::choosePairs(Matching &matching, const Options &options, Result &result) const
{
    // A small set has every pair matched; every group of it needs only its own pairs, with
    // those of the photos that join none, and the candidates for the pairs between groups.
    const int count = int(matching.features.size());
    const bool small = count <= StitcherConfig::allPairsUpTo;
    if (options.allPairs || (small && options.scope == Scope::LargestGroup)) {
        matching.pairs = cv::Mat::ones(count, count, CV_8U);
        matching.everyPair.assign(size_t(count), true);
        return;
    }
    matching.pairs = CandidatePairs::of(matching.features);
    if (options.adjustCandidates)
        options.adjustCandidates(matching.pairs);
    matching.everyPair.assign(size_t(count), false);
    matching.wholeGroups = small;
    result.candidatePairs = cv::countNonZero(matching.pairs) / 2;
}

void PhotoRegistration::summarise(int count, Result &result)
{
    std::vector<bool> grouped(size_t(count), false);
    for (const Group &group : result.groups) {
        for (const int photo : group.photos)
            grouped[size_t(photo)] = true;
        if (group.status == cv::Stitcher::OK)
            result.status = cv::Stitcher::OK;
    }
    if (result.status != cv::Stitcher::OK && !result.groups.empty())
        result.status = result.groups.front().status;
    for (int i = 0; i < count; ++i) {
        if (!grouped[size_t(i)])
            result.unjoined.push_back(i);
    }
}

} // namespace Engine
