#pragma once

#include <QtGlobal>

namespace Engine {

// Whether a photo file's bytes are all there, judged from its structure alone. Decoders fill
// what is missing with grey and carry on; these checks tell a cut file from a whole one.
namespace PhotoIntegrity {

// A JPEG is whole when its markers, segments and entropy-coded scans lead to the end-of-image
// marker. Bytes after that marker (camera makers' extras) are not looked at.
bool jpegReachesEnd(const uchar *data, qint64 size);

// An uncompressed BMP is whole when the file holds every pixel row its header announces.
// Run-length encoded ones cannot be judged without decoding and count as whole.
bool bmpHoldsItsRows(const uchar *data, qint64 size);

// A GIF is whole when its blocks lead, sub-block by sub-block, through the end of the first
// picture's data (the one that is read). Later frames of an animation are not looked at.
bool gifHoldsFirstPicture(const uchar *data, qint64 size);

} // namespace PhotoIntegrity

} // namespace Engine
