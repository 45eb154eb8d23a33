#pragma once

#include <opencv2/stitching.hpp>

#include <vector>

namespace Engine {

// The cameras of a group of photos that join one another, as the stitcher's stages estimate
// and adjust them (cv::Stitcher::estimateCameraParams, step for step), with two additions:
// - photos whose focal lengths are known (from their EXIF) start from them, and the photos of
//   one lens share one focal length in the adjustment (CameraAdjuster::setLenses); a set of up
//   to StitcherConfig::allPairsUpTo photos does so only where registration from the overlaps
//   alone fails or leaves photos out;
// - after the sparse robust adjustment, a pair whose matches the cameras cannot reconcile (their
//   median ray error far above the group's) is dropped and the group adjusted again; a photo
//   left without any pair to the rest is left out of the group rather than failing it; cameras
//   that explain none of the matches fail the group. Cameras whose pairs are all reconciled are
//   polished by one more adjustment under a loss close to least squares
//   (SparseRayAdjuster::polishScale), so that they leave as little error as the library's.
class GroupCameras
{
public:
    // What the camera of each photo of the set is known by: the focal length in pixels at the
    // work scale (0 unknown) and the lens (-1 unknown): photos of one lens share a focal length.
    struct Known
    {
        std::vector<double> focalLengths;
        std::vector<int> lenses;
    };

    struct Result
    {
        std::vector<int> photos; // those joined: the group, or the largest part of it left
        // One per photo of photos, R in CV_32F, wave-corrected where the stitcher is set so.
        std::vector<cv::detail::CameraParams> cameras;
        int status = cv::Stitcher::ERR_NEED_MORE_IMGS; // cv::Stitcher::Status
        int droppedPairs = 0;
    };

    // A pair whose median ray error is above this many times the group's median, and above
    // leastUnreconciled pixels, is not reconciled by the cameras.
    static constexpr double unreconciledFactor = 4;
    static constexpr double leastUnreconciled = 3;
    // Cameras that leave the matches of the pairs kept with a median ray error above this many
    // pixels explain none of them: the adjustment failed (sound groups leave 0.5 to 1.5).
    static constexpr double mostMedianError = 8;

    // The cameras of photos (positions in the whole set, ascending) from the set's features
    // (img_idx their positions) and pairwise matches (photos x photos of the whole set).
    static Result of(cv::Stitcher &stitcher, const std::vector<int> &photos,
                     const std::vector<cv::detail::ImageFeatures> &features,
                     const std::vector<cv::detail::MatchesInfo> &pairwise, const Known &known);

private:
    // The cameras from what is known, the unreconciled pairs dropped.
    static Result adjusted(cv::Stitcher &stitcher, const std::vector<int> &photos,
                           const std::vector<cv::detail::ImageFeatures> &features,
                           const std::vector<cv::detail::MatchesInfo> &pairwise, const Known &known);
};

} // namespace Engine
