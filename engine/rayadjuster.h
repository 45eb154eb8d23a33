#pragma once

#include <opencv2/stitching/detail/motion_estimators.hpp>

#include <vector>

// The library's ray bundle adjustment (focal length and rotation of each camera, refined by
// Levenberg-Marquardt), with its error and its numerical Jacobian worked out faster and to the
// same values: the library computes every Jacobian column from two evaluations of the whole
// error, although a camera's parameter moves only the rays of the pairs it is in. Here each
// pair's rays are evaluated for the parameters of its own two cameras only, all pairs side by
// side on the library's threads, with the library's own arithmetic; the rows of the other
// pairs are the zeros the library's differences give.
class RayAdjuster : public cv::detail::BundleAdjusterRay
{
private:
    void calcError(cv::Mat &err) override;
    void calcJacobian(cv::Mat &jac) override;

    // The three error rows of each inlier match of edge number edge, for the cameras'
    // parameters params (4 per camera: focal length and rotation vector).
    void edgeError(size_t edge, const double *first, const double *second, double *out) const;
    void countRows();

    std::vector<int> firstRow; // of each edge's errors, and the total at the end
};
