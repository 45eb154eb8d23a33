#pragma once

#include <opencv2/core.hpp>

namespace Engine {

// The numbers every stitch runs with, apart from the configuration that sets a stitcher up with
// them (stitcherconfig.h), so that the stages it puts in (registration/, compose/) read them
// without including it.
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

// The graph-cut seam search's colour cost: the cost of cutting a pixel from the photo that holds
// it, and the penalty on an edge beside a pixel either photo lacks.
constexpr float seamTerminalCost = 10000.f;
constexpr float seamBadRegionPenalty = 1000.f;

// Multi-band blending: pyramid levels and the weights' type (float).
constexpr int blendBands = 5;
constexpr int blendWeightType = CV_32F;

} // namespace StitcherConfig

} // namespace Engine
