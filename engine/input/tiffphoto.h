#pragma once

#include "engine/input/photoreader.h"

namespace Engine {

// A TIFF photo's first picture, read with libtiff from the file's bytes in memory.
//
// Samples of 16 bits (grey or RGB, with or without alpha, in strips or tiles, either planar
// layout, any compression libtiff decodes) keep their 16 bits; everything else libtiff's RGBA
// interface reads (8 bits and fewer, palettes, YCbCr, CMYK, 16-bit ones of those kinds) comes
// as 8 bits a channel. The orientation tag is applied and the embedded ICC profile gives the
// colour space (a profile Qt cannot read is ignored: profileIgnored). Kinds libtiff cannot turn into colours (floating-point or 32-bit samples, ...)
// are Unsupported with libtiff's reason; an error while decoding (a strip cut short or beyond
// the file's end, corrupt compressed data) is Damaged.
namespace TiffPhoto {

PhotoReader::Result read(const uchar *data, qint64 size);

// The upright size the first directory gives (invalid when it does not read) and whether its
// samples are kept at 16 bits.
PhotoReader::Header header(const uchar *data, qint64 size);

} // namespace TiffPhoto

} // namespace Engine
