#pragma once

#include <opencv2/core.hpp>
#include <opencv2/stitching/warpers.hpp>

namespace Engine {

// The projection of a flat subject seen by a camera that moves over it: each photo is an affine
// map of the panorama. A camera's R is that map at the work scale (panorama point to photo point,
// 3 x 3 with the last row 0 0 1; FlatPlacement), K scales it as for the other surfaces, so that
// the stitcher's rescaling of focal lengths and principal points applies unchanged.
//
// The library's AffineWarper reads the same matrices as a rotation with a translation and maps
// forwards with the transpose of their linear part: exact while a photo is only turned, it puts
// a photo that is scaled or sheared against the panorama somewhere other than where its pixels
// are drawn from. Here the two directions are each other's inverse.
struct FlatProjector
{
    // As the library's projectors hold it: the panorama's scale, and R given with K.
    float scale = 1;

    // T is taken for the library's interface and ignored: R carries the translation.
    void setCameraParams(cv::InputArray K = cv::Mat::eye(3, 3, CV_32F), cv::InputArray R = cv::Mat::eye(3, 3, CV_32F),
                         cv::InputArray T = cv::Mat::zeros(3, 1, CV_32F));
    // Photo pixel (x, y) to panorama pixel (u, v), and back.
    void mapForward(float x, float y, float &u, float &v) const;
    void mapBackward(float u, float v, float &x, float &y) const;

    float backward[6] = {1, 0, 0, 0, 1, 0}; // K R: panorama (over scale) to photo, two rows
    float forward[6] = {1, 0, 0, 0, 1, 0};  // its inverse
};

// The warper of the flat surface, as the library's warpers are made: its whole-photo maps are
// those of the band composer (Surface::buildMaps with FlatProjector), to the same values.
class FlatPlaneWarper : public cv::detail::RotationWarperBase<FlatProjector>
{
public:
    explicit FlatPlaneWarper(float scale = 1.f) { projector_.scale = scale; }

protected:
    // The four corners bound an affine image.
    void detectResultRoi(cv::Size src_size, cv::Point &dst_tl, cv::Point &dst_br) override;
};

// What the stitcher and the composers are given as the surface's warper.
class FlatWarper : public cv::WarperCreator
{
public:
    cv::Ptr<cv::detail::RotationWarper> create(float scale) const override
    {
        return cv::makePtr<FlatPlaneWarper>(scale);
    }
};

} // namespace Engine
