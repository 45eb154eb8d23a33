#include "engine/registration/flatplacement.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace Engine {

namespace FlatPlacement {

cv::Matx23d of(const cv::detail::CameraParams &camera)
{
    cv::Mat R;
    camera.R.convertTo(R, CV_64F);
    const cv::Matx23d toPhoto(R.at<double>(0, 0), R.at<double>(0, 1), R.at<double>(0, 2), R.at<double>(1, 0),
                              R.at<double>(1, 1), R.at<double>(1, 2));
    return inverse(toPhoto);
}

cv::detail::CameraParams camera(const cv::Matx23d &placement)
{
    const cv::Matx23d toPhoto = inverse(placement);
    cv::detail::CameraParams camera;
    camera.focal = 1;
    camera.aspect = 1;
    camera.ppx = 0;
    camera.ppy = 0;
    cv::Mat R = cv::Mat::eye(3, 3, CV_64F);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c)
            R.at<double>(r, c) = toPhoto(r, c);
    }
    R.convertTo(camera.R, CV_32F);
    return camera;
}

cv::Matx23d similar(const cv::Matx23d &p)
{
    const double a = (p(0, 0) + p(1, 1)) / 2;
    const double b = (p(1, 0) - p(0, 1)) / 2;
    return cv::Matx23d(a, -b, p(0, 2), b, a, p(1, 2));
}

cv::Matx23d compose(const cv::Matx23d &a, const cv::Matx23d &b)
{
    const cv::Matx33d A(a(0, 0), a(0, 1), a(0, 2), a(1, 0), a(1, 1), a(1, 2), 0, 0, 1);
    const cv::Matx33d B(b(0, 0), b(0, 1), b(0, 2), b(1, 0), b(1, 1), b(1, 2), 0, 0, 1);
    const cv::Matx33d C = A * B;
    return cv::Matx23d(C(0, 0), C(0, 1), C(0, 2), C(1, 0), C(1, 1), C(1, 2));
}

cv::Matx23d inverse(const cv::Matx23d &placement)
{
    cv::Matx23d inverted;
    cv::invertAffineTransform(placement, inverted);
    return inverted;
}

cv::Point2d apply(const cv::Matx23d &p, const cv::Point2d &point)
{
    return cv::Point2d(p(0, 0) * point.x + p(0, 1) * point.y + p(0, 2), p(1, 0) * point.x + p(1, 1) * point.y + p(1, 2));
}

void level(std::vector<cv::detail::CameraParams> &cameras)
{
    double sines = 0, cosines = 0;
    for (const cv::detail::CameraParams &camera : cameras) {
        const cv::Matx23d turn = similar(of(camera));
        const double angle = std::atan2(turn(1, 0), turn(0, 0));
        sines += std::sin(angle);
        cosines += std::cos(angle);
    }
    if (sines == 0 && cosines == 0)
        return;
    const double mean = std::atan2(sines, cosines);
    const cv::Matx23d back(std::cos(mean), std::sin(mean), 0, -std::sin(mean), std::cos(mean), 0);
    for (cv::detail::CameraParams &camera : cameras)
        camera.R = FlatPlacement::camera(compose(back, of(camera))).R;
}

} // namespace FlatPlacement

} // namespace Engine
