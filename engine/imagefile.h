#pragma once

#include <QByteArray>
#include <QString>

class QImage;

// Writing one image file, the format taken from the file name's suffix.
namespace ImageFile {

// The lower-cased suffix, as QImageWriter derives a format from a file name; empty when the
// name has none.
QByteArray formatFor(const QString &fileName);

// Writes image to fileName in the suffix's format with the given quality (as QImage::save
// takes it). The file is written to a temporary beside it and renamed into place only when the
// encoder and the disk have succeeded, so a failed write leaves an existing file whole. A
// missing or unknown suffix, a null image and a name that exists but is not a regular file
// (a folder, a device, a pipe) fail without touching anything.
bool write(const QImage &image, const QString &fileName, int quality);

} // namespace ImageFile
