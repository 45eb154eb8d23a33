#pragma once

#include <opencv2/stitching/detail/exposure_compensate.hpp>

#include <vector>

namespace Engine {

// cv::detail::BlocksGainCompensator (a gain per block of each photo at the seam scale, the
// gains smoothed over each photo's blocks) whose gains are found by SparseGainCompensator: the
// same blocks, sums and equations, solved as a sparse system, so that time and memory follow the
// blocks instead of their square and cube (about a hundred blocks a photo: the library's dense
// matrices take 1.5 GB at 72 photos). Sets of up to denseUpTo photos are fed to the library's
// own compensator and keep its gains to the bit; larger sets get the same gains up to the
// rounding of the library's single-precision solve.
class SparseBlocksGainCompensator : public cv::detail::BlocksGainCompensator
{
public:
    SparseBlocksGainCompensator(int blockWidth, int blockHeight, int feeds, int denseUpTo);

    using cv::detail::ExposureCompensator::feed;
    void feed(const std::vector<cv::Point> &corners, const std::vector<cv::UMat> &images,
              const std::vector<std::pair<cv::UMat, uchar>> &masks) override;
    void apply(int index, cv::Point corner, cv::InputOutputArray image, cv::InputArray mask) override;
    void getMatGains(std::vector<cv::Mat> &gains) override;
    void setMatGains(std::vector<cv::Mat> &gains) override;

private:
    // The gains of every block of each photo, smoothed, from the sparse solve.
    void feedSparse(const std::vector<cv::Point> &corners, const std::vector<cv::UMat> &images,
                    const std::vector<std::pair<cv::UMat, uchar>> &masks);

    int denseUpTo_;
    std::vector<cv::UMat> gainMaps_; // one per photo, a float per block
};

} // namespace Engine
