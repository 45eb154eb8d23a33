#include "engine/imagefile/imagefile.h"

#include "engine/input/imageconvert.h"
#include "engine/imagefile/bmpwriter.h"
#include "engine/imagefile/fileoutput.h"
#include "engine/imagefile/fileoutputdevice.h"
#include "engine/imagefile/jpegwriter.h"
#include "engine/imagefile/pngwriter.h"
#include "engine/imagefile/tiffwriter.h"
#include "engine/job/jobprogress.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLocale>

#include <opencv2/core.hpp>

#include <limits>

namespace Engine::ImageFile {

namespace {

// The window's texts (the translation keys), read through sizeProblem() and
// cannotWriteMessage().
const char *const sideLimitText =
    QT_TRANSLATE_NOOP("MainWindow", "The panorama is %1 x %2 pixels, but a %3 file holds at most %4 pixels a side.");
const char *const fileLimitText =
    QT_TRANSLATE_NOOP("MainWindow", "The panorama is %1 x %2 pixels, but a %3 file holds at most %4.");
const char *const saveAsTiffText =
    QT_TRANSLATE_NOOP("MainWindow", "Save it as TIFF (.tif), which holds panoramas of any size.");
const char *const cannotWriteText = QT_TRANSLATE_NOOP("MainWindow", "Cannot write file %1.");
const char *const profileTooLargeText = QT_TRANSLATE_NOOP(
    "MainWindow", "The colour profile (%1) is larger than a %2 file carries (%3), so %4 is written without it and "
                  "its colours will be shown as sRGB.");
const char *const inPlaceText = QT_TRANSLATE_NOOP(
    "MainWindow", "The folder of %1 does not take a new file, so the file can only be overwritten in place: if "
                  "writing fails or is interrupted, the existing file is lost.");

// Rows handed to a band writer at a time when a whole picture is written.
constexpr int bandRows = 64;

} // namespace

const std::array<Format, 4> &formats()
{
    static const std::array<Format, 4> table = {{
        // libjpeg refuses more than its JPEG_MAX_DIMENSION, a little under the format's 65,535.
        // A profile goes in at most 255 APP2 segments (their count is a byte), each holding
        // 65,519 bytes of it after its "ICC_PROFILE" header.
        {Kind::Jpeg, "JPEG", {QStringLiteral("jpg"), QStringLiteral("jpeg")}, 65500, 0, 255 * 65519, false},
        // Sides are signed 32-bit numbers, and the file's size an unsigned one.
        {Kind::Bmp, "BMP", {QStringLiteral("bmp")}, std::numeric_limits<qint32>::max(),
         std::numeric_limits<quint32>::max(), 0, false},
        // The format allows 2^31 - 1; libpng, and every reader built on it (Qt's among them),
        // refuses more than 1,000,000 unless told otherwise.
        {Kind::Png, "PNG", {QStringLiteral("png")}, 1000000, 0, 0, true},
        // Sides are unsigned 32-bit numbers; BigTIFF lifts the 4 GB limit of the file.
        {Kind::Tiff, "TIFF", {QStringLiteral("tif"), QStringLiteral("tiff")}, std::numeric_limits<quint32>::max(), 0, 0,
         true},
    }};
    return table;
}

const Format &format(Kind kind)
{
    for (const Format &entry : formats()) {
        if (entry.kind == kind)
            return entry;
    }
    Q_UNREACHABLE();
    return formats().front();
}

QStringList suffixList()
{
    QStringList list;
    for (const Format &entry : formats()) {
        for (const QString &suffix : entry.suffixes)
            list << QLatin1Char('.') + suffix;
    }
    return list;
}

QByteArray formatFor(const QString &fileName)
{
    return QFileInfo(fileName).suffix().toLower().toLatin1();
}

const Format *formatOf(const QString &fileName)
{
    const QString suffix = QString::fromLatin1(formatFor(fileName));
    for (const Format &entry : formats()) {
        if (entry.suffixes.contains(suffix))
            return &entry;
    }
    return nullptr;
}

bool isWritableName(const QString &fileName)
{
    return formatOf(fileName) != nullptr;
}

QString sizeProblem(const Format &format, qint64 width, qint64 height)
{
    const qint64 fileBytes = format.kind == Kind::Bmp ? BmpWriter::headerBytes + BmpWriter::rowBytes(width) * height : 0;
    const bool sideTooLong = width > format.maxSide || height > format.maxSide;
    const bool fileTooLarge = format.maxFileBytes > 0 && fileBytes > format.maxFileBytes;
    if (!sideTooLong && !fileTooLarge)
        return QString();

    const QLocale locale;
    QString problem = sideTooLong ? QCoreApplication::translate("MainWindow", sideLimitText)
                                        .arg(locale.toString(width), locale.toString(height),
                                             QLatin1String(format.name), locale.toString(format.maxSide))
                                  : QCoreApplication::translate("MainWindow", fileLimitText)
                                        .arg(locale.toString(width), locale.toString(height),
                                             QLatin1String(format.name), locale.formattedDataSize(format.maxFileBytes, 1));
    if (format.kind != Kind::Tiff)
        problem += QLatin1Char(' ') + QCoreApplication::translate("MainWindow", saveAsTiffText);
    return problem;
}

WriteFailure checkTarget(const QString &fileName)
{
    if (!isWritableName(fileName)) {
        WriteFailure failure;
        failure.cause = WriteFailure::Cause::UnknownFormat;
        return failure;
    }
    return FileOutput::check(fileName);
}

bool writesInPlace(const QString &fileName)
{
    return isWritableName(fileName) && FileOutput::writesInPlace(fileName);
}

QString inPlaceWarning(const QString &fileName)
{
    return QCoreApplication::translate("MainWindow", inPlaceText).arg(fileName);
}

QString profileWarning(const QString &fileName, const MetadataBlocks &blocks)
{
    const Format *chosen = formatOf(fileName);
    if (!chosen || chosen->maxProfileBytes == 0 || blocks.iccProfile.size() <= chosen->maxProfileBytes)
        return QString();
    const QLocale locale;
    return QCoreApplication::translate("MainWindow", profileTooLargeText)
        .arg(locale.formattedDataSize(blocks.iccProfile.size(), 1), QLatin1String(chosen->name),
             locale.formattedDataSize(chosen->maxProfileBytes, 1), fileName);
}

std::unique_ptr<ImageFileWriter> createWriter(const QString &fileName, const ImageFileWriter::Options &options)
{
    const Format *chosen = formatOf(fileName);
    if (!chosen)
        return nullptr;
    switch (chosen->kind) {
    case Kind::Jpeg:
        return std::make_unique<JpegWriter>(fileName, options);
    case Kind::Bmp:
        return std::make_unique<BmpWriter>(fileName, options);
    case Kind::Png:
        return std::make_unique<PngWriter>(fileName, options);
    case Kind::Tiff:
        return std::make_unique<TiffWriter>(fileName, options);
    }
    return nullptr;
}

namespace {

// The picture through Qt's own writer, as the program has always written it.
bool writeWithQt(const QImage &image, const QString &fileName, int quality, WriteFailure &failure,
                 JobProgress *progress)
{
    FileOutput output;
    if (!output.open(fileName)) {
        failure = output.failure();
        return false;
    }
    if (progress)
        progress->begin(JobStage::Writing);
    const auto stopped = [progress] { return progress && progress->isCancelled(); };
    FileOutputDevice device(output, stopped);
    // A device has no file name to guess the format from, so it is given explicitly.
    QImageWriter writer(&device, formatFor(fileName));
    if (quality >= 0)
        writer.setQuality(qMin(quality, 100));
    if (!writer.write(image)) {
        WriteFailure encoder;
        encoder.cause = WriteFailure::Cause::EncoderError;
        encoder.detail = writer.errorString();
        output.fail(encoder);
    }
    if (stopped()) {
        failure.cause = WriteFailure::Cause::EncoderError;
        return false; // the output goes without a name
    }
    if (output.commit())
        return true;
    failure = output.failure();
    return false;
}

// The picture band by band through a writer of ours, 16 bits a channel where it has more than 8.
bool writeInBands(const QImage &image, ImageFileWriter &writer, WriteFailure &failure, JobProgress *progress)
{
    const bool deep = hasDeepChannels(image);
    const bool view = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                      || image.format() == QImage::Format_RGBX64 || image.format() == QImage::Format_RGBA64;
    bool written = writer.begin(image.width(), image.height());
    const int bands = (image.height() + bandRows - 1) / bandRows;
    if (progress)
        progress->begin(JobStage::Writing, bands);
    cv::Mat band;
    for (int top = 0; written && top < image.height(); top += bandRows) {
        if (progress && progress->isCancelled()) {
            written = false;
            break;
        }
        const int rows = qMin(bandRows, image.height() - top);
        // 32 and 64-bit pixels are read where they are; other formats are converted band by band.
        const QImage part = view ? QImage(image.constScanLine(top), image.width(), rows, image.bytesPerLine(),
                                          image.format())
                                 : image.copy(0, top, image.width(), rows);
        if (deep)
            qImageToMat16(part, band);
        else
            qImageToMat(part, band);
        written = writer.write(band);
        if (progress) {
            progress->setBand(std::min(top / bandRows + 2, bands), bands);
            progress->stepsDone();
        }
    }
    if (progress && progress->isCancelled()) {
        failure.cause = WriteFailure::Cause::EncoderError;
        return false; // the writer goes unfinished: nothing of it stays
    }
    written = written && writer.finish();
    if (!written)
        failure = writer.failure();
    return written;
}

} // namespace

bool write(const QImage &image, const QString &fileName, int quality, const MetadataBlocks &metadata,
           WriteFailure *failure, JobProgress *progress)
{
    WriteFailure local;
    WriteFailure &result = failure ? *failure : local;
    result = WriteFailure();

    const Format *chosen = formatOf(fileName);
    if (!chosen) {
        result.cause = WriteFailure::Cause::UnknownFormat;
        return false;
    }
    if (image.isNull()) {
        result.cause = WriteFailure::Cause::NoPicture;
        return false;
    }
    const QString tooLarge = sizeProblem(*chosen, image.width(), image.height());
    if (!tooLarge.isEmpty()) {
        result.cause = WriteFailure::Cause::TooLarge;
        result.detail = tooLarge;
        return false;
    }

    // Qt's writers have no TIFF here, nor a way to embed blocks of metadata; a deep picture is
    // brought to 8 bits (JPEG, BMP) with the writers' own rounding.
    if (metadata.isEmpty() && chosen->kind != Kind::Tiff && !hasDeepChannels(image))
        return writeWithQt(image, fileName, quality, result, progress);

    ImageFileWriter::Options options;
    options.quality = quality;
    options.dotsPerMeterX = image.dotsPerMeterX();
    options.dotsPerMeterY = image.dotsPerMeterY();
    options.sixteenBits = hasDeepChannels(image);
    options.metadata = metadata;
    // The picture's own colour space, as Qt's writers embed it, unless a profile is given.
    if (options.metadata.iccProfile.isEmpty() && image.colorSpace().isValid())
        options.metadata.iccProfile = image.colorSpace().iccProfile();
    const std::unique_ptr<ImageFileWriter> writer = createWriter(fileName, options);
    return writeInBands(image, *writer, result, progress);
}

QString cannotWriteMessage(const QString &fileName)
{
    return QCoreApplication::translate("MainWindow", cannotWriteText).arg(fileName);
}

} // namespace Engine::ImageFile
