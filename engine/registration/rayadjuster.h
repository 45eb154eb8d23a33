#pragma once

#include <opencv2/stitching/detail/motion_estimators.hpp>

#include <vector>

namespace Engine {

class JobProgress;

// The library's ray bundle adjustment (each camera's focal length and rotation, refined by the
// library's own Levenberg-Marquardt solver to the same error, step, damping and stopping rule),
// worked out for its sparsity. The library hands the solver the whole Jacobian, one row per
// error of every match and one column per parameter of every camera, computed from two
// evaluations of all errors per column, and the solver multiplies it out; yet a pair's errors
// depend on the parameters of its own two cameras only. Here each pair's Jacobian block is
// computed from that pair's rays alone and reduced at once to its share of the normal
// equations, all pairs side by side on the library's threads, and the library's solver is run
// on the normal equations (its other entry point), a rejected step's successor worked out
// ahead of the verdict. The result equals the library's up to the rounding of sums taken in
// another order.
class RayAdjuster : public cv::detail::BundleAdjusterBase
{
public:
    RayAdjuster();

    // Checked at every iteration: a stop throws JobCancelled. None when null.
    void setProgress(const JobProgress *progress) { progress_ = progress; }

private:
    // A camera's parameters: its focal length, then its rotation as a Rodrigues vector.
    static constexpr int paramsPerCamera = 4;
    // A match's error: the difference of its two rays, three coordinates.
    static constexpr int errorsPerMatch = 3;
    // A pair's parameters: the first camera's, then the second's.
    static constexpr int paramsPerEdge = 2 * paramsPerCamera;

    bool estimate(const std::vector<cv::detail::ImageFeatures> &features,
                  const std::vector<cv::detail::MatchesInfo> &pairwise_matches,
                  std::vector<cv::detail::CameraParams> &cameras) override;
    void setUpInitialCameraParams(const std::vector<cv::detail::CameraParams> &cameras) override;
    void obtainRefinedCameraParams(std::vector<cv::detail::CameraParams> &cameras) const override;
    void calcError(cv::Mat &err) override;
    void calcJacobian(cv::Mat &jac) override;

    // The error rows of each inlier match of edge number edge, for its cameras' parameters
    // first and second.
    void edgeError(size_t edge, const double *first, const double *second, double *out) const;
    // The Jacobian block of edge number edge at the parameters params (all cameras'), by central
    // differences as the library takes them: a row per error, a column per parameter of the
    // edge, row after row.
    void edgeJacobian(size_t edge, const double *params, std::vector<double> &columns) const;
    // Where parameter p of edge number edge (its first camera's, then its second's) is among
    // all cameras' parameters.
    int parameterOf(size_t edge, int p) const;
    // All errors at the parameters params (all cameras'), row after row, into out.
    void errorsAt(const double *params, double *out) const;
    // The L2 norm of all errors at the parameters params.
    double errorNormAt(const double *params) const;
    // Refines cam_params_ from the normal equations as the library's solver does.
    void levenbergMarquardt();
    // The normal equations at the current parameters: JtJ (full) and JtErr, and the error norm.
    void normalEquations(double *jtj, double *jtErr, double &norm);
    void countRows();

    std::vector<int> firstRow; // of each edge's errors, and the total at the end
    const JobProgress *progress_ = nullptr;
};

} // namespace Engine
