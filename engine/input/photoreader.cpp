#include "engine/input/photoreader.h"

#include "engine/input/decodermessages.h"
#include "engine/input/filename.h"
#include "engine/input/photointegrity.h"
#include "engine/input/photolimits.h"

#include <QByteArray>
#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Engine {

namespace PhotoReader {

namespace {

// The window's texts, read by the window through message() (the translation keys).
const char *const context = "MainWindow";
const char *const unreadableText = QT_TRANSLATE_NOOP("MainWindow", "Cannot read file %1.");
const char *const tooLargeText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot read file %1: the photo has %2 x %3 pixels, more than the %4 megapixels a photo may have.");
const char *const tooSmallText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot read file %1: the photo has %2 x %3 pixels, too few to stitch: a photo needs at least %4 "
                  "pixels a side.");
const char *const damagedText =
    QT_TRANSLATE_NOOP("MainWindow", "Cannot read file %1: the photo is damaged or incomplete.");

Result refused(Problem problem, QSize size = QSize())
{
    Result result;
    result.problem = problem;
    result.size = size;
    return result;
}

// Opens fileName for reading only if it is a regular file. The type is checked on the opened
// file itself, and the open does not wait: a pipe without a writer would block a plain open.
bool openRegularFile(const QString &fileName, QFile &file)
{
    const int fd = ::open(FileName::encode(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// Whether the file's structure holds all the photo's data (see PhotoIntegrity).
bool structureIsWhole(QFile &file, const QByteArray &format)
{
    const bool jpeg = format == "jpeg";
    const bool gif = format == "gif";
    if (!jpeg && !gif && format != "bmp")
        return true;
    const qint64 size = file.size();
    uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
    QByteArray copy;
    if (!mapped) {
        // The decoder goes on reading where it stopped.
        const qint64 decoderAt = file.pos();
        if (!file.seek(0))
            return false;
        copy = file.readAll();
        if (!file.seek(decoderAt))
            return false;
    }
    const uchar *data = mapped ? mapped : reinterpret_cast<const uchar *>(copy.constData());
    const qint64 length = mapped ? size : copy.size();
    const bool whole = jpeg  ? PhotoIntegrity::jpegReachesEnd(data, length)
                       : gif ? PhotoIntegrity::gifHoldsFirstPicture(data, length)
                             : PhotoIntegrity::bmpHoldsItsRows(data, length);
    if (mapped)
        file.unmap(mapped);
    return whole;
}

// The size the reader's header gives, turned as the picture will be; invalid when it gives none.
QSize uprightSize(QImageReader &reader)
{
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return QSize();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

} // namespace

QSize headerSize(const QString &fileName)
{
    QFile file;
    if (!openRegularFile(fileName, file))
        return QSize();
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const DecoderMessages silenced; // a damaged profile is told when the photo is read
    return uprightSize(reader);
}

Result read(const QString &fileName)
{
    QFile file;
    if (!openRegularFile(fileName, file))
        return refused(Problem::Unreadable);

    // From the header on: a profile may be read with it.
    DecoderMessages messages;
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    // The header alone: a format that cannot tell its size is not decoded blind.
    const QSize size = uprightSize(reader);
    if (!size.isValid())
        return refused(Problem::Unreadable);
    if (qint64(size.width()) * size.height() > PhotoLimits::maxPixels)
        return refused(Problem::TooLarge, size);
    if (qMin(size.width(), size.height()) < PhotoLimits::minSide)
        return refused(Problem::TooSmall, size);

    // A file cut short is refused before the decoder spends time on it.
    if (!structureIsWhole(file, reader.format()))
        return refused(Problem::Damaged, size);
    Result result;
    result.size = size;
    result.image = reader.read();
    if (messages.damage > 0)
        result.image = QImage();
    result.profileIgnored = messages.profile > 0 && !result.image.colorSpace().isValid();
    // A header that reads with pixels that do not is damage too.
    if (result.image.isNull())
        return refused(Problem::Damaged, size);
    result.problem = Problem::None;
    return result;
}

QString message(const Result &result, const QString &fileName)
{
    switch (result.problem) {
    case Problem::None:
        return QString();
    case Problem::TooLarge:
        return QCoreApplication::translate(context, tooLargeText)
            .arg(fileName, QString::number(result.size.width()), QString::number(result.size.height()),
                 QString::number(PhotoLimits::maxPixels / 1'000'000));
    case Problem::TooSmall:
        return QCoreApplication::translate(context, tooSmallText)
            .arg(fileName, QString::number(result.size.width()), QString::number(result.size.height()),
                 QString::number(PhotoLimits::minSide));
    case Problem::Damaged:
        return QCoreApplication::translate(context, damagedText).arg(fileName);
    case Problem::Unreadable:
        break;
    }
    return QCoreApplication::translate(context, unreadableText).arg(fileName);
}

} // namespace PhotoReader

} // namespace Engine
