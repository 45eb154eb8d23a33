#include "engine/stitcher/flatwarper.h"

#include <algorithm>
#include <limits>

namespace Engine {

void FlatProjector::setCameraParams(cv::InputArray K, cv::InputArray R, cv::InputArray)
{
    const cv::Mat k = K.getMat();
    const cv::Mat r = R.getMat();
    CV_Assert(k.size() == cv::Size(3, 3) && k.type() == CV_32F);
    CV_Assert(r.size() == cv::Size(3, 3) && r.type() == CV_32F);
    // In double, so that the inverse is as exact as the floats it ends in.
    cv::Matx33d KR = cv::Matx33d(k) * cv::Matx33d(r);
    const cv::Matx23d back(KR(0, 0), KR(0, 1), KR(0, 2), KR(1, 0), KR(1, 1), KR(1, 2));
    cv::Matx23d ahead;
    cv::invertAffineTransform(back, ahead);
    for (int i = 0; i < 6; ++i) {
        backward[i] = static_cast<float>(back.val[i]);
        forward[i] = static_cast<float>(ahead.val[i]);
    }
}

void FlatProjector::mapForward(float x, float y, float &u, float &v) const
{
    u = scale * (forward[0] * x + forward[1] * y + forward[2]);
    v = scale * (forward[3] * x + forward[4] * y + forward[5]);
}

void FlatProjector::mapBackward(float u, float v, float &x, float &y) const
{
    u /= scale;
    v /= scale;
    x = backward[0] * u + backward[1] * v + backward[2];
    y = backward[3] * u + backward[4] * v + backward[5];
}

void FlatPlaneWarper::detectResultRoi(cv::Size src_size, cv::Point &dst_tl, cv::Point &dst_br)
{
    // As the library's plane warper bounds its photos: the corners, truncated.
    float left = std::numeric_limits<float>::max();
    float top = std::numeric_limits<float>::max();
    float right = -std::numeric_limits<float>::max();
    float bottom = -std::numeric_limits<float>::max();
    const float lastX = static_cast<float>(src_size.width - 1);
    const float lastY = static_cast<float>(src_size.height - 1);
    for (const cv::Point2f &corner : {cv::Point2f(0, 0), cv::Point2f(0, lastY), cv::Point2f(lastX, 0),
                                      cv::Point2f(lastX, lastY)}) {
        float u = 0, v = 0;
        projector_.mapForward(corner.x, corner.y, u, v);
        left = std::min(left, u);
        top = std::min(top, v);
        right = std::max(right, u);
        bottom = std::max(bottom, v);
    }
    dst_tl = cv::Point(static_cast<int>(left), static_cast<int>(top));
    dst_br = cv::Point(static_cast<int>(right), static_cast<int>(bottom));
}

} // namespace Engine
