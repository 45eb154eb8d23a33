#pragma once

#include "engine/input/photoreader.h"

namespace Engine {

// A HEIF photo (HEIC from a phone, or any HEIF whose codec libheif decodes) read with libheif
// from the file's bytes in memory: the primary image, with its crop, rotation and mirror (clap,
// irot, imir) applied as the format defines them (HeifTransforms; the EXIF orientation of a HEIF
// only repeats them and is not applied again), its alpha, and its colour space from the ICC profile or the nclx
// description. 8-bit images come as 8 bits a channel, 10 and 12-bit ones as 16 (each value
// scaled to the full range). Decoding is strict: a warning of the decoder, a box or a
// bitstream cut short or corrupt is Damaged; a codec or feature libheif lacks is Unsupported.
namespace HeifPhoto {

PhotoReader::Result read(const uchar *data, qint64 size);

// The primary image's upright size from the boxes (invalid when they do not read) and whether
// it comes at 16 bits (more than 8 bits of luma).
PhotoReader::Header header(const uchar *data, qint64 size);

} // namespace HeifPhoto

} // namespace Engine
