#include "engine/imagefile.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QTemporaryFile>

namespace Engine {

namespace ImageFile {

const std::array<Format, 3> &formats()
{
    static const std::array<Format, 3> table = {{
        {"JPEG", {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
        {"BMP", {QStringLiteral("bmp")}},
        {"PNG", {QStringLiteral("png")}},
    }};
    return table;
}

QStringList suffixList()
{
    QStringList list;
    for (const Format &format : formats()) {
        for (const QString &suffix : format.suffixes)
            list << QLatin1Char('.') + suffix;
    }
    return list;
}

QByteArray formatFor(const QString &fileName)
{
    return QFileInfo(fileName).suffix().toLower().toLatin1();
}

bool isWritableName(const QString &fileName)
{
    const QString suffix = QString::fromLatin1(formatFor(fileName));
    for (const Format &format : formats()) {
        if (format.suffixes.contains(suffix))
            return true;
    }
    return false;
}

Target checkTarget(const QString &fileName)
{
    const QFileInfo target(fileName);
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        return Target::NoFolder;
    if (target.exists() && !target.isFile())
        return Target::NotAFile;
    // What the atomic write does first: a new file beside the target. The probe is removed
    // when it goes out of scope.
    QTemporaryFile probe(QDir(target.absolutePath()).filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (probe.open())
        return Target::Writable;
    return target.exists() && target.isWritable() ? Target::Writable : Target::Refused;
}

bool write(const QImage &image, const QString &fileName, int quality)
{
    const QByteArray format = formatFor(fileName);
    if (image.isNull() || !isWritableName(fileName))
        return false;

    // Renaming a temporary over a device or a pipe would replace it with a plain file.
    const QFileInfo target(fileName);
    if (target.exists() && !target.isFile())
        return false;

    QSaveFile file(fileName);
    // A folder that refuses new files but holds a file the user may write (a shared folder, a
    // read-only one with a writable file in it): the file is written in place, as any editor
    // would. The trade-off: there, and only there, a write that fails halfway (a full disk, an
    // encoder error) leaves the file cut short instead of whole.
    file.setDirectWriteFallback(true);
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

} // namespace Engine
