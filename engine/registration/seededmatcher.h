#pragma once

#include <opencv2/stitching/detail/matchers.hpp>

#include <cstdint>
#include <memory>

namespace Engine {

class FeatureCache;
class JobProgress;

// The best-of-two-nearest matcher, repeatable, with a choice of random draw, and using the
// whole machine.
//
// Matching float descriptors searches randomized k-d trees. The library builds two trees per
// pair from the calling thread's generator and matches the pairs on whatever threads are free,
// so the same photographs can match a little differently from one stitch to the next, and a
// photo's trees are built once for every other photo. Here each photo's descriptors get one
// search index per draw, built from a generator seeded by the photo's position and the draw,
// and shared by all the pairs the photo is in: the matches, and with them the panorama, depend
// on the images and the draw alone.
//
// When the photos are the ones the given features finder described last (the stitcher's own
// run), the first pair asked for has all pairs matched in one pass over the library's threads:
// the indexes side by side, then every search cut into equal slices of queries, then each
// pair's homography. Everything after the nearest-neighbour search (the ratio test, both
// directions, the homography and the confidence) is the library's own.
//
// For photos of a flat subject (setAffine) each pair's map is the library's affine one
// (AffineBestOf2NearestMatcher's step) instead of the homography: the full affine, whose inliers
// hold those of the partial one, so that the adjustment can fit either.
class SeededMatcher : public cv::detail::BestOf2NearestMatcher
{
public:
    SeededMatcher(float matchConfidence, int numMatchesThreshold1, int numMatchesThreshold2,
                  cv::Ptr<const FeatureCache> finder = cv::Ptr<const FeatureCache>());

    // Whether each pair's map is the full affine one rather than a homography.
    void setAffine(bool affine);

    // Draw 0 is the first; another draw gives every photo's trees another seed.
    void setDraw(int draw);
    int draw() const;

    // The generator state photo number photo (its position among the stitched images) builds
    // its trees from in the given draw.
    static uint64_t treeSeed(int photo, int draw);

    // The stitcher's matching step with a matching mask, on a whole set: photos[i] is the
    // photo at position i (its img_idx), mask (CV_8U, n x n; every pair where empty) marks the
    // pairs to match above its diagonal, and pairwise gets what cv::detail::FeaturesMatcher
    // gives (n x n entries, each pair and its dual). The draw's matches are kept until the draw
    // changes or the garbage is collected: asked again with more pairs, only the new ones are
    // matched, all in one pass.
    void matchSet(const std::vector<cv::detail::ImageFeatures> &photos, const cv::Mat &mask,
                  std::vector<cv::detail::MatchesInfo> &pairwise);

    void collectGarbage() override;

    // Where matching tells of the pairs it matched (the matching stage), checked in every slice
    // of every search: a stop throws JobCancelled. None when null.
    void setProgress(JobProgress *progress) { progress_ = progress; }

protected:
    void match(const cv::detail::ImageFeatures &features1, const cv::detail::ImageFeatures &features2,
               cv::detail::MatchesInfo &matchesInfo) override;

private:
    struct State;
    class NearestTwoMatcher;
    class AffineStep;

    // Matches the pairs of photos (by position; photos holds at least those), in three passes
    // over the library's threads: indexPhotos(), searchNearest(), matchEach().
    void matchPairs(const std::vector<const cv::detail::ImageFeatures *> &photos,
                    const std::vector<std::pair<int, int>> &pairs);
    // Builds the search index of each photo in the pairs that has none in this draw.
    void indexPhotos(const std::vector<const cv::detail::ImageFeatures *> &photos,
                     const std::vector<std::pair<int, int>> &pairs);
    // Finds the two nearest neighbours of every descriptor of each pair's photos in the other's
    // index, both ways.
    void searchNearest(const std::vector<std::pair<int, int>> &pairs);
    // Each pair's matches and homography from those neighbours, which it then lets go.
    void matchEach(const std::vector<const cv::detail::ImageFeatures *> &photos,
                   const std::vector<std::pair<int, int>> &pairs);

    cv::Ptr<const FeatureCache> finder; // whose photos are matched all together
    std::shared_ptr<State> state; // shared with the library's matching step (impl_)
    cv::Ptr<AffineStep> affine;   // each pair's affine map, where set
    JobProgress *progress_ = nullptr;
};

} // namespace Engine
