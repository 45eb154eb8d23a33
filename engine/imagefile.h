#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

class QImage;

namespace Engine {

// Writing one image file, the format taken from the file name's suffix.
namespace ImageFile {

// A format the program writes, and the suffixes (lower case, without the dot) that choose it.
struct Format
{
    const char *name; // as the file dialog's filter names it, e.g. "JPEG"
    QStringList suffixes;
};

// The formats written, in the order Save As lists them: JPEG, BMP, PNG. Save As and the
// command line write these and no others (the image library knows more, but some of them
// silently change the picture, as an icon file shrinks it to 256 pixels).
const std::array<Format, 3> &formats();

// Every suffix of formats(), in that order, each with its dot: ".jpg", ".jpeg", ".bmp", ".png".
QStringList suffixList();

// The lower-cased suffix, as QImageWriter derives a format from a file name; empty when the
// name has none.
QByteArray formatFor(const QString &fileName);

// Whether the file name's suffix chooses one of formats(), in any case.
bool isWritableName(const QString &fileName);

// Whether a write to fileName can succeed, checked without writing it: the folder exists and
// takes a new file (the temporary the atomic write renames into place), or, where the folder
// refuses new files, fileName is an existing regular file this user may write. Nothing is left
// behind. The format and the disk space are not checked.
enum class Target { Writable, NoFolder, NotAFile, Refused };
Target checkTarget(const QString &fileName);

// Writes image to fileName in the suffix's format with the given quality (as QImage::save
// takes it). The file is written to a temporary beside it and renamed into place only when the
// encoder and the disk have succeeded, so a failed write leaves an existing file whole; only
// where the folder refuses the temporary but the existing file may be written is the file
// written in place (see the trade-off in the implementation). A suffix that is not one of
// formats(), a null image and a name that exists but is not a regular file (a folder, a
// device, a pipe) fail without touching anything.
bool write(const QImage &image, const QString &fileName, int quality);

} // namespace ImageFile

} // namespace Engine
