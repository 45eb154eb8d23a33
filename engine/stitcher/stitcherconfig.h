#pragma once

#include "engine/stitcher/stitchersettings.h"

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
// decides anything. Its numbers are in stitchersettings.h, which the stages read without the
// configuration that puts them together.
namespace StitcherConfig {

// The exposure compensation and seam search every stitch runs with, as new stages.
cv::Ptr<cv::detail::ExposureCompensator> createExposureCompensator();
cv::Ptr<cv::detail::SeamFinder> createSeamFinder();

// A stitcher set up completely for the given surface of the surface table (Surfaces). The key
// form looks the key up there (Surfaces::find()) and gives null for a key it does not hold.
cv::Ptr<cv::Stitcher> createStitcher(const Surface &surface);
cv::Ptr<cv::Stitcher> createStitcher(const QString &surfaceKey);

// The same configuration with the library's own features stage (the finder alone), its own
// matcher (BestOf2NearestMatcher), adjuster and exposure compensator: the plain library that
// the benchmarks and the corpus check hold the engine against. On the flat surface, the
// library's scans mode: its partial affine matcher, estimator and adjuster and its AffineWarper.
cv::Ptr<cv::Stitcher> createPlainStitcher(const Surface &surface);
cv::Ptr<cv::Stitcher> createPlainStitcher(const QString &surfaceKey);

} // namespace StitcherConfig

} // namespace Engine
