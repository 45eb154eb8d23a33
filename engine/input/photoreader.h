#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

namespace Engine {

// Reading one photo from a file, the one way the source list and the command line read them.
//
// Only regular files are opened (a pipe or a device would block or never end). The kind of
// file is recognised from its content (PhotoFormats): JPEG, PNG, BMP and GIF through Qt's image
// reader, TIFF through libtiff, HEIF through libheif, camera RAW and DNG through LibRaw. The size
// is read from the file's header and checked against PhotoLimits::maxPixels and
// PhotoLimits::minSide before anything is decoded, so a file that claims an enormous picture
// costs milliseconds, not gigabytes, and one too small to stitch is refused when it is added. The
// picture is decoded upright: the orientation a camera records (EXIF, TIFF's tag, HEIF's
// rotation and mirror, a RAW's own flag) is applied, so the thumbnail and the stitch see the
// same pixels. A file whose data is missing or corrupt (a JPEG cut short or reported corrupt by
// its decoder, a BMP shorter than its pixel rows, a GIF whose first picture's data is cut short,
// a TIFF, HEIF or RAW file whose decoder reports an error or runs out of data, any file whose
// header reads but whose pixels do not) is refused as damaged; bytes after a complete photo's
// end, as cameras often leave them, are not looked at.
//
// The picture keeps the depth the file has: 8 bits a channel as Format_RGB32 (Format_ARGB32
// with alpha, or what Qt's reader gives), more as Format_RGBX64 (Format_RGBA64 with alpha),
// every sample scaled to the full 16 bits. Its colour space is the file's profile (invalid
// where it has none: sRGB); a RAW photo is developed into sRGB (RawPhoto).
namespace PhotoReader {

enum class Problem {
    None,          // image holds the upright picture
    Unreadable,    // cannot be opened (detail: the system's reason)
    NotAFile,      // a folder, a pipe, a device: not a regular file
    UnknownFormat, // not a photo of a kind the program reads
    Unsupported,   // a kind the program reads, in a variant it does not (detail: which)
    TooLarge,      // the header's size (in size) is more than PhotoLimits::maxPixels
    TooSmall,      // a side of the header's size (in size) is under PhotoLimits::minSide
    Damaged,       // the header reads, the pixels are missing or corrupt
};

struct Result
{
    QImage image;  // null unless problem is None
    Problem problem = Problem::Unreadable;
    QSize size;    // the upright size the header gives; invalid when it could not be read
    // The photo has a colour profile that cannot be read: its colours are taken as sRGB. The
    // decoders' own complaints about it are not printed.
    bool profileIgnored = false;
    QString detail; // what the system or the decoding library said, for Unreadable and Unsupported

    bool succeeded() const { return problem == Problem::None; }
};

Result read(const QString &fileName);

// What a photo's header says, without decoding: the upright size (invalid when it cannot be
// read) and whether read() gives the picture at 16 bits a channel (hasDeepChannels), which
// doubles what the job holds of it.
struct Header
{
    QSize size;
    bool deep = false;
};

Header header(const QString &fileName);

// What went wrong with fileName, for the user: "Cannot read file %1: " and the reason. The
// texts belong to the main window (translation context MainWindow); where no translator is
// installed, as in the command line, they are English.
QString message(const Result &result, const QString &fileName);

// For the decoders of each kind of file: a refusal, and the problem (TooLarge, TooSmall or
// None) of a photo whose header gives this upright size.
Result refused(Problem problem, QSize size = QSize(), const QString &detail = QString());
Problem sizeProblem(const QSize &size);

} // namespace PhotoReader

} // namespace Engine
