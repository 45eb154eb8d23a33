#pragma once

#include <QtGlobal>

namespace Engine {

// How large a photograph the program reads.
namespace PhotoLimits {

// The most pixels a photo may have: about 250 megapixels, far beyond any camera's, while a
// decoded photo of this size still fits in memory several times over.
constexpr qint64 maxPixels = 250'000'000;

// The fewest pixels a photo's side may have. The stitcher looks for seams at a tenth of a
// megapixel, scaling every photo by what brings the first one there: a photo of maxPixels
// shrinks to 1/50 of its sides. A shorter side than this would shrink to nothing (the library
// fails), and a photo this small holds no features to join anyway.
constexpr int minSide = 50;

// The widest pixel the image readers decode to (16-bit RGBA PNG), for the reader's own limit.
constexpr qint64 maxDecodedBytesPerPixel = 8;

// The allocation limit given to QImageReader, in megabytes: a photo of maxPixels decoded at
// the widest pixel fits. Qt 6's default (128 MB) refuses photos of about 34 megapixels and
// more; Qt 5 has no such limit.
constexpr int imageReaderAllocationLimitMb =
    int((maxPixels * maxDecodedBytesPerPixel + (1 << 20) - 1) >> 20);

// Sets the image reader's allocation limit (Qt 6; nothing to do on Qt 5). The app, the
// command-line stitcher and the tests call it once, right after creating the application
// object and before reading any photo.
void applyToImageReader();

} // namespace PhotoLimits

} // namespace Engine
