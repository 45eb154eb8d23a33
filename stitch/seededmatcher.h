#pragma once

#include <opencv2/stitching/detail/matchers.hpp>

#include <cstdint>

// The best-of-two-nearest matcher, repeatable and with a choice of random draw.
//
// Matching float descriptors searches randomized k-d trees, and the pairs are matched in
// parallel on whatever threads are free; the library draws the trees from the calling
// thread's generator, so the same photographs could match a little differently from one
// stitch to the next. Here each photo's descriptors get one search index, built once and
// shared by all the pairs the photo is in, from a generator seeded by the photo's position
// and the draw: the matches, and with them the panorama, depend on the images and the draw
// alone. Everything after the nearest-neighbour search (the ratio test, both directions, the
// homography and the confidence) is the library's own.
class SeededMatcher : public cv::detail::BestOf2NearestMatcher
{
public:
    SeededMatcher(float matchConfidence, int numMatchesThreshold1, int numMatchesThreshold2);

    // Draw 0 is the first; another draw gives every photo's trees another seed. Changing it
    // drops the indexes of the previous draw.
    void setDraw(int draw);
    int draw() const;

    // The generator state photo number photo (its position among the stitched images) builds
    // its trees from in the given draw.
    static uint64_t treeSeed(int photo, int draw);

    void collectGarbage() override;

private:
    class PhotoIndexMatcher;
    cv::Ptr<PhotoIndexMatcher> photoIndexMatcher; // also the library's matching step (impl_)
};
