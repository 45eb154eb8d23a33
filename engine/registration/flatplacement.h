#pragma once

#include <opencv2/core.hpp>
#include <opencv2/stitching/detail/camera.hpp>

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

} // namespace FlatPlacement

} // namespace Engine
