#include "engine/registration/groupcameras.h"

#include "engine/registration/cameraadjuster.h"
#include "engine/registration/flatadjuster.h"
#include "engine/registration/flaterrors.h"
#include "engine/registration/flatplacement.h"
#include "engine/registration/photoregistration.h"
#include "engine/registration/rayerrors.h"
#include "engine/stitcher/stitchersettings.h"

#include <opencv2/stitching/detail/autocalib.hpp>

#include <algorithm>
#include <set>
#include <utility>

namespace Engine {

namespace {

using Pairs = std::set<std::pair<int, int>>; // of photos of the set, first < second

// The group's features and pairs, numbered within the group as the stitcher numbers the photos
// it keeps, without the pairs dropped.
struct Local
{
    std::vector<cv::detail::ImageFeatures> features;
    std::vector<cv::detail::MatchesInfo> pairwise;
};

Local localOf(const std::vector<int> &photos, const std::vector<cv::detail::ImageFeatures> &features,
              const std::vector<cv::detail::MatchesInfo> &pairwise, const Pairs &dropped)
{
    Local local;
    const size_t count = features.size();
    for (size_t i = 0; i < photos.size(); ++i) {
        local.features.push_back(features[size_t(photos[i])]);
        for (size_t j = 0; j < photos.size(); ++j) {
            local.pairwise.push_back(pairwise[size_t(photos[i]) * count + size_t(photos[j])]);
            cv::detail::MatchesInfo &info = local.pairwise.back();
            info.src_img_idx = int(i);
            info.dst_img_idx = int(j);
            if (dropped.count(std::minmax(photos[i], photos[j])))
                info.confidence = 0;
        }
    }
    return local;
}

double knownFocal(const GroupCameras::Known &known, int photo)
{
    return size_t(photo) < known.focalLengths.size() ? known.focalLengths[size_t(photo)] : 0;
}

// The cameras the adjustment starts from: the stitcher's estimate from the homographies, with
// the focal lengths that are known put in before the rotations are worked out.
bool initialCameras(cv::Stitcher &stitcher, const Local &local, const std::vector<int> &photos,
                    const GroupCameras::Known &known, std::vector<cv::detail::CameraParams> &cameras)
{
    const bool anyKnown =
        std::any_of(photos.begin(), photos.end(), [&](int photo) { return knownFocal(known, photo) > 0; });
    if (!anyKnown) {
        if (!(*stitcher.estimator())(local.features, local.pairwise, cameras))
            return false;
    } else {
        std::vector<double> estimated;
        cv::detail::estimateFocal(local.features, local.pairwise, estimated);
        cameras.assign(photos.size(), cv::detail::CameraParams());
        for (size_t i = 0; i < photos.size(); ++i) {
            const double focal = knownFocal(known, photos[i]);
            cameras[i].focal = focal > 0 ? focal : estimated[i];
            cameras[i].ppx = local.features[i].img_size.width * 0.5;
            cameras[i].ppy = local.features[i].img_size.height * 0.5;
        }
        cv::detail::HomographyBasedEstimator fromFocalLengths(true);
        if (!fromFocalLengths(local.features, local.pairwise, cameras))
            return false;
    }
    for (cv::detail::CameraParams &camera : cameras) {
        cv::Mat R;
        camera.R.convertTo(R, CV_32F);
        camera.R = R;
    }
    return true;
}

// The pairs (of photos of the set) whose matches the cameras leave far from reconciled; sound
// says whether the cameras explain the matches at all.
Pairs unreconciled(const PairErrors &errors, const std::vector<int> &photos, bool &sound)
{
    sound = errors.median() <= GroupCameras::mostMedianError;
    const double limit = std::max(GroupCameras::leastUnreconciled, GroupCameras::unreconciledFactor * errors.median());
    // The worst pair first, with those nearly as bad: wrong pairs pull the cameras, and with
    // them the errors of sound pairs, until they are gone.
    double worst = 0;
    for (const RayErrors::Pair &pair : errors.pairs)
        worst = std::max(worst, pair.median());
    Pairs pairs;
    for (const RayErrors::Pair &pair : errors.pairs) {
        if (pair.median() > limit && pair.median() >= worst / 2)
            pairs.insert(std::minmax(photos[size_t(pair.first)], photos[size_t(pair.second)]));
    }
    return pairs;
}

// The largest part of photos that the pairs left join.
std::vector<int> largestPart(const std::vector<int> &photos, const std::vector<cv::detail::ImageFeatures> &features,
                             const std::vector<cv::detail::MatchesInfo> &pairwise, const Pairs &dropped,
                             double threshold)
{
    const Local local = localOf(photos, features, pairwise, dropped);
    std::vector<int> part = PhotoRegistration::groupsOf(local.pairwise, int(photos.size()), threshold).front();
    for (int &member : part)
        member = photos[size_t(member)];
    return part;
}

// The robust adjustment's cameras, their pairs all reconciled, adjusted once more under the
// polishing loss; kept as they are where that fails.
template<class Adjuster>
void polished(Adjuster &adjuster, const Local &local, std::vector<cv::detail::CameraParams> &cameras)
{
    std::vector<cv::detail::CameraParams> again = cameras;
    adjuster.setPolishing(true);
    const bool ok = adjuster(local.features, local.pairwise, again);
    adjuster.setPolishing(false);
    if (ok)
        cameras = std::move(again);
}

void waveCorrected(const cv::Stitcher &stitcher, std::vector<cv::detail::CameraParams> &cameras)
{
    if (!stitcher.waveCorrection())
        return;
    std::vector<cv::Mat> rotations;
    for (const cv::detail::CameraParams &camera : cameras)
        rotations.push_back(camera.R.clone());
    cv::detail::waveCorrect(rotations, stitcher.waveCorrectKind());
    for (size_t i = 0; i < cameras.size(); ++i)
        cameras[i].R = rotations[i];
}

} // namespace

GroupCameras::Result GroupCameras::of(cv::Stitcher &stitcher, const std::vector<int> &photos,
                                      const std::vector<cv::detail::ImageFeatures> &features,
                                      const std::vector<cv::detail::MatchesInfo> &pairwise, const Known &known)
{
    // A small set is registered as it always was, from the overlaps alone; what the camera
    // knows takes over where that fails or leaves photos out. Its shared focal length fits a
    // small set no better than a focal length of each photo's own (a close-up's focus changes
    // it, a photo cropped since keeps its EXIF), and the small sets keep their cameras.
    // Placements of a flat subject know nothing of focal lengths.
    if (stitcher.bundleAdjuster().dynamicCast<FlatAdjuster>())
        return adjusted(stitcher, photos, features, pairwise, Known());
    const bool anyKnown =
        std::any_of(photos.begin(), photos.end(), [&](int photo) { return knownFocal(known, photo) > 0; });
    if (!anyKnown || int(photos.size()) > StitcherConfig::allPairsUpTo)
        return adjusted(stitcher, photos, features, pairwise, known);
    Result overlaps = adjusted(stitcher, photos, features, pairwise, Known());
    if (overlaps.status == cv::Stitcher::OK && overlaps.photos.size() == photos.size())
        return overlaps;
    Result fromCamera = adjusted(stitcher, photos, features, pairwise, known);
    const bool better = fromCamera.status == cv::Stitcher::OK
                        && (overlaps.status != cv::Stitcher::OK || fromCamera.photos.size() > overlaps.photos.size());
    return better ? fromCamera : overlaps;
}

GroupCameras::Result GroupCameras::adjusted(cv::Stitcher &stitcher, const std::vector<int> &photos,
                                            const std::vector<cv::detail::ImageFeatures> &features,
                                            const std::vector<cv::detail::MatchesInfo> &pairwise, const Known &known)
{
    Result result;
    result.photos = photos;
    const double threshold = stitcher.panoConfidenceThresh();
    const cv::Ptr<cv::detail::BundleAdjusterBase> adjuster = stitcher.bundleAdjuster();
    const cv::Ptr<CameraAdjuster> chooser = adjuster.dynamicCast<CameraAdjuster>();
    const cv::Ptr<FlatAdjuster> flat = adjuster.dynamicCast<FlatAdjuster>();
    if (chooser)
        chooser->setLenses(known.lenses);
    Pairs dropped;
    for (;;) {
        const Local local = localOf(result.photos, features, pairwise, dropped);
        std::vector<cv::detail::CameraParams> cameras;
        if (!initialCameras(stitcher, local, result.photos, known, cameras)) {
            result.status = cv::Stitcher::ERR_HOMOGRAPHY_EST_FAIL;
            return result;
        }
        adjuster->setConfThresh(threshold);
        if (!(*adjuster)(local.features, local.pairwise, cameras)) {
            result.status = cv::Stitcher::ERR_CAMERA_PARAMS_ADJUST_FAIL;
            return result;
        }
        // The library's ray adjustment is kept as it always was; the robust one, and every
        // adjustment of placements, is checked.
        const bool sparse = chooser && chooser->lastWasSparse();
        bool sound = true;
        const Pairs bad =
            flat ? unreconciled(FlatErrors::of(local.features, local.pairwise, cameras, threshold), result.photos, sound)
            : sparse ? unreconciled(RayErrors::of(local.features, local.pairwise, cameras, threshold), result.photos, sound)
                     : Pairs();
        if (bad.empty() && !sound) {
            result.status = cv::Stitcher::ERR_CAMERA_PARAMS_ADJUST_FAIL;
            return result;
        }
        if (bad.empty()) {
            if (sparse)
                polished(*chooser, local, cameras);
            else if (flat)
                polished(*flat, local, cameras);
            if (flat)
                FlatPlacement::level(cameras);
            waveCorrected(stitcher, cameras);
            result.cameras = std::move(cameras);
            result.status = cv::Stitcher::OK;
            return result;
        }
        dropped.insert(bad.begin(), bad.end());
        result.droppedPairs += int(bad.size());
        result.photos = largestPart(result.photos, features, pairwise, dropped, threshold);
        if (result.photos.size() < 2) {
            result.status = cv::Stitcher::ERR_NEED_MORE_IMGS;
            return result;
        }
    }
}

} // namespace Engine
