#pragma once

#include <opencv2/core.hpp>
#include <opencv2/stitching/detail/matchers.hpp>

#include <vector>

namespace Engine {

// The pairs of photos worth matching in full, found before the matching at a small part of its
// cost: each photo's strongest features are looked up in one index of all photos' strongest
// features, and every feature votes for the other photos where it has a distinctive near
// neighbour. The pairs each photo shares the most votes with, and every pair with many, are
// the candidates. A pure function of the features: the index is built from a fixed seed and
// every photo's votes are counted apart, so the result is the same on any number of threads.
namespace CandidatePairs {

// Votes: of each photo's features, the strongest (by response) this many.
constexpr int strongestFeatures = 300;
// A feature votes for each photo among its nearest this many of other photos' (one nearer than
// the ratio test's margin allows to the last of them, the background).
constexpr int nearestLooked = 8;

// A pair is a candidate with this many votes (both ways together), or with at least
// leastVotes when it is among the bestPerPhoto pairs of either photo (the most votes first).
constexpr int enoughVotes = 10;
constexpr int bestPerPhoto = 3;
constexpr int leastVotes = 2;

// votes.at<int>(p, q): how many of photo p's strongest features vote for photo q (CV_32S,
// photos x photos, zero on the diagonal). photos[i].img_idx need not be set.
cv::Mat votes(const std::vector<cv::detail::ImageFeatures> &photos);

// The candidate pairs of those votes: CV_8U, photos x photos, symmetric, 1 where a pair is
// to be matched.
cv::Mat fromVotes(const cv::Mat &votes);

inline cv::Mat of(const std::vector<cv::detail::ImageFeatures> &photos)
{
    return fromVotes(votes(photos));
}

} // namespace CandidatePairs

} // namespace Engine
