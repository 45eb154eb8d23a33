#include "engine/compose/exactresize.h"

#include <opencv2/core/softfloat.hpp>
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace Engine {

namespace {

// Needs a size of at least 1: with 0 the result would be -1.
int clampIndex(int index, int size)
{
    return std::min(std::max(index, 0), size - 1);
}

} // namespace

ExactResize::ExactResize(cv::Size source, cv::Size target, double invScaleX, double invScaleY, Method method)
    : source_(source), target_(target), invScaleX_(invScaleX), invScaleY_(invScaleY), method_(method)
{
    // The library averages pixel pairs instead of interpolating when both sides are halved
    // exactly (only its 8-bit exact interpolation is met here at that scale).
    const double scaleX = 1. / invScaleX, scaleY = 1. / invScaleY;
    // A factor of 0.5 gives scales of exactly 2 and sets pairs_; 0.4 gives 2.5, rounded to 2, and
    // the difference of 0.5 rules it out. Both axes must pass, so halving only the width still
    // interpolates.
    const int wholeX = cv::saturate_cast<int>(scaleX), wholeY = cv::saturate_cast<int>(scaleY);
    pairs_ = method != Method::Nearest && std::abs(scaleX - wholeX) < DBL_EPSILON
             && std::abs(scaleY - wholeY) < DBL_EPSILON && wholeX == 2 && wholeY == 2;
    CV_Assert(!(pairs_ && method == Method::Linear)); // gain maps are only ever enlarged
}

// The scale stays the given factor even when rounding the sides makes the real ratio differ. A
// width of 7 at 0.5 gives 3.5, rounded to 4, yet columns still step by 2 source pixels and not by
// 7/4.
ExactResize ExactResize::byFactor(cv::Size source, double factor, Method method)
{
    const cv::Size target(cv::saturate_cast<int>(source.width * factor), cv::saturate_cast<int>(source.height * factor));
    return ExactResize(source, target, factor, factor, method);
}

// Here the scale comes from the sizes, separately per axis, so 7 to 4 steps by 7/4. The source
// sides must not be 0, since they are divisors.
ExactResize ExactResize::toSize(cv::Size source, cv::Size target, Method method)
{
    return ExactResize(source, target, double(target.width) / source.width, double(target.height) / source.height,
                       method);
}

ExactResize::Tap ExactResize::linearTap(int index, bool horizontal) const
{
    // The library's general interpolation (its float path): coordinates in single precision,
    // columns clamped with a weight of 0, rows clamped keeping their weights.
    const int size = horizontal ? source_.width : source_.height;
    const double scale = 1. / (horizontal ? invScaleX_ : invScaleY_);
    // The position is narrowed to float before the floor is taken, so that index and weight both
    // come from the rounded value. Flooring the double could choose another pixel next to a whole
    // position.
    float f = float((index + 0.5) * scale - 0.5);
    int s = cvFloor(f);
    f -= s;
    Tap tap;
    if (horizontal) {
        if (s < 0) {
            f = 0;
            s = 0;
        }
        // Tested after the clamp at 0, so a source one pixel wide ends here too. Last tells
        // resizeLinear() to copy the pixel, leaving the weights unused.
        if (s + 1 >= size) {
            tap.kind = Tap::Last;
            tap.first = tap.second = size - 1;
            return tap;
        }
        tap.first = s;
        tap.second = s + 1;
    } else {
        // With s = -1 both indices become 0, and with s = size - 1 both become the last row; the
        // weights below still apply to the repeated row.
        tap.first = clampIndex(s, size);
        tap.second = clampIndex(s + 1, size);
    }
    tap.weights[0] = 1.f - f;
    tap.weights[1] = f;
    return tap;
}

// At a factor of 0.4 the scale is 2.5: index 0 lies at 0.75 and mixes pixels 0 and 1 by 64 and
// 192, index 1 lies at 3.25 and mixes pixels 3 and 4 by 192 and 64.
ExactResize::Tap ExactResize::exactTap(int index, bool horizontal) const
{
    // The library's bit-exact interpolation: positions in soft double precision, weights in
    // 1/256; targets before the first source pixel's centre take the first row or column,
    // those past the last the last one.
    const int size = horizontal ? source_.width : source_.height;
    const cv::softdouble scale =
        cv::softdouble::one() / cv::softdouble(horizontal ? invScaleX_ : invScaleY_);
    const cv::softdouble position = scale * (cv::softdouble(index) + cv::softdouble(0.5)) - cv::softdouble(0.5);
    const int s = cvFloor(position);
    Tap tap;
    // A source one pixel long has no neighbour to mix in, so each of its targets takes the First
    // branch, whatever the position.
    if (s >= 0 && size > 1) {
        if (s < size - 1) {
            const cv::softdouble fraction = position - cv::softdouble(s);
            const int second = fraction.getSign() ? 0 : cvRound(fraction * cv::softdouble(256));
            tap.first = s;
            tap.second = s + 1;
            // Taken as the remainder rather than rounded by itself, so the two weights add up to
            // 256 and a flat area keeps its value.
            tap.fixed[0] = 256 - second;
            tap.fixed[1] = second;
        } else {
            tap.kind = Tap::Last;
            tap.first = tap.second = size - 1;
        }
    } else {
        tap.kind = Tap::First;
        tap.first = tap.second = 0;
    }
    return tap;
}

// Seven source pixels halved give four targets. Indices 0 to 2 are full pairs; index 3 starts at
// pixel 6, has no pixel 7, and becomes Partial with both indices at 6. Five pixels give only two
// targets, and the last source pixel is not used.
ExactResize::Tap ExactResize::pairTap(int index, bool horizontal) const
{
    const int size = horizontal ? source_.width : source_.height;
    Tap tap;
    tap.first = 2 * index;
    tap.second = std::min(2 * index + 1, size - 1);
    tap.kind = 2 * index + 2 <= size ? Tap::Pair : Tap::Partial;
    return tap;
}

// Takes the floor of the scaled index without the half-pixel shift of the interpolating taps: at a
// factor of 0.4, indices 0, 1 and 2 read pixels 0, 2 and 5.
ExactResize::Tap ExactResize::nearestTap(int index, bool horizontal) const
{
    const int size = horizontal ? source_.width : source_.height;
    const double inverse = 1. / (horizontal ? invScaleX_ : invScaleY_);
    Tap tap;
    tap.first = tap.second = std::min(cvFloor(index * inverse), size - 1);
    return tap;
}

// Entry 0 belongs to target coordinate from, so callers index the list relative to their
// rectangle. pairs_ has to be tested before LinearExact, because halving is asked for under that
// method. A range with to at or below from gives an empty list.
std::vector<ExactResize::Tap> ExactResize::taps(int from, int to, bool horizontal) const
{
    std::vector<Tap> list;
    list.reserve(size_t(std::max(0, to - from)));
    for (int i = from; i < to; ++i) {
        if (method_ == Method::Nearest)
            list.push_back(nearestTap(i, horizontal));
        else if (pairs_)
            list.push_back(pairTap(i, horizontal));
        else if (method_ == Method::LinearExact)
            list.push_back(exactTap(i, horizontal));
        else
            list.push_back(linearTap(i, horizontal));
    }
    return list;
}

// At a factor of 0.4, target columns 1 and 2 read pixels 3, 4 and 5, 6, so the rectangle starts at
// 3 and is 4 wide. Neighbours with a weight of 0 count as well, since resizeLinear() still reads
// them.
cv::Rect ExactResize::sourceRect(const cv::Rect &targetRect) const
{
    if (targetRect.empty())
        return cv::Rect();
    // Must match the same test in resize(). A width of 3 at a factor of 0.9 also rounds back to 3,
    // and is then copied rather than interpolated.
    if (source_ == target_)
        return targetRect;
    // Starting values outside the picture on the opposite side, so the first tap replaces both
    // ends.
    int left = source_.width, right = -1, top = source_.height, bottom = -1;
    for (const Tap &tap : taps(targetRect.x, targetRect.x + targetRect.width, true)) {
        left = std::min({left, tap.first, tap.second});
        right = std::max({right, tap.first, tap.second});
    }
    for (const Tap &tap : taps(targetRect.y, targetRect.y + targetRect.height, false)) {
        top = std::min({top, tap.first, tap.second});
        bottom = std::max({bottom, tap.first, tap.second});
    }
    return cv::Rect(left, top, right - left + 1, bottom - top + 1);
}

// Tap indices count from the whole source's origin, so each method subtracts pieceRect's corner
// before reading piece. The result owns its pixels, even when the size is unchanged and piece is a
// view of other memory.
cv::Mat ExactResize::resize(const cv::Mat &piece, const cv::Rect &pieceRect, const cv::Rect &targetRect) const
{
    CV_Assert(piece.size() == pieceRect.size());
    // Guards the unchecked row pointers in the methods below: a smaller piece would be read out of
    // bounds.
    CV_Assert((pieceRect & sourceRect(targetRect)) == sourceRect(targetRect));
    if (targetRect.empty())
        return cv::Mat();
    // The library copies a picture that keeps its size.
    if (source_ == target_)
        return piece(targetRect - pieceRect.tl()).clone();
    if (method_ == Method::Nearest)
        return resizeNearest(piece, pieceRect, targetRect);
    if (pairs_)
        return resizePairs(piece, pieceRect, targetRect);
    if (method_ == Method::LinearExact)
        return resizeExact(piece, pieceRect, targetRect);
    return resizeLinear(piece, pieceRect, targetRect);
}

cv::Mat ExactResize::resizeLinear(const cv::Mat &piece, const cv::Rect &pieceRect, const cv::Rect &targetRect) const
{
    CV_Assert(piece.depth() == CV_32F);
    const int cn = piece.channels();
    const std::vector<Tap> columns = taps(targetRect.x, targetRect.x + targetRect.width, true);
    const std::vector<Tap> rows = taps(targetRect.y, targetRect.y + targetRect.height, false);

    // Each source row the rows need, interpolated along the row once: the library's first pass.
    const cv::Rect needed = sourceRect(targetRect);
    // Holds unrounded floats, one row per needed source row, so target rows that share a source
    // row don't interpolate it again.
    cv::Mat across(needed.height, targetRect.width * cn, CV_32F);
    for (int r = 0; r < needed.height; ++r) {
        const float *in = piece.ptr<float>(needed.y + r - pieceRect.y);
        float *out = across.ptr<float>(r);
        for (size_t x = 0; x < columns.size(); ++x) {
            const Tap &tap = columns[x];
            const float *a = in + (tap.first - pieceRect.x) * cn;
            const float *b = in + (tap.second - pieceRect.x) * cn;
            for (int c = 0; c < cn; ++c) {
                if (tap.kind == Tap::Last)
                    out[int(x) * cn + c] = a[c];
                else
                    out[int(x) * cn + c] = a[c] * tap.weights[0] + b[c] * tap.weights[1];
            }
        }
    }
    cv::Mat result(targetRect.height, targetRect.width, piece.type());
    cv::parallel_for_(cv::Range(0, targetRect.height), [&](const cv::Range &range) {
        for (int y = range.start; y < range.end; ++y) {
            const Tap &tap = rows[size_t(y)];
            const float *a = across.ptr<float>(tap.first - needed.y);
            const float *b = across.ptr<float>(tap.second - needed.y);
            float *out = result.ptr<float>(y);
            // Row taps from linearTap() keep the kind Mix, so both products are always formed,
            // even when a and b are the same row.
            const float w0 = tap.weights[0], w1 = tap.weights[1];
            for (int i = 0; i < targetRect.width * cn; ++i)
                out[i] = a[i] * w0 + b[i] * w1;
        }
    });
    return result;
}

namespace {

// The library's fixed-point linear interpolation of 8-bit pictures: weights in 1/256, the first
// pass along the rows kept in 1/256, the second rounded back. Sample is the picture's, Across the
// first pass's and Wide the products'. 16-bit pictures (which the library never composes) go the
// same way in wider integers, so that their rectangles too are the whole picture's.
template<typename Sample, typename Across, typename Wide>
void interpolateExact(const cv::Mat &piece, const cv::Rect &pieceRect, const cv::Rect &needed,
                      const std::vector<int> &offsets, const std::vector<int> &first, const std::vector<int> &second,
                      const std::vector<std::array<int, 3>> &rows, cv::Mat &result)
{
    const int cn = piece.channels();
    const int n = result.cols * cn;
    cv::Mat across(needed.height, n, cv::DataType<Across>::type);
    cv::parallel_for_(cv::Range(0, needed.height), [&](const cv::Range &range) {
        for (int r = range.start; r < range.end; ++r) {
            const Sample *in = piece.ptr<Sample>(needed.y + r - pieceRect.y);
            Across *out = across.ptr<Across>(r);
            for (size_t x = 0; x < offsets.size(); ++x) {
                const Sample *a = in + offsets[x];
                const Wide w0 = Wide(first[x]), w1 = Wide(second[x]);
                for (int c = 0; c < cn; ++c)
                    out[int(x) * cn + c] = Across(w0 * a[c] + w1 * a[c + cn * (w1 != 0)]);
            }
        }
    });
    cv::parallel_for_(cv::Range(0, result.rows), [&](const cv::Range &range) {
        for (int y = range.start; y < range.end; ++y) {
            // The row's two source rows and, for a mix, its two weights; a weight of -1: a copy.
            const std::array<int, 3> &row = rows[size_t(y)];
            const Across *a = across.ptr<Across>(row[0] - needed.y);
            const Across *b = across.ptr<Across>(row[1] - needed.y);
            Sample *out = result.ptr<Sample>(y);
            if (row[2] >= 0) {
                const Wide w0 = Wide(row[2]), w1 = Wide(256 - row[2]);
                for (int i = 0; i < n; ++i)
                    out[i] = cv::saturate_cast<Sample>((a[i] * w0 + b[i] * w1 + (Wide(1) << 15)) >> 16);
            } else {
                for (int i = 0; i < n; ++i)
                    out[i] = cv::saturate_cast<Sample>((Wide(a[i]) + 128u) >> 8);
            }
        }
    });
}

// Exactly half the size: the mean of each 2 x 2 pixels, rounded, and of what there is at an odd
// edge.
template<typename Sample>
void averagePairs(const cv::Mat &piece, const cv::Rect &pieceRect, const std::vector<int> &left,
                  const std::vector<int> &right, const std::vector<int> &across, const std::vector<int> &top,
                  const std::vector<int> &bottom, const std::vector<int> &down, cv::Mat &result)
{
    const int cn = piece.channels();
    for (int y = 0; y < result.rows; ++y) {
        const Sample *a = piece.ptr<Sample>(top[size_t(y)] - pieceRect.y);
        const Sample *b = piece.ptr<Sample>(bottom[size_t(y)] - pieceRect.y);
        Sample *out = result.ptr<Sample>(y);
        const int rows = down[size_t(y)];
        for (int x = 0; x < result.cols; ++x) {
            const int l = left[size_t(x)], r = right[size_t(x)], columns = across[size_t(x)];
            for (int c = 0; c < cn; ++c) {
                Sample &value = out[x * cn + c];
                if (rows == 2 && columns == 2) {
                    value = Sample((uint32_t(a[l + c]) + a[r + c] + b[l + c] + b[r + c] + 2) >> 2);
                } else {
                    uint32_t sum = a[l + c] + (columns == 2 ? a[r + c] : 0);
                    if (rows == 2)
                        sum += b[l + c] + (columns == 2 ? b[r + c] : 0);
                    value = cv::saturate_cast<Sample>(float(sum) / float(columns * rows));
                }
            }
        }
    }
}

} // namespace

cv::Mat ExactResize::resizeExact(const cv::Mat &piece, const cv::Rect &pieceRect, const cv::Rect &targetRect) const
{
    CV_Assert(piece.depth() == CV_8U || piece.depth() == CV_16U);
    const int cn = piece.channels();
    const std::vector<Tap> columns = taps(targetRect.x, targetRect.x + targetRect.width, true);
    const std::vector<Tap> rowTaps = taps(targetRect.y, targetRect.y + targetRect.height, false);

    const cv::Rect needed = sourceRect(targetRect);
    // A Mix tap with weights 256 and 0 is a copy of the first pixel in 1/256: the edges'
    // taps become that.
    std::vector<int> offsets(columns.size()), first(columns.size()), second(columns.size());
    for (size_t x = 0; x < columns.size(); ++x) {
        const Tap &tap = columns[x];
        offsets[x] = (tap.first - pieceRect.x) * cn;
        first[x] = tap.kind == Tap::Mix ? tap.fixed[0] : 256;
        second[x] = tap.kind == Tap::Mix ? tap.fixed[1] : 0;
    }
    std::vector<std::array<int, 3>> rows(rowTaps.size());
    for (size_t y = 0; y < rowTaps.size(); ++y)
        rows[y] = {rowTaps[y].first, rowTaps[y].second, rowTaps[y].kind == Tap::Mix ? rowTaps[y].fixed[0] : -1};
    cv::Mat result(targetRect.height, targetRect.width, piece.type());
    if (piece.depth() == CV_8U)
        interpolateExact<uchar, ushort, uint32_t>(piece, pieceRect, needed, offsets, first, second, rows, result);
    else
        interpolateExact<ushort, int32_t, uint64_t>(piece, pieceRect, needed, offsets, first, second, rows, result);
    return result;
}

cv::Mat ExactResize::resizePairs(const cv::Mat &piece, const cv::Rect &pieceRect, const cv::Rect &targetRect) const
{
    CV_Assert(piece.depth() == CV_8U || piece.depth() == CV_16U);
    const int cn = piece.channels();
    const std::vector<Tap> columns = taps(targetRect.x, targetRect.x + targetRect.width, true);
    const std::vector<Tap> rowTaps = taps(targetRect.y, targetRect.y + targetRect.height, false);
    std::vector<int> left, right, across, top, bottom, down;
    for (const Tap &column : columns) {
        left.push_back((column.first - pieceRect.x) * cn);
        right.push_back((column.second - pieceRect.x) * cn);
        across.push_back(column.kind == Tap::Pair ? 2 : 1);
    }
    for (const Tap &row : rowTaps) {
        top.push_back(row.first);
        bottom.push_back(row.second);
        down.push_back(row.kind == Tap::Pair ? 2 : 1);
    }
    cv::Mat result(targetRect.height, targetRect.width, piece.type());
    if (piece.depth() == CV_8U)
        averagePairs<uchar>(piece, pieceRect, left, right, across, top, bottom, down, result);
    else
        averagePairs<ushort>(piece, pieceRect, left, right, across, top, bottom, down, result);
    return result;
}

// Copies whole pixels as bytes, so it works for any depth and channel count. Only the first index
// of each tap is needed, as nearestTap() sets both alike.
cv::Mat ExactResize::resizeNearest(const cv::Mat &piece, const cv::Rect &pieceRect, const cv::Rect &targetRect) const
{
    const size_t pixel = piece.elemSize();
    const std::vector<Tap> columns = taps(targetRect.x, targetRect.x + targetRect.width, true);
    const std::vector<Tap> rows = taps(targetRect.y, targetRect.y + targetRect.height, false);
    cv::Mat result(targetRect.height, targetRect.width, piece.type());
    for (size_t y = 0; y < rows.size(); ++y) {
        const uchar *in = piece.ptr<uchar>(rows[y].first - pieceRect.y);
        uchar *out = result.ptr<uchar>(int(y));
        for (size_t x = 0; x < columns.size(); ++x)
            std::copy_n(in + size_t(columns[x].first - pieceRect.x) * pixel, pixel, out + x * pixel);
    }
    return result;
}

} // namespace Engine
