#pragma once

#include "engine/input/photoreader.h"

#include <QColorSpace>

namespace Engine {

// A camera's RAW file (DNG and the makers' own formats LibRaw reads) developed with LibRaw from
// the file's bytes in memory: a plain development, the same for every photo of a set, as
// photographers expect of a stitcher's input and not of a RAW developer. The camera's white
// balance as shot, its colour matrix into the output space (sRGB: outputSpace), the sRGB tone
// curve, no automatic brightening (which would make each photo of a panorama as bright as its
// own histogram says), highlights clipped, the orientation from the RAW's own flag, 16 bits a
// channel. A file LibRaw does not take as RAW is UnknownFormat (the reader then tries a TIFF
// as a plain picture); one whose data runs out or does not decode is Damaged.
namespace RawPhoto {

// The space a RAW photo is developed into, given as its colour space (the panorama embeds its
// profile).
QColorSpace outputSpace();

PhotoReader::Result read(const uchar *data, qint64 size);

// The upright size LibRaw's identification gives (invalid when it does not take the file as
// RAW); a RAW photo is always developed at 16 bits.
PhotoReader::Header header(const uchar *data, qint64 size);

} // namespace RawPhoto

} // namespace Engine
