#pragma once

#include "engine/imagefile/imagefilewriter.h"
#include "engine/imagefile/writefailure.h"
#include "engine/metadata/metadatablocks.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <memory>

class QImage;

namespace Engine {
class JobProgress;
}

// Writing one image file, the format taken from the file name's suffix: the formats, their
// limits, the check before any work, the whole picture at once and the writers that take it
// band by band.
namespace Engine::ImageFile {

enum class Kind { Jpeg, Bmp, Png, Tiff };

// A format the program writes, the suffixes (lower case, without the dot) that choose it, and
// the largest picture it holds.
struct Format
{
    Kind kind;
    const char *name; // as the file dialog's filter names it, e.g. "JPEG"
    QStringList suffixes;
    qint64 maxSide;      // the most pixels a side may have
    qint64 maxFileBytes; // the largest file the format can describe; 0 for no limit
    qint64 maxProfileBytes; // the largest ICC profile a file carries; 0 for no limit (a larger
                            // one is left out of the file: profileWarning())
    bool sixteenBits;       // holds 16 bits a channel; a deeper picture is written as 8 otherwise
};

// The formats written, in the order Save As lists them: JPEG, BMP, PNG, TIFF. Save As and the
// command line write these and no others (the image library knows more, but some of them
// silently change the picture, as an icon file shrinks it to 256 pixels).
const std::array<Format, 4> &formats();
const Format &format(Kind kind);

// Every suffix of formats(), in that order, each with its dot: ".jpg", ".jpeg", ".bmp", ...
QStringList suffixList();

// The lower-cased suffix, as QImageWriter derives a format from a file name; empty when the
// name has none.
QByteArray formatFor(const QString &fileName);

// The format the file name's suffix chooses, in any case; null when it chooses none.
const Format *formatOf(const QString &fileName);

// Whether the file name's suffix chooses one of formats(), in any case.
bool isWritableName(const QString &fileName);

// Why a picture of width x height pixels does not fit the format, for the user, naming TIFF
// where another format is too small; empty when it fits.
QString sizeProblem(const Format &format, qint64 width, qint64 height);

// Whether a write to fileName can succeed, checked without writing it: the name chooses one of
// formats(), and FileOutput::check() finds nothing in the way (the folder exists and takes a new
// file, or the existing file may be written in place; no dangling link, no name too long, no
// read-only file). Nothing is left behind. The disk space is not checked.
WriteFailure checkTarget(const QString &fileName);

// Whether a write to fileName would replace the existing file in place, because its folder
// takes no new file (FileOutput): a failed or interrupted write then loses the file as it was.
// The window asks and the command line warns before taking it (inPlaceWarning()).
bool writesInPlace(const QString &fileName);

// The warning before such a write, for the user. A main window text, as cannotWriteMessage().
QString inPlaceWarning(const QString &fileName);

// That fileName's format cannot carry the blocks' colour profile, which its writer leaves out,
// for the user; empty when it can. A main window text, as cannotWriteMessage().
QString profileWarning(const QString &fileName, const MetadataBlocks &blocks);

// A writer that takes the picture band by band and writes fileName in the suffix's format;
// null when the suffix chooses none.
std::unique_ptr<ImageFileWriter> createWriter(const QString &fileName, const ImageFileWriter::Options &options);

// Writes image to fileName in the suffix's format with the given quality (as QImage::save
// takes it) and the metadata. The file is written to a temporary beside it and renamed into
// place only when the encoder and the disk have succeeded, so a failed write leaves an existing
// file whole (see FileOutput for the one exception, a folder that refuses new files). A suffix
// that is not one of formats(), a null image, a picture larger than the format holds and a name
// that exists but is not a regular file fail without touching anything. Without metadata a
// JPEG, PNG or BMP file has the bytes of Qt's own writers. On failure, *failure says why.
// progress, when given, hears of the writing stage band by band; a stop asked for there fails
// the write, leaving the file as it was.
bool write(const QImage &image, const QString &fileName, int quality,
           const MetadataBlocks &metadata = MetadataBlocks(), WriteFailure *failure = nullptr,
           JobProgress *progress = nullptr);

// That fileName cannot be written, for the user; WriteFailure::reason() says why. A main window
// text (translation context MainWindow); English where no translator is installed, as in the
// command line.
QString cannotWriteMessage(const QString &fileName);

} // namespace Engine::ImageFile
