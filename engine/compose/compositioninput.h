#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching/detail/camera.hpp>

#include <vector>

namespace cv {
class Stitcher;
namespace detail {
class ExposureCompensator;
class SeamFinder;
}
}

namespace Engine {

struct Surface;

// Everything composing needs once the photos are registered, whether or not the photos are in
// memory: the joined photos' cameras and sizes, the scales registration and the seam search
// work at, the surface and the composing stages.
struct CompositionInput
{
    // The joined photos, in the order of registration's component: their cameras (in
    // work-scale units, as cv::Stitcher::cameras() gives them), their positions among the
    // photos given, and their full sizes.
    std::vector<cv::detail::CameraParams> cameras;
    std::vector<int> photos;
    std::vector<cv::Size> sizes;

    double workScale = 1;        // of the full photos, for registration
    double seamScale = 1;        // of the full photos, for the seam search
    float warpedImageScale = 1;  // the surface's scale in work-scale units (medianFocal())

    const Surface *surface = nullptr;
    cv::Ptr<cv::detail::ExposureCompensator> compensator;
    cv::Ptr<cv::detail::SeamFinder> seamFinder;
    int blendBands = 0;
    int blendWeightType = CV_32F;
    int interpolation = cv::INTER_LINEAR;

    // The input of a stitcher whose estimateTransform() has just succeeded on photos of
    // photoSizes (all of them, as given), with its own stages. The blending parameters are the
    // configuration's (StitcherConfig), which the stitcher does not tell.
    static CompositionInput fromStitcher(const cv::Stitcher &stitcher, const Surface &surface,
                                         const std::vector<cv::Size> &photoSizes);

    // The input of a registration made elsewhere, e.g. on photos scaled to the work scale
    // beforehand: cameras in work-scale units, the joined photos' positions, all photos' full
    // sizes, and the scales of the full photos. The stages are the configuration's.
    static CompositionInput fromValues(const std::vector<cv::detail::CameraParams> &cameras,
                                       const std::vector<int> &photos, const std::vector<cv::Size> &photoSizes,
                                       double workScale, double seamScale, const Surface &surface);

    // The scale the stitcher gives a registration or seam resolution (megapixels) for photos
    // whose first has firstSize: min(1, sqrt(megapixels / area)).
    static double scaleForResolution(double megapixels, cv::Size firstSize);

    // The surface's scale the stitcher takes: the median focal length, in single precision.
    static float medianFocal(const std::vector<cv::detail::CameraParams> &cameras);

    // The compositing scale of a compositing resolution (megapixels; negative for the photos'
    // own size), as the stitcher sets it from the first joined photo.
    double composeScale(double compositingResolution) const;

    bool isValid() const;
};

} // namespace Engine
