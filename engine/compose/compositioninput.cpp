#include "engine/compose/compositioninput.h"

#include "engine/stitcher/stitcherconfig.h"
#include "engine/stitcher/surfaces.h"

#include <opencv2/stitching.hpp>

#include <algorithm>
#include <cmath>

namespace Engine {

namespace {

void setConfiguredBlending(CompositionInput &input)
{
    input.blendBands = StitcherConfig::blendBands;
    input.blendWeightType = StitcherConfig::blendWeightType;
}

} // namespace

CompositionInput CompositionInput::fromStitcher(const cv::Stitcher &stitcher, const Surface &surface,
                                                const std::vector<cv::Size> &photoSizes)
{
    CompositionInput input;
    input.cameras = stitcher.cameras();
    input.photos = stitcher.component();
    // Positions 0 and 2 of three photos yield the first and third sizes; at() throws
    // std::out_of_range for a position outside the list.
    for (const int photo : input.photos)
        input.sizes.push_back(photoSizes.at(size_t(photo)));
    input.workScale = stitcher.workScale();
    // The stitcher sets the seam scale from the first photo given, joined or not.
    input.seamScale = photoSizes.empty() ? 1 : scaleForResolution(stitcher.seamEstimationResol(), photoSizes.front());
    input.warpedImageScale = medianFocal(input.cameras);
    // Only the address is kept, so the surface must outlive this input and its copies.
    input.surface = &surface;
    // These are shared pointers to the stitcher's own stages, so state changed through them is
    // changed for the stitcher too.
    input.compensator = stitcher.exposureCompensator();
    input.seamFinder = stitcher.seamFinder();
    setConfiguredBlending(input);
    input.interpolation = stitcher.interpolationFlags();
    return input;
}

CompositionInput CompositionInput::fromValues(const std::vector<cv::detail::CameraParams> &cameras,
                                              const std::vector<int> &photos,
                                              const std::vector<cv::Size> &photoSizes, double workScale,
                                              double seamScale, const Surface &surface)
{
    CompositionInput input;
    input.cameras = cameras;
    input.photos = photos;
    for (const int photo : photos)
        input.sizes.push_back(photoSizes.at(size_t(photo)));
    input.workScale = workScale;
    input.seamScale = seamScale;
    input.warpedImageScale = medianFocal(cameras);
    input.surface = &surface;
    input.compensator = StitcherConfig::createExposureCompensator();
    input.seamFinder = StitcherConfig::createSeamFinder();
    setConfiguredBlending(input);
    input.interpolation = cv::INTER_LINEAR;
    return input;
}

double CompositionInput::scaleForResolution(double megapixels, cv::Size firstSize)
{
    return std::min(1.0, std::sqrt(megapixels * 1e6 / firstSize.area()));
}

float CompositionInput::medianFocal(const std::vector<cv::detail::CameraParams> &cameras)
{
    std::vector<double> focals;
    for (const cv::detail::CameraParams &camera : cameras)
        focals.push_back(camera.focal);
    if (focals.empty())
        return 1;
    // Sorts a separate list, because the cameras' order has to keep matching photos and sizes.
    // Focals of 1200, 900, 1000 and 1100 give (1000 + 1100) / 2 = 1050.
    std::sort(focals.begin(), focals.end());
    const size_t middle = focals.size() / 2;
    return focals.size() % 2 == 1 ? static_cast<float>(focals[middle])
                                  : static_cast<float>(focals[middle - 1] + focals[middle]) * 0.5f;
}

double CompositionInput::composeScale(double compositingResolution) const
{
    if (compositingResolution <= 0 || sizes.empty())
        return 1;
    // For example, 3 megapixels with a first joined photo of 4000 x 3000 gives sqrt(3 / 12) = 0.5;
    // a smaller photo is never enlarged.
    return scaleForResolution(compositingResolution, sizes.front());
}

bool CompositionInput::isValid() const
{
    // BandLayout::of() indexes cameras and sizes together and divides by workScale, hence the
    // equal lengths and positive scale.
    return !cameras.empty() && cameras.size() == photos.size() && photos.size() == sizes.size() && surface
           && compensator && seamFinder && workScale > 0 && seamScale > 0;
}

} // namespace Engine
