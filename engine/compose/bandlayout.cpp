#include "engine/compose/bandlayout.h"

#include "engine/compose/compositioninput.h"
#include "engine/stitcher/surfaces.h"

#include <opencv2/stitching.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Engine {

BandLayout BandLayout::of(const CompositionInput &input, double scale)
{
    BandLayout layout;
    layout.scale = scale;
    layout.resized = resizes(scale);
    const double composeWorkAspect = scale / input.workScale;
    layout.warpScale = static_cast<float>(input.warpedImageScale * composeWorkAspect);
    const cv::Ptr<cv::detail::RotationWarper> warper = input.surface->createWarper()->create(layout.warpScale);

    cv::Point tl(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    cv::Point br(std::numeric_limits<int>::min(), std::numeric_limits<int>::min());
    for (size_t i = 0; i < input.cameras.size(); ++i) {
        cv::detail::CameraParams camera = input.cameras[i];
        camera.ppx *= composeWorkAspect;
        camera.ppy *= composeWorkAspect;
        camera.focal *= composeWorkAspect;
        cv::Size size = input.sizes[i];
        if (layout.resized)
            size = cv::Size(cvRound(size.width * scale), cvRound(size.height * scale));
        cv::Mat K, R;
        camera.K().convertTo(K, CV_32F);
        camera.R.convertTo(R, CV_32F);
        const cv::Rect rect = warper->warpRoi(size, K, R);
        layout.K.push_back(K);
        layout.R.push_back(R);
        layout.sizes.push_back(size);
        layout.rects.push_back(rect);
        tl.x = std::min(tl.x, rect.x);
        tl.y = std::min(tl.y, rect.y);
        br.x = std::max(br.x, rect.x + rect.width);
        br.y = std::max(br.y, rect.y + rect.height);
    }
    layout.panorama = cv::Rect(tl, br);
    layout.levels = levelsFor(input.blendBands, layout.panorama.size());
    return layout;
}

bool BandLayout::resizes(double scale)
{
    return std::abs(scale - 1) > 1e-1;
}

double BandLayout::soundScale(double scale)
{
    if (scale >= 1 || resizes(scale))
        return scale;
    // Just below the stitcher's 10 %.
    double sound = 0.9;
    while (!resizes(sound))
        sound = std::nextafter(sound, 0.0);
    return sound;
}

int BandLayout::levelsFor(int blendBands, cv::Size size)
{
    // As MultiBandBlender::prepare() crops its bands.
    const double longest = static_cast<double>(std::max(size.width, size.height));
    return std::min(blendBands, static_cast<int>(std::ceil(std::log(longest) / std::log(2.0))));
}

cv::Rect BandLayout::region(const cv::Rect &own, int margin) const
{
    const int grid = 1 << levels;
    int left = std::max(0, own.x - margin) / grid * grid;
    int top = std::max(0, own.y - margin) / grid * grid;
    int right = std::min(panorama.width, own.x + own.width + margin);
    int bottom = std::min(panorama.height, own.y + own.height + margin);

    // The blender borders each photo by reflecting it, up to a gap and the grid's rounding
    // beyond it. A photo that begins in the region and is cut off at its bottom reflects its
    // first rows above its top, as the whole photo does, only if as many rows are left of it;
    // fewer would reflect other rows into a neighbourhood the band's own rows see. The region
    // grows until every such piece is that tall, at the top likewise, and as wide at either side.
    const int depth = (3 << levels) + grid - 1;
    const auto grow = [&](int first, int last, int &low, int &high, int end) {
        bool grown = false;
        if (first >= low && first < high && last > high && high - first < depth) {
            high = std::min({end, first + depth, last});
            grown = true;
        }
        if (last <= high && last > low && first < low && last - low < depth) {
            low = std::max(0, std::max(last - depth, first)) / grid * grid;
            grown = true;
        }
        return grown;
    };
    for (bool grown = true; grown;) {
        grown = false;
        for (const cv::Rect &rect : rects) {
            const int firstRow = rect.y - panorama.y;
            const int firstColumn = rect.x - panorama.x;
            grown = grow(firstRow, firstRow + rect.height, top, bottom, panorama.height) || grown;
            grown = grow(firstColumn, firstColumn + rect.width, left, right, panorama.width) || grown;
        }
    }
    const cv::Rect rect(left, top, right - left, bottom - top);
    if (levelsFor(levels, rect.size()) < levels)
        return cv::Rect(cv::Point(), panorama.size());
    return rect;
}

} // namespace Engine
