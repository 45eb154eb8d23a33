#include "engine/compose/compositionplan.h"

#include "engine/compose/compositioninput.h"
#include "engine/stitcher/surfaces.h"

#include <opencv2/core.hpp>
#include <opencv2/stitching.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Engine {

namespace {

// The plan of photos of these full sizes with cameras at workScale, composed at composeScale on
// a surface of surfaceScale (work-scale units), as composePanorama() places them.
CompositionPlan planOf(const std::vector<cv::detail::CameraParams> &cameras, const std::vector<cv::Size> &sizes,
                       double workScale, double surfaceScale, double composeScale, const cv::WarperCreator &creator)
{
    CompositionPlan plan;
    const double composeWorkAspect = composeScale / workScale;
    const float warperScale = static_cast<float>(surfaceScale * composeWorkAspect);
    const cv::Ptr<cv::detail::RotationWarper> warper = creator.create(warperScale);

    qint64 left = std::numeric_limits<qint64>::max();
    qint64 top = std::numeric_limits<qint64>::max();
    qint64 right = std::numeric_limits<qint64>::min();
    qint64 bottom = std::numeric_limits<qint64>::min();
    for (size_t i = 0; i < cameras.size(); ++i) {
        cv::detail::CameraParams camera = cameras[i];
        camera.ppx *= composeWorkAspect;
        camera.ppy *= composeWorkAspect;
        camera.focal *= composeWorkAspect;
        cv::Size size = sizes.at(i);
        if (std::abs(composeScale - 1) > 1e-1)
            size = cv::Size(cvRound(size.width * composeScale), cvRound(size.height * composeScale));
        cv::Mat K;
        camera.K().convertTo(K, CV_32F);
        const cv::Rect roi = warper->warpRoi(size, K, camera.R);

        left = std::min<qint64>(left, roi.x);
        top = std::min<qint64>(top, roi.y);
        right = std::max<qint64>(right, qint64(roi.x) + roi.width);
        bottom = std::max<qint64>(bottom, qint64(roi.y) + roi.height);
        plan.photoPixels += qint64(size.width) * size.height;
        plan.largestWarped = std::max(plan.largestWarped, qint64(roi.width) * roi.height);
    }
    plan.width = right - left;
    plan.height = bottom - top;
    plan.photos = int(cameras.size());
    plan.warperScale = double(warperScale);
    plan.corner = QPoint(int(left), int(top)); // each a photo's corner, an int
    return plan;
}

} // namespace

CompositionPlan CompositionPlan::of(const cv::Stitcher &stitcher, const std::vector<cv::Mat> &images)
{
    const std::vector<cv::detail::CameraParams> cameras = stitcher.cameras();
    const std::vector<int> component = stitcher.component();
    if (cameras.empty() || cameras.size() != component.size())
        return CompositionPlan();

    // The surface's scale is the median focal length, in single precision as the stitcher keeps it.
    const double surfaceScale = Engine::CompositionInput::medianFocal(cameras);

    // Photos are composed at their own size unless a compositing resolution is set; the scale
    // comes from the first registered photo.
    std::vector<cv::Size> sizes;
    for (const int photo : component)
        sizes.push_back(images.at(size_t(photo)).size());
    double composeScale = 1;
    if (stitcher.compositingResol() > 0)
        composeScale = Engine::CompositionInput::scaleForResolution(stitcher.compositingResol(), sizes.front());
    return planOf(cameras, sizes, stitcher.workScale(), surfaceScale, composeScale, *stitcher.warper());
}

CompositionPlan CompositionPlan::of(const CompositionInput &input, double composeScale)
{
    if (!input.isValid())
        return CompositionPlan();
    return planOf(input.cameras, input.sizes, input.workScale, input.warpedImageScale, composeScale,
                  *input.surface->createWarper());
}

QSize CompositionPlan::size() const
{
    constexpr qint64 largest = std::numeric_limits<int>::max();
    if (width <= 0 || height <= 0 || width > largest || height > largest)
        return QSize();
    return QSize(int(width), int(height));
}

bool CompositionPlan::isAbsurd() const
{
    // In floating point: the product of runaway sides overflows 64 bits.
    return width <= 0 || height <= 0 || !size().isValid()
           || double(width) * double(height) > double(maxAreaPerPhotoArea) * double(photoPixels);
}

qint64 CompositionPlan::memoryNeeded() const
{
    // Fitted to measured peaks of composing (bench/composememory; docs/performance.md, "Memory
    // budgets"): about 30 bytes a panorama pixel (the blender's pyramids of 16-bit colours
    // and float weights, the result as 16-bit, 8-bit and 32-bit image) and a few bytes a pixel
    // of the largest warped photo (its warp maps, the warped picture in 8 and 16 bits, its masks
    // and pyramid, one photo at a time), taken as 34 and 10: at least 16 % above every measured
    // peak of a panorama of 6 megapixels or more; a few megabytes a photo for the seam search at
    // its small scale, and a constant for the rest.
    // A 16-bit panorama (composed by the band composer in one band) holds its result in 16 bits
    // and as a 64-bit image, and its warped photos in 16 bits: 14 and 6 bytes more.
    const double bytesPerPanoramaPixel = sixteenBits ? 48 : 34;
    const double bytesPerWarpedPixel = sixteenBits ? 16 : 10;
    constexpr double bytesPerPhoto = 4 << 20;
    constexpr double fixedBytes = 32 << 20;
    const double bytes = bytesPerPanoramaPixel * double(width) * double(height)
                         + bytesPerWarpedPixel * double(largestWarped) + bytesPerPhoto * photos + fixedBytes;
    return bytes >= double(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(bytes);
}

} // namespace Engine
