#pragma once

#include <QByteArray>

namespace Engine {

// What a written picture file carries besides its pixels, as the blocks the file formats embed.
struct MetadataBlocks
{
    QByteArray iccProfile; // an ICC colour profile; empty for none (the pixels are then sRGB)
    QByteArray exif;       // EXIF in its TIFF structure (byte-order mark first), as a JPEG's APP1
                           // segment holds it after "Exif\0\0" and a PNG's eXIf chunk holds it
    QByteArray xmp;        // an XMP packet, UTF-8 XML; empty for none

    bool isEmpty() const { return iccProfile.isEmpty() && exif.isEmpty() && xmp.isEmpty(); }
};

} // namespace Engine
