#pragma once

#include <opencv2/core.hpp>
#include <opencv2/stitching/detail/camera.hpp>

#include <vector>

namespace Engine {

// Where a photo of a flat subject lies in the panorama: an affine map of its pixels at the work
// scale into the panorama's (a placement), and the camera the flat surface's warper reads it
// from (FlatWarper): focal length 1, principal point 0 and R the inverse map, panorama to photo,
// so that the stitcher scales it as it scales every camera.
namespace FlatPlacement {

// The placement a camera of the flat surface stands for (its focal length taken as 1).
cv::Matx23d of(const cv::detail::CameraParams &camera);

// The camera of a placement: R in CV_32F.
cv::detail::CameraParams camera(const cv::Matx23d &placement);

// The nearest placement that only turns, scales uniformly and moves: the mean of the linear
// part's rotation-and-scale components.
cv::Matx23d similar(const cv::Matx23d &placement);

// a after b.
cv::Matx23d compose(const cv::Matx23d &a, const cv::Matx23d &b);

cv::Matx23d inverse(const cv::Matx23d &placement);

cv::Point2d apply(const cv::Matx23d &placement, const cv::Point2d &point);

// The panorama turned so that its photos lie level on the whole: by the mean of their turns,
// as a page scanned in parts each a little askew comes out upright (rather than as askew as the
// photo it was referred to).
void level(std::vector<cv::detail::CameraParams> &cameras);

} // namespace FlatPlacement

} // namespace Engine
