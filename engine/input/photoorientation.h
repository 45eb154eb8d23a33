#pragma once

#include <QImage>
#include <QSize>

namespace Engine {

// A photo's stored pixels turned upright by the orientation its file records, in the values
// EXIF and TIFF give it: 1 upright, 2 mirrored, 3 turned half round, 4 flipped, 5 mirrored
// along the diagonal (transposed), 6 to be turned a quarter clockwise, 7 transverse, 8 to be
// turned a quarter counter-clockwise. Other values count as upright.
namespace PhotoOrientation {

// Whether the orientation swaps the sides.
bool swapsSides(int orientation);

// The upright size of a picture stored at stored.
QSize uprightSize(const QSize &stored, int orientation);

// The stored picture turned upright, in its own pixel format and colour space.
QImage upright(const QImage &stored, int orientation);

} // namespace PhotoOrientation

} // namespace Engine
