#pragma once

#include <QString>
#include <QVector>

#include <opencv2/core.hpp>

#include <vector>

class QImage;

namespace cv {
class Stitcher;
}

namespace Engine {

struct Surface;

// A photo's alpha channel is its mask: a transparent pixel is no part of the photo. No feature
// is looked for there, nothing is warped, blended or exposure-matched from there, and the
// panorama's coverage (Auto Crop's rectangle) leaves it out, whatever colour it stores.
namespace PhotoMasks {

// The least alpha of a pixel that is part of the photo: at least half opaque.
constexpr int leastOpaque = 128;

// One mask per photo (CV_8U, 255 where the photo is, 0 where it is transparent): an empty one
// for a photo without transparent pixels (or without anything else: an alpha channel that
// leaves nothing is no mask, and the photo counts as opaque), and no masks at all (an empty vector) when no photo
// has any, which keeps such sets on the stitcher's own path.
std::vector<cv::Mat> fromAlpha(const QVector<QImage> &photos);

// Whether any of the masks is there: a set to compose with its masks.
bool any(const std::vector<cv::Mat> &masks);

// Gives every transparent pixel of each masked photo (CV_8UC3 or CV_16UC3, in place) the colour of the
// nearest part of the photo in its row (rows with none: the nearest row with some). The
// stitcher's warping interpolates across the mask's edge and its blender looks past it, and
// the seam search and exposure gains see photos scaled down: so whatever colour a transparent
// pixel stores would bleed into the panorama around the edge. Opaque photos are not touched.
void fillTransparent(std::vector<cv::Mat> &photos, const std::vector<cv::Mat> &masks);

// The masks scaled as the stitcher scales masks for the features finder (nearest pixel), empty
// ones staying empty.
std::vector<cv::Mat> scaled(const std::vector<cv::Mat> &masks, double scale);

// Composes the panorama of photos (CV_8UC3, or CV_16UC3 every one) with their masks (none:
// empty ones), as the composer would compose them without (composer: a configured stitcher
// given the photos and their cameras with setTransform()), through the band composer in one
// band: panorama (of the photos' type) and coverage
// (CV_8U, 255 where the photos cover it). False with error when it failed; the library's
// exceptions pass.
bool compose(const cv::Stitcher &composer, const Surface &surface, const std::vector<cv::Mat> &photos,
             const std::vector<cv::Mat> &masks, cv::Mat &panorama, cv::Mat &coverage, QString &error);

} // namespace PhotoMasks

} // namespace Engine
