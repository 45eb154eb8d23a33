#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace Engine {

// The kinds of photo file the program reads, and the suffixes that name them: the home of that
// list for the Open Image dialog's filter, for the files a drop or a folder brings and for the
// command line's help. The photo reader recognises a file's kind from its content, never its
// name; the suffixes only pick files out of a folder or a dialog.
namespace PhotoFormats {

// How a kind of file is decoded.
enum class Decoder {
    Qt,   // Qt's image reader: JPEG, PNG, BMP, GIF
    Tiff, // libtiff: 8 and 16 bits a sample
    Heif, // libheif: HEIC and HEIF, 8 to 12 bits
    Raw,  // LibRaw: camera RAW and DNG, developed to 16 bits
};

struct Format
{
    Decoder decoder;
    const char *name;    // for the user, e.g. "TIFF"
    QStringList suffixes; // lower case, without the dot
};

// The kinds read, in the order they are listed to the user.
const std::vector<Format> &formats();

// Every suffix of formats(), lower case, without the dot.
QStringList suffixes();

// The Open Image dialog's name filter: every suffix in lower and in upper case ("*.jpg *.JPG
// ..."), since some file dialogs match names case-sensitively.
QString dialogFilter();

// Whether the file name ends in one of suffixes(), in any case.
bool isPhotoName(const QString &fileName);

// The kinds' names for the user: "JPEG, PNG, BMP, TIFF, HEIF, camera RAW".
QString namesInWords();

// The decoder a file's first bytes call for: Tiff for TIFF's byte-order header (which DNG and
// several RAW formats share: the reader tries LibRaw on those first), Heif for an ISO media file
// of a HEIF brand, Raw for the other RAW signatures, Qt for anything else.
Decoder decoderFor(const QByteArray &head);

// How many of a file's first bytes decoderFor() looks at.
constexpr int headBytes = 32;

} // namespace PhotoFormats

} // namespace Engine
