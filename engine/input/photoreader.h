#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

namespace Engine {

// Reading one photo from a file, the one way the source list and the command line read them.
//
// Only regular files are opened (a pipe or a device would block or never end). The size is
// read from the file's header and checked against PhotoLimits::maxPixels and
// PhotoLimits::minSide before anything is decoded, so a file that claims an enormous picture
// costs milliseconds, not gigabytes, and one too small to stitch is refused when it is added. The
// picture is decoded upright: the orientation a camera records (EXIF) is applied, so the
// thumbnail and the stitch see the same pixels. A file whose data is missing or corrupt (a JPEG
// cut short or reported corrupt by its decoder, a BMP shorter than its pixel rows, a GIF whose
// first picture's data is cut short, any file
// whose header reads but whose pixels do not) is refused as damaged; bytes after a complete
// photo's end, as cameras often leave them, are not looked at.
namespace PhotoReader {

enum class Problem {
    None,       // image holds the upright picture
    Unreadable, // not a regular file, cannot be opened, or not a picture of a known format
    TooLarge,   // the header's size (in size) is more than PhotoLimits::maxPixels
    TooSmall,   // a side of the header's size (in size) is under PhotoLimits::minSide
    Damaged,    // the header reads, the pixels are missing or corrupt
};

struct Result
{
    QImage image;  // null unless problem is None
    Problem problem = Problem::Unreadable;
    QSize size;    // the upright size the header gives; invalid when it could not be read
    // The photo has a colour profile that cannot be read: its colours are taken as sRGB. The
    // decoders' own complaints about it are not printed.
    bool profileIgnored = false;

    bool succeeded() const { return problem == Problem::None; }
};

Result read(const QString &fileName);

// The upright size fileName's header gives, without decoding; invalid when it cannot be read.
QSize headerSize(const QString &fileName);

// What went wrong with fileName, for the user: "Cannot read file %1." and its more precise
// kin. The texts belong to the main window (translation context MainWindow); where no
// translator is installed, as in the command line, they are English.
QString message(const Result &result, const QString &fileName);

} // namespace PhotoReader

} // namespace Engine
