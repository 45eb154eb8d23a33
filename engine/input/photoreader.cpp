#include "engine/input/photoreader.h"

#include "engine/input/decodermessages.h"
#include "engine/input/filename.h"
#include "engine/input/heifphoto.h"
#include "engine/input/imageconvert.h"
#include "engine/input/photoformats.h"
#include "engine/input/photointegrity.h"
#include "engine/input/photolimits.h"
#include "engine/input/rawphoto.h"
#include "engine/input/regularfile.h"
#include "engine/input/tiffphoto.h"

#include <QByteArray>
#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QStringList>


namespace Engine {

namespace PhotoReader {

namespace {

// The window's texts, read by the window through message() (the translation keys).
const char *const context = "MainWindow";
const char *const unreadableText = QT_TRANSLATE_NOOP("MainWindow", "Cannot read file %1.");
const char *const systemReasonText = QT_TRANSLATE_NOOP("MainWindow", "Cannot read file %1: %2.");
const char *const notAFileText = QT_TRANSLATE_NOOP("MainWindow", "Cannot read file %1: it is not a regular file.");
const char *const unknownFormatText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot read file %1: it is not a photo in a format the program reads (%2).");
const char *const unsupportedText =
    QT_TRANSLATE_NOOP("MainWindow", "Cannot read file %1: the program does not read this kind of photo (%2).");
const char *const tooLargeText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot read file %1: the photo has %2 x %3 pixels, more than the %4 megapixels a photo may have.");
const char *const tooSmallText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot read file %1: the photo has %2 x %3 pixels, too few to stitch: a photo needs at least %4 "
                  "pixels a side.");
const char *const damagedText =
    QT_TRANSLATE_NOOP("MainWindow", "Cannot read file %1: the photo is damaged or incomplete.");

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

// Through Qt's image reader: JPEG, PNG, BMP, GIF and the other formats it knows.
Result readWithQt(QFile &file, const DecoderMessages &messages)
{
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    // The header alone: a format that cannot tell its size is not decoded blind.
    const QSize size = uprightSize(reader);
    if (!size.isValid())
        return refused(reader.canRead() ? Problem::Damaged : Problem::UnknownFormat);
    const Problem sizeRefusal = sizeProblem(size);
    if (sizeRefusal != Problem::None)
        return refused(sizeRefusal, size);

    // A file cut short is refused before the decoder spends time on it.
    if (!structureIsWhole(file, reader.format()))
        return refused(Problem::Damaged, size);
    Result result;
    result.size = size;
    result.image = reader.read();
    if (messages.damage > 0)
        result.image = QImage();
    // A header that reads with pixels that do not is damage too.
    if (result.image.isNull())
        return refused(Problem::Damaged, size);
    result.problem = Problem::None;
    return result;
}

// A TIFF is a plain picture, a DNG, or one of the RAW formats built on TIFF: LibRaw knows the
// RAW ones and passes the rest to libtiff.
Result readTiff(const uchar *data, qint64 size)
{
    Result raw = RawPhoto::read(data, size);
    return raw.problem == Problem::UnknownFormat ? TiffPhoto::read(data, size) : raw;
}

// A file with a RAW signature that LibRaw does not take is a damaged one.
Result readRaw(const uchar *data, qint64 size)
{
    Result raw = RawPhoto::read(data, size);
    return raw.problem == Problem::UnknownFormat ? refused(Problem::Damaged) : raw;
}

// The file's bytes handed to a decoder of the libraries that read from memory: mapped (only
// the pages the decoder touches are read), or read whole where the file cannot be mapped.
template<typename Decode>
auto readMapped(QFile &file, Decode decode) -> decltype(decode(nullptr, 0))
{
    const qint64 size = file.size();
    uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
    if (mapped) {
        auto result = decode(mapped, size);
        file.unmap(mapped);
        return result;
    }
    QByteArray bytes;
    if (file.seek(0))
        bytes = file.readAll();
    return decode(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size());
}

// The decoder's header for the kinds read from memory; for TIFF, LibRaw's when it takes the
// file as RAW.
Header mappedHeader(QFile &file, PhotoFormats::Decoder decoder)
{
    return readMapped(file, [decoder](const uchar *data, qint64 size) {
        switch (decoder) {
        case PhotoFormats::Decoder::Tiff: {
            const Header raw = RawPhoto::header(data, size);
            return raw.size.isValid() ? raw : TiffPhoto::header(data, size);
        }
        case PhotoFormats::Decoder::Heif:
            return HeifPhoto::header(data, size);
        case PhotoFormats::Decoder::Raw:
            return RawPhoto::header(data, size);
        case PhotoFormats::Decoder::Qt:
            break;
        }
        return Header();
    });
}

} // namespace

Result refused(Problem problem, QSize size, const QString &detail)
{
    Result result;
    result.problem = problem;
    result.size = size;
    result.detail = detail;
    return result;
}

Problem sizeProblem(const QSize &size)
{
    if (qint64(size.width()) * size.height() > PhotoLimits::maxPixels)
        return Problem::TooLarge;
    if (qMin(size.width(), size.height()) < PhotoLimits::minSide)
        return Problem::TooSmall;
    return Problem::None;
}

Header header(const QString &fileName)
{
    QFile file;
    if (openRegularFile(fileName, file) != FileOpening::Opened)
        return Header();
    const DecoderMessages silenced; // a damaged profile is told when the photo is read
    const PhotoFormats::Decoder decoder = PhotoFormats::decoderFor(file.peek(PhotoFormats::headBytes));
    if (decoder != PhotoFormats::Decoder::Qt)
        return mappedHeader(file, decoder);
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    return Header{uprightSize(reader), isDeepFormat(reader.imageFormat())};
}

Result read(const QString &fileName)
{
    QFile file;
    QString reason;
    switch (openRegularFile(fileName, file, &reason)) {
    case FileOpening::Opened:
        break;
    case FileOpening::Unreadable:
        return refused(Problem::Unreadable, QSize(), reason);
    case FileOpening::NotAFile:
        return refused(Problem::NotAFile);
    }

    // From the header on: a profile may be read with it.
    const DecoderMessages messages;
    Result result;
    using PhotoFormats::Decoder;
    switch (PhotoFormats::decoderFor(file.peek(PhotoFormats::headBytes))) {
    case Decoder::Tiff:
        result = readMapped(file, &readTiff);
        break;
    case Decoder::Heif:
        result = readMapped(file, &HeifPhoto::read);
        break;
    case Decoder::Raw:
        result = readMapped(file, &readRaw);
        break;
    case Decoder::Qt:
        result = readWithQt(file, messages);
        break;
    }
    result.profileIgnored = result.profileIgnored
                            || (result.succeeded() && messages.profile > 0 && !result.image.colorSpace().isValid());
    return result;
}

QString message(const Result &result, const QString &fileName)
{
    const auto text = [](const char *source) { return QCoreApplication::translate(context, source); };
    switch (result.problem) {
    case Problem::None:
        return QString();
    case Problem::Unreadable:
        if (result.detail.isEmpty())
            return text(unreadableText).arg(fileName);
        return text(systemReasonText).arg(fileName, result.detail);
    case Problem::NotAFile:
        return text(notAFileText).arg(fileName);
    case Problem::UnknownFormat:
        return text(unknownFormatText).arg(fileName, PhotoFormats::namesInWords());
    case Problem::Unsupported:
        return text(unsupportedText).arg(fileName, result.detail);
    case Problem::TooLarge:
        return text(tooLargeText)
            .arg(fileName, QString::number(result.size.width()), QString::number(result.size.height()),
                 QString::number(PhotoLimits::maxPixels / 1'000'000));
    case Problem::TooSmall:
        return text(tooSmallText)
            .arg(fileName, QString::number(result.size.width()), QString::number(result.size.height()),
                 QString::number(PhotoLimits::minSide));
    case Problem::Damaged:
        return text(damagedText).arg(fileName);
    }
    return text(unreadableText).arg(fileName);
}

} // namespace PhotoReader

} // namespace Engine
