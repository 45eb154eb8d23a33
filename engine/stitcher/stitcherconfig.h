#pragma once

#include <QString>

#include <opencv2/core.hpp>

namespace cv {
class Stitcher;
namespace detail {
class ExposureCompensator;
class SeamFinder;
}
}

namespace Engine {

struct Surface;

// The one configuration every stitch runs with, in one place so that the app, the tests and
// the command-line tools stitch alike. Every setting is made explicitly; no library default
// decides anything.
namespace StitcherConfig {

constexpr double registrationResolution = 1.3;   // megapixels
constexpr double seamEstimationResolution = 0.1; // megapixels
constexpr double confidenceThreshold = 1.0;
constexpr float matchConfidence = 0.3f; // best of two nearest: the ratio test's margin
constexpr int matchesThreshold = 6;     // matches needed for either homography estimate

// Sets of up to this many photos have every pair matched; larger sets only the candidate pairs
// (CandidatePairs), and every pair of a photo that joins none through them. Composing up to this
// many photos, the exposure gains are solved by the library's own dense solve; more, by the
// sparse one (SparseBlocksGainCompensator).
constexpr int allPairsUpTo = 8;

// Registration that fails or leaves photos out is tried again with the next draw of the
// matching, up to this many draws in all. Draw d builds photo p's search trees from
// SeededMatcher::treeSeed(p, d).
constexpr int registrationDraws = 4;

// Multi-band blending: pyramid levels and the weights' type (float).
constexpr int blendBands = 5;
constexpr int blendWeightType = CV_32F;

// The exposure compensation and seam search every stitch runs with, as new stages.
cv::Ptr<cv::detail::ExposureCompensator> createExposureCompensator();
cv::Ptr<cv::detail::SeamFinder> createSeamFinder();

// A stitcher set up completely for the given surface of the surface table (Surfaces). The key
// form looks the key up there (Surfaces::find()) and gives null for a key it does not hold.
cv::Ptr<cv::Stitcher> createStitcher(const Surface &surface);
cv::Ptr<cv::Stitcher> createStitcher(const QString &surfaceKey);

// The same configuration with the library's own features stage (the finder alone), its own
// matcher (BestOf2NearestMatcher), adjuster and exposure compensator: the plain library that
// the benchmarks and the corpus check hold the engine against.
cv::Ptr<cv::Stitcher> createPlainStitcher(const Surface &surface);
cv::Ptr<cv::Stitcher> createPlainStitcher(const QString &surfaceKey);

} // namespace StitcherConfig

} // namespace Engine
