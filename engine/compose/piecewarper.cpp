#include "engine/compose/piecewarper.h"

#include "engine/compose/bandlayout.h"
#include "engine/compose/compositioninput.h"
#include "engine/compose/exactresize.h"
#include "engine/compose/photoprovider.h"
#include "engine/stitcher/surfaces.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <mutex>

namespace Engine {

namespace {

// The photo pixels a remap reads along one axis of a photo of `size` pixels.
struct Reach
{
    explicit Reach(int size) : size(size) {}

    // A tap of linear interpolation: outside the photo, the library reflects it at the edge.
    void reflected(int raw)
    {
        rawLow = std::min(rawLow, raw);
        rawHigh = std::max(rawHigh, raw);
        const int p = raw < 0 ? -raw - 1 : raw >= size ? 2 * size - raw - 1 : raw;
        if (p < 0 || p >= size) {
            far = true;
            return;
        }
        low = std::min(low, p);
        high = std::max(high, p);
    }

    // A tap of nearest-neighbour interpolation: outside the photo, the library reads nothing.
    void inside(int raw)
    {
        if (raw >= 0 && raw < size) {
            low = std::min(low, raw);
            high = std::max(high, raw);
        }
    }

    // The span to fetch: every pixel read, and the photo's own edge wherever a tap reflects at
    // it, so that remapping the span reflects as remapping the photo does. A tap reflected more
    // than once takes the whole axis. The span starts on an even pixel: shifting the maps by an
    // even amount leaves the rounding of positions half way between pixels as it was.
    std::pair<int, int> span() const
    {
        if (far)
            return {0, size};
        int first = rawLow < 0 ? 0 : low;
        const int last = rawHigh >= size ? size - 1 : high;
        if (first > last)
            return {0, 0};
        first &= ~1;
        return {first, last + 1};
    }

    void merge(const Reach &other)
    {
        rawLow = std::min(rawLow, other.rawLow);
        rawHigh = std::max(rawHigh, other.rawHigh);
        low = std::min(low, other.low);
        high = std::max(high, other.high);
        far = far || other.far;
    }

    int size;
    int rawLow = INT_MAX, rawHigh = INT_MIN;
    int low = INT_MAX, high = INT_MIN;
    bool far = false;
};

// A position as linear interpolation takes it: in 1/32 of a pixel, rounded half to even, the
// whole pixel saturated to 16 bits. It never decreases as the position grows.
int linearTap(float position)
{
    return cv::saturate_cast<short>(cvRound(position * 32.f) >> 5);
}

// The reach of linear taps from the maps' extremes alone, where every position is finite and
// moderate: the smallest tap and the largest tap's right neighbour decide every bound that
// Reach::span() reads (its lowest and highest pixel, reflected once, and whether a tap reflects
// further). False where the maps hold positions that would need every pixel looked at.
bool reachFromExtremes(const cv::Mat &xmap, const cv::Mat &ymap, Reach &across, Reach &down)
{
    constexpr double moderate = 1e6;
    double low[2], high[2];
    const cv::Mat *maps[2] = {&xmap, &ymap};
    for (int axis = 0; axis < 2; ++axis) {
        if (!cv::checkRange(*maps[axis]))
            return false;
        cv::minMaxIdx(*maps[axis], &low[axis], &high[axis]);
        if (low[axis] < -moderate || high[axis] > moderate)
            return false;
    }
    across.reflected(linearTap(float(low[0])));
    across.reflected(linearTap(float(high[0])) + 1);
    down.reflected(linearTap(float(low[1])));
    down.reflected(linearTap(float(high[1])) + 1);
    return true;
}

// The library's warped mask of an opaque photo of size: 255 where the nearest pixel is inside
// it, 0 elsewhere (a border of 0).
void insideMask(const cv::Mat &xmap, const cv::Mat &ymap, cv::Size size, cv::Mat &mask)
{
    cv::parallel_for_(cv::Range(0, xmap.rows), [&](const cv::Range &range) {
        for (int r = range.start; r < range.end; ++r) {
            const float *xs = xmap.ptr<float>(r);
            const float *ys = ymap.ptr<float>(r);
            uchar *inside = mask.ptr<uchar>(r);
            for (int c = 0; c < xmap.cols; ++c) {
                const int x = cv::saturate_cast<short>(xs[c]);
                const int y = cv::saturate_cast<short>(ys[c]);
                inside[c] = unsigned(x) < unsigned(size.width) && unsigned(y) < unsigned(size.height) ? 255 : 0;
            }
        }
    });
}

// The reach of every position of the maps: linear taps where an image is warped, nearest ones
// where the photo has a mask of its own, and otherwise the warped mask of an opaque photo.
void reachPixelByPixel(const cv::Mat &xmap, const cv::Mat &ymap, cv::Size size, bool image, bool masked,
                       Reach &across, Reach &down, cv::Mat &mask)
{
    std::mutex merging;
    cv::parallel_for_(cv::Range(0, xmap.rows), [&](const cv::Range &range) {
        Reach localAcross(size.width), localDown(size.height);
        for (int r = range.start; r < range.end; ++r) {
            const float *xs = xmap.ptr<float>(r);
            const float *ys = ymap.ptr<float>(r);
            uchar *inside = masked ? nullptr : mask.ptr<uchar>(r);
            for (int c = 0; c < xmap.cols; ++c) {
                if (image) {
                    const int x = linearTap(xs[c]);
                    const int y = linearTap(ys[c]);
                    localAcross.reflected(x);
                    localAcross.reflected(x + 1);
                    localDown.reflected(y);
                    localDown.reflected(y + 1);
                }
                const int x = cv::saturate_cast<short>(xs[c]);
                const int y = cv::saturate_cast<short>(ys[c]);
                if (masked) {
                    localAcross.inside(x);
                    localDown.inside(y);
                } else {
                    // The library warps a mask of 255 with a border of 0.
                    inside[c] = unsigned(x) < unsigned(size.width) && unsigned(y) < unsigned(size.height) ? 255 : 0;
                }
            }
        }
        std::lock_guard<std::mutex> lock(merging);
        across.merge(localAcross);
        down.merge(localDown);
    });
}

} // namespace

PieceWarper::PieceWarper(const CompositionInput &input, const BandLayout &layout, PhotoProvider &photos)
    : input_(input), layout_(layout), photos_(photos)
{
    // The reach of the maps is worked out for the interpolation composing is configured with.
    CV_Assert(input.interpolation == cv::INTER_LINEAR);
}

bool PieceWarper::warp(int i, const cv::Rect &piece, cv::Mat *image, cv::Mat &mask)
{
    const cv::Size size = layout_.sizes.at(size_t(i));
    const bool masked = photos_.hasMask(input_.photos.at(size_t(i)));
    cv::Mat xmap, ymap;
    input_.surface->buildMaps(layout_.warpScale, layout_.K[size_t(i)], layout_.R[size_t(i)], piece, xmap, ymap);

    // Positions as remap takes them: in 1/32 of a pixel for linear interpolation, rounded to the
    // nearest pixel for nearest neighbours (both rounding half to even), saturated to 16 bits.
    Reach across(size.width), down(size.height);
    if (!masked)
        mask.create(piece.size(), CV_8U);
    if (image && !masked && reachFromExtremes(xmap, ymap, across, down)) {
        insideMask(xmap, ymap, size, mask);
    } else {
        reachPixelByPixel(xmap, ymap, size, image != nullptr, masked, across, down, mask);
    }
    const auto columns = across.span();
    const auto rows = down.span();
    const cv::Rect read(columns.first, rows.first, columns.second - columns.first, rows.second - rows.first);
    if (read.empty()) {
        // Only a mask was asked for, and no surface pixel falls on the photo.
        if (masked)
            mask = cv::Mat::zeros(piece.size(), CV_8U);
        return true;
    }

    // Shifting by whole pixels is exact here: every position is near or inside the span, or the
    // span starts at 0.
    if (read.x != 0 || read.y != 0) {
        const float dx = float(read.x), dy = float(read.y);
        cv::parallel_for_(cv::Range(0, piece.height), [&](const cv::Range &range) {
            for (int r = range.start; r < range.end; ++r) {
                float *xs = xmap.ptr<float>(r);
                float *ys = ymap.ptr<float>(r);
                for (int c = 0; c < piece.width; ++c) {
                    xs[c] -= dx;
                    ys[c] -= dy;
                }
            }
        });
    }
    if (image) {
        const cv::Mat source = pixels(i, read);
        if (source.empty())
            return false;
        cv::remap(source, *image, xmap, ymap, input_.interpolation, cv::BORDER_REFLECT);
    }
    if (masked) {
        const cv::Mat source = maskOf(i, read);
        if (source.empty())
            return false;
        cv::remap(source, mask, xmap, ymap, cv::INTER_NEAREST, cv::BORDER_CONSTANT);
    }
    return true;
}

cv::Mat PieceWarper::pixels(int i, const cv::Rect &rect)
{
    const int photo = input_.photos[size_t(i)];
    cv::Mat result;
    if (!layout_.resized) {
        result = photos_.pixels(photo, rect);
    } else {
        // The stitcher resizes the whole photo; its part for rect comes from the full-size
        // pixels that part is made of.
        const ExactResize resize =
            ExactResize::byFactor(input_.sizes[size_t(i)], layout_.scale, ExactResize::Method::LinearExact);
        const cv::Rect full = resize.sourceRect(rect);
        const cv::Mat source = photos_.pixels(photo, full);
        if (source.size() == full.size() && source.channels() == 3)
            result = resize.resize(source, full, rect);
    }
    if (result.size() != rect.size() || (result.type() != CV_8UC3 && result.type() != CV_16UC3)) {
        error_ = photos_.errorString();
        return cv::Mat();
    }
    return result;
}

cv::Mat PieceWarper::maskOf(int i, const cv::Rect &rect)
{
    const int photo = input_.photos[size_t(i)];
    cv::Mat result;
    if (!layout_.resized) {
        result = photos_.mask(photo, rect);
    } else {
        const ExactResize resize =
            ExactResize::byFactor(input_.sizes[size_t(i)], layout_.scale, ExactResize::Method::Nearest);
        const cv::Rect full = resize.sourceRect(rect);
        const cv::Mat source = photos_.mask(photo, full);
        if (source.size() == full.size() && source.type() == CV_8U)
            result = resize.resize(source, full, rect);
    }
    if (result.size() != rect.size() || result.type() != CV_8U) {
        error_ = photos_.errorString();
        return cv::Mat();
    }
    cv::Mat mask;
    cv::compare(result, 0, mask, cv::CMP_NE);
    return mask;
}

} // namespace Engine
