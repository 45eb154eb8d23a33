#pragma once

#include "engine/metadata/camerafocal.h"

#include <QByteArray>
#include <QColorSpace>
#include <QString>
#include <QtGlobal>

namespace Engine {

// What the program keeps of a photo besides its pixels: the colour space they are in and the
// camera's EXIF, read without decoding the pixels again.
//
// The EXIF is kept as Exiv2 parsed it, cut down to what can describe a panorama made from the
// photo (see PanoramaMetadata::blocks()): the picture's description, the camera and the lens,
// the exposure, the dates and the position. Left out on reading: the maker note (a vendor's
// private structure, which describes this one shot, may hold offsets into the original file and
// can fill most of what a JPEG's EXIF segment holds; a lens it names is kept as the standard
// LensModel where the photo has none), the thumbnail, and the tags that describe the photo's
// own pixels (their size, layout, resolution, orientation, subject area and identity). Entries
// whose values cannot be read are left out, and so is a tag too large for a JPEG's EXIF segment
// (Exiv2's encoder drops it); EXIF that does not parse at all, or is still too large, is left
// out whole: the photo is then one without EXIF. Reading never throws.
struct PhotoMetadata
{
    // The most bytes of EXIF a JPEG file carries: its APP1 segment's 65533 bytes of data
    // without the 6 of the "Exif\0\0" signature. Larger EXIF fits no JPEG and is left out.
    static constexpr int maxExifBytes = 65527;

    QColorSpace colourSpace; // as the photo's profile says; invalid when it has none (sRGB)
    QByteArray exif;         // the kept EXIF, a TIFF structure (byte-order mark first); empty for none
    CameraFocal focal;       // what the whole EXIF says of the focal length
    bool profileIgnored = false; // the photo carries a profile that cannot be read (its colours are sRGB)

    // The metadata of the photo file fileName, whose pixels were decoded in decodedSpace (the
    // decoded QImage's colorSpace(): the image reader has read the profile already). The EXIF
    // is read from the file's header segments with Exiv2, never its pixels; only regular files
    // in JPEG, PNG, TIFF, WebP, HEIF or a camera's RAW format are looked into. The image reader forgets the space of a photo
    // it turns a quarter (a phone's portrait, EXIF orientation 5 to 8; Qt 5.15 and 6.4 alike):
    // where decodedSpace is invalid, the profile Exiv2 finds in the header gives the space.
    static PhotoMetadata fromFile(const QString &fileName, const QColorSpace &decodedSpace);

    // The same from a photo file's bytes already in memory (a mapped file, a download).
    static PhotoMetadata fromData(const uchar *data, qint64 size, const QColorSpace &decodedSpace);
};

} // namespace Engine
