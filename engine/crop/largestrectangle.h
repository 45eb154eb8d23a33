#pragma once

#include <QRect>

class QImage;

namespace Engine {

// The largest axis-aligned rectangle made only of covered pixels of a coverage mask
// (CoverageMask: Format_Mono, colour index 1 covered), in mask pixels with inclusive corners,
// as QImage::copy() takes it. A null rectangle when no pixel is covered or the mask is not
// Format_Mono.
//
// Among rectangles of the same largest area the answer is the topmost, then the leftmost,
// then the widest of them, so the same mask always gives the same rectangle.
//
// Exact, in one pass over the rows: each row turns into a histogram of how many covered pixels
// stand above each column, and a stack over that histogram yields every rectangle that cannot
// grow sideways or upwards with its bottom on that row. Time grows with the number of pixels,
// memory with the width.
QRect largestCoveredRectangle(const QImage &mask);

} // namespace Engine
