#include "engine/imagefile.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

namespace ImageFile {

QByteArray formatFor(const QString &fileName)
{
    return QFileInfo(fileName).suffix().toLower().toLatin1();
}

bool write(const QImage &image, const QString &fileName, int quality)
{
    const QByteArray format = formatFor(fileName);
    if (image.isNull() || format.isEmpty())
        return false;

    // Renaming a temporary over a device or a pipe would replace it with a plain file.
    const QFileInfo target(fileName);
    if (target.exists() && !target.isFile())
        return false;

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;

    // A device has no file name to guess the format from, so it is given explicitly.
    QImageWriter writer(&file, format);
    if (quality >= 0)
        writer.setQuality(qMin(quality, 100));
    if (!writer.write(image))
        return false; // the unsaved file discards its temporary
    return file.commit();
}

} // namespace ImageFile
