#pragma once

#include <QByteArray>
#include <QtGlobal>

typedef struct tiff TIFF; // libtiff's handle, as tiffio.h declares it

namespace Engine {

// A panorama's EXIF (MetadataBlocks::exif) written into a TIFF file that libtiff writes, in
// the file's own EXIF and GPS directories: TIFF keeps its EXIF in its main directory and in the
// sub-directories it points to, not as one block. libtiff writes every entry with the type its
// own tables give the tag; a tag libtiff does not know is left out (the interoperability
// directory among them: it names JPEG's rules and means nothing in a TIFF).
//
// The directories are written before the picture, so nothing is rewritten and no part of the
// picture needs to be held: a file of any size is written as it streams.
//
//     TIFF *tiff = TIFFOpen(name, "w8");      // or "w"
//     TiffExif exif(blocks.exif);
//     exif.writeDirectories(tiff);            // first, before any field of the picture is set
//     TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width); ...   // the picture's own fields
//     exif.setImageFields(tiff);              // with them: the main directory's share
//     TIFFWriteScanline(...) ...; TIFFClose(tiff);
//
// Errors leave the EXIF out, never the picture: a failed step writes nothing the file depends on.
class TiffExif
{
public:
    explicit TiffExif(const QByteArray &exif);

    // Writes the EXIF and the GPS directories, those of them that have a tag libtiff knows, and
    // leaves tiff on a new, empty directory for the picture. tiff must be open for writing with
    // no field of its first picture set yet. False when libtiff failed to write a directory.
    bool writeDirectories(TIFF *tiff);

    // Sets the main directory's descriptive tags the EXIF has (description, make, model,
    // software, date, artist, host computer, copyright) and the pointers to the directories
    // writeDirectories() wrote. Called while the picture's fields are set, before its pixels.
    void setImageFields(TIFF *tiff) const;

private:
    QByteArray exif;
    quint64 exifDirectory = 0; // offsets in the file; 0 while not written
    quint64 gpsDirectory = 0;
};

} // namespace Engine
