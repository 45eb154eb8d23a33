#pragma once

#include <QImage>
#include <QRect>

namespace cv {
class Mat;
}

namespace Engine {

// Which pixels of a panorama the photos cover, one bit per pixel: a QImage of
// Format_Mono whose colour index 1 (white) marks a covered pixel and 0 (black) an empty one.
// At an eighth of a byte per pixel it stays small beside the panorama it belongs to, and
// QImage::copy() crops it with the same rectangle as the panorama.
namespace CoverageMask {

// A mask of the given size with nothing covered; null when it cannot be allocated.
QImage create(int width, int height);

// The library's 8-bit mask (non-zero: covered) packed into a bit mask of the same size, row by
// row without a full-size intermediate. Null when the mask is empty or not 8-bit single
// channel, or the bits cannot be allocated.
QImage fromMat(const cv::Mat &mask);

// The part of the mask inside rect (clipped to the mask), as QImage::copy() gives it but
// shifting whole bytes rather than going pixel by pixel: Crop cuts the mask with the panorama.
// Null when nothing of rect lies inside the mask.
QImage cut(const QImage &mask, const QRect &rect);

// Packs rows of the library's 8-bit mask (non-zero: covered; as wide as mask) into mask from
// row top on: a mask made band by band. False when they do not fit.
bool setRows(QImage &mask, int top, const cv::Mat &rows);

inline bool isCovered(const QImage &mask, int x, int y)
{
    return mask.pixelIndex(x, y) == 1;
}

} // namespace CoverageMask

} // namespace Engine
