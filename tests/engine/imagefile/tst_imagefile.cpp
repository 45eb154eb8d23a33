// Writing picture files: the writers that take a picture band by band give what Qt's writers
// give for the whole picture, TIFF holds what it is given (as a BigTIFF too), metadata blocks
// reach the file, and every failure is refused early or reported with its real cause, leaving
// an existing file whole and nothing printed.
#include "engine/input/imageconvert.h"
#include "engine/input/photoreader.h"
#include "engine/imagefile/bmpwriter.h"
#include "engine/imagefile/imagefile.h"
#include "engine/imagefile/jpegwriter.h"
#include "engine/imagefile/pngwriter.h"
#include "engine/imagefile/temporaryfiles.h"
#include "engine/imagefile/tiffwriter.h"
#include "engine/process/signalcleanup.h"

#include "common/processlimits.h"
#include "common/testsupport.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <opencv2/core.hpp>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tiffio.h>

using Engine::ImageFileWriter;
using Engine::WriteFailure;
using Engine::qImageToMat;
using Cause = Engine::WriteFailure::Cause;
namespace ImageFile = Engine::ImageFile;

Q_DECLARE_METATYPE(Engine::WriteFailure::Cause)

namespace {

constexpr int dotsPerMeter = 3937;

// Ramps, edges and noise, of a size that no band or block of the encoders lines up with.
QImage testPicture(int width = 203, int height = 157)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 noise = 12345;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> 28);
            line[x] = qRgb((x * 255 / width + grain) & 0xff, (y * 255 / height) ^ (x & 16 ? 0x40 : 0),
                           ((x + y) % 37 < 18 ? 200 : 30) + grain);
        }
    }
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

QByteArray qtEncoded(const QImage &image, const QByteArray &format, int quality)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    return writer.write(image) ? buffer.data() : QByteArray();
}

QByteArray fileBytes(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hands image to writer in bands of the given heights, taken in turn until the picture ends.
bool stream(const QImage &image, ImageFileWriter &writer, const QVector<int> &bands)
{
    cv::Mat bgr;
    qImageToMat(image, bgr);
    if (!writer.begin(image.width(), image.height()))
        return false;
    for (int top = 0, band = 0; top < image.height(); ++band) {
        const int rows = qMin(bands.at(band % bands.size()), image.height() - top);
        if (!writer.write(bgr.rowRange(top, top + rows)))
            return false;
        top += rows;
    }
    return writer.finish();
}

ImageFileWriter::Options options(int quality = -1, const Engine::MetadataBlocks &metadata = {})
{
    ImageFileWriter::Options result;
    result.quality = quality;
    result.dotsPerMeterX = dotsPerMeter;
    result.dotsPerMeterY = dotsPerMeter;
    result.metadata = metadata;
    return result;
}

// A TIFF file's pixels as opaque RGB32, read with libtiff (Qt has no TIFF reader here).
QImage readTiff(const QString &fileName, bool *bigTiff = nullptr)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(fileName).constData(), "r");
    if (!tiff)
        return QImage();
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bits = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    QImage image;
    if (samples == 3 && bits == 8) {
        image = QImage(int(width), int(height), QImage::Format_RGB32);
        std::vector<uchar> row(size_t(TIFFScanlineSize(tiff)));
        for (uint32_t y = 0; y < height && !image.isNull(); ++y) {
            if (TIFFReadScanline(tiff, row.data(), y, 0) < 0) {
                image = QImage();
                break;
            }
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
            for (uint32_t x = 0; x < width; ++x)
                line[x] = qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        }
    }
    if (bigTiff)
        *bigTiff = TIFFIsBigTIFF(tiff);
    TIFFClose(tiff);
    return image;
}

// The pixels as stored, whatever colour profile the file carries (Qt 6 tags the image with it).
QImage decoded(const QString &fileName)
{
    if (fileName.endsWith(QLatin1String(".tif")))
        return readTiff(fileName);
    QImage image = QImage(fileName).convertToFormat(QImage::Format_RGB32);
    image.setColorSpace(QColorSpace());
    return image;
}

// Every entry under dir with its bytes (regular files), the target (links) or its kind, to show
// that a failed write created, replaced or truncated nothing and left no temporary.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        entries.insert(path, info.isSymLink() ? "-> " + QFile::encodeName(info.symLinkTarget())
                             : info.isDir()   ? QByteArray("<dir>")
                             : info.isFile()  ? fileBytes(path)
                                              : QByteArray("<other>"));
    }
    return entries;
}

// While alive, takes what is written to the standard error (libraries print there) and what
// Qt's message handler is given.
class Silence
{
public:
    Silence()
    {
        QVERIFY(file_.open());
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
        previous_ = qInstallMessageHandler(&Silence::keep);
    }
    ~Silence() { restore(); }

    // What was printed; empty when nothing was.
    QString printed()
    {
        restore();
        file_.seek(0);
        return QString::fromLocal8Bit(file_.readAll()) + messages();
    }

private:
    static QString &messages()
    {
        static QString kept;
        return kept;
    }
    static void keep(QtMsgType, const QMessageLogContext &, const QString &message) { messages() += message + '\n'; }

    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
        qInstallMessageHandler(previous_);
    }

    QTemporaryFile file_;
    int saved_ = -1;
    QtMessageHandler previous_ = nullptr;
};

Engine::MetadataBlocks testMetadata()
{
    Engine::MetadataBlocks blocks;
    blocks.iccProfile = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    // A little-endian TIFF structure with one entry: Make, "Vistamosaicer test".
    const QByteArray make("Vistamosaicer test");
    QByteArray exif("II*\0\x08\0\0\0", 8);
    exif += QByteArray("\x01\0", 2);                       // one entry
    exif += QByteArray("\x0f\x01\x02\0", 4);               // tag 0x010f Make, type ASCII
    exif += char(make.size() + 1) + QByteArray(3, '\0');   // count
    exif += QByteArray("\x1a\0\0\0", 4);                   // offset 26
    exif += QByteArray(4, '\0');                           // no next directory
    exif += make + '\0';
    blocks.exif = exif;
    blocks.xmp = "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                 "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                 "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                 "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Weir at dawn</rdf:li></rdf:Alt></dc:title>"
                 "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    return blocks;
}

// A block as exiftool finds it in a file: "ICC_Profile", "XMP" or "EXIF".
QByteArray exiftoolBlock(const QString &fileName, const char *tag)
{
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-%1").arg(QLatin1String(tag)), fileName});
    if (!exiftool.waitForFinished(30000))
        return QByteArray();
    return exiftool.readAllStandardOutput();
}

enum class Fixture {
    ReadOnlyFile,
    DanglingLink,
    LongName,
    MissingFolder,
    FileAsFolder,
    FolderAsName,
    UnknownSuffix,
    LockedFolder,
    TooWideForJpeg,
};

enum class Route { StreamToFullDisk, StreamPastSizeLimit, WholePastSizeLimit, Abandoned };

// The test picture at 16 bits, its values spread between the 8-bit ones by a fine ramp, so that
// every file holding 8 bits loses something.
QImage deepPicture()
{
    QImage deep = testPicture().convertToFormat(QImage::Format_RGBX64);
    for (int y = 0; y < deep.height(); ++y) {
        auto *pixels = reinterpret_cast<quint16 *>(deep.scanLine(y));
        for (int x = 0; x < deep.width(); ++x) {
            for (int c = 0; c < 3; ++c)
                pixels[4 * x + c] = quint16(qBound(0, int(pixels[4 * x + c]) - 128 + (x * 7 + y * 3 + c * 50) % 256, 65535));
        }
    }
    deep.setDotsPerMeterX(dotsPerMeter);
    deep.setDotsPerMeterY(dotsPerMeter);
    return deep;
}

// The 16-bit picture at 8 bits, each value rounded to the nearest.
QImage roundedToEightBits(const QImage &deep)
{
    QImage eight(deep.size(), QImage::Format_RGB32);
    for (int y = 0; y < deep.height(); ++y) {
        const auto *pixels = reinterpret_cast<const quint16 *>(deep.constScanLine(y));
        auto *line = reinterpret_cast<QRgb *>(eight.scanLine(y));
        for (int x = 0; x < deep.width(); ++x) {
            const auto rounded = [&](int c) { return int(std::lround(pixels[4 * x + c] / 257.0)); };
            line[x] = qRgb(rounded(0), rounded(1), rounded(2));
        }
    }
    eight.setDotsPerMeterX(deep.dotsPerMeterX());
    eight.setDotsPerMeterY(deep.dotsPerMeterY());
    return eight;
}

} // namespace

Q_DECLARE_METATYPE(Fixture)
Q_DECLARE_METATYPE(Route)

class TestImageFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void streamsAsQtWrites_data();
    void streamsAsQtWrites();
    void tiffHoldsThePicture_data();
    void tiffHoldsThePicture();
    void sixteenBitsKept_data();
    void sixteenBitsKept();
    void bigTiffWhenLarge_data();
    void bigTiffWhenLarge();
    void metadataReachesTheFile_data();
    void metadataReachesTheFile();
    void profileTooLargeForTheFormat_data();
    void profileTooLargeForTheFormat();
    void sizeLimits_data();
    void sizeLimits();
    void refusedBeforeWriting_data();
    void refusedBeforeWriting();
    void namesThatAreWritten_data();
    void namesThatAreWritten();
    void lateFailures_data();
    void lateFailures();
    void interruptedWrites_data();
    void interruptedWrites();

private:
    QString path(const QString &name) const { return dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> dir;
};

void TestImageFile::initTestCase()
{
    initTestEnvironment();
}

void TestImageFile::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // Open to the unprivileged user some cases run as.
    QVERIFY(QFile::setPermissions(dir->path(), QFile::permissions(dir->path()) | QFile::ReadOther | QFile::WriteOther
                                                   | QFile::ExeOther));
}

void TestImageFile::cleanup()
{
    // Locked folders are opened again, so that they can be removed.
    QDirIterator it(dir->path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        QFile::setPermissions(it.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dir.reset();
}

// The band writers against Qt's writers for the same picture, fed in uneven bands: the same
// bytes, so the same decoded pixels and the same resolution.
void TestImageFile::streamsAsQtWrites_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format"); // Qt's name for it
    QTest::addColumn<int>("quality");
    QTest::addColumn<QVector<int>>("bands");

    const QVector<int> uneven = {1, 7, 64, 13};
    QTest::newRow("JPEG, default quality") << "pano.jpg" << QByteArray("jpeg") << -1 << uneven;
    for (const int quality : {0, 10, 50, 80, 100})
        QTest::addRow("JPEG, quality %d", quality) << "pano.jpg" << QByteArray("jpeg") << quality << uneven;
    QTest::newRow("JPEG, whole picture at once") << "pano.jpeg" << QByteArray("jpeg") << 90 << QVector<int>{157};
    QTest::newRow("PNG, default compression") << "pano.png" << QByteArray("png") << -1 << uneven;
    for (const int quality : {0, 10, 50, 80, 100})
        QTest::addRow("PNG, quality %d", quality) << "pano.png" << QByteArray("png") << quality << uneven;
    QTest::newRow("BMP, row by row") << "pano.bmp" << QByteArray("bmp") << -1 << QVector<int>{1};
    QTest::newRow("BMP, uneven bands") << "pano.bmp" << QByteArray("bmp") << 80 << uneven;
}

void TestImageFile::streamsAsQtWrites()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(int, quality);
    QFETCH(QVector<int>, bands);

    const QImage picture = testPicture();
    const std::unique_ptr<ImageFileWriter> writer = ImageFile::createWriter(path(name), options(quality));
    QVERIFY(writer);
    QVERIFY2(stream(picture, *writer, bands), qPrintable(writer->errorString()));
    const QByteArray expected = qtEncoded(picture, format, quality);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(fileBytes(path(name)), expected);
}

// TIFF, band by band and from a whole picture: the pixels as given, a BigTIFF where asked for.
void TestImageFile::tiffHoldsThePicture_data()
{
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("bigTiff");
    QTest::addColumn<QSize>("size");

    QTest::newRow("bands, classic") << false << false << QSize(1031, 300); // several strips
    QTest::newRow("bands, BigTIFF") << false << true << QSize(1031, 300);
    QTest::newRow("whole picture") << true << false << QSize(1031, 300);
    QTest::newRow("wider than a JPEG holds") << false << false << QSize(70001, 3);
}

void TestImageFile::tiffHoldsThePicture()
{
    QFETCH(bool, whole);
    QFETCH(bool, bigTiff);
    QFETCH(QSize, size);

    const QImage picture = testPicture(size.width(), size.height());
    const QString name = path(QStringLiteral("pano.tif"));
    if (whole) {
        WriteFailure failure;
        QVERIFY2(ImageFile::write(picture, name, 80, {}, &failure), qPrintable(failure.reason()));
    } else {
        ImageFileWriter::Options forced = options();
        forced.bigTiff = bigTiff;
        Engine::TiffWriter writer(name, forced);
        QVERIFY2(stream(picture, writer, {5, 120, 1}), qPrintable(writer.errorString()));
        QCOMPARE(writer.isBigTiff(), bigTiff);
    }
    bool isBig = !bigTiff;
    QCOMPARE(readTiff(name, &isBig), picture);
    QCOMPARE(isBig, bigTiff);
    // As little-endian TIFF (42) or BigTIFF (43).
    QCOMPARE(fileBytes(name).left(4), bigTiff ? QByteArray("II\x2b\0", 4) : QByteArray("II\x2a\0", 4));

    TIFF *tiff = TIFFOpen(QFile::encodeName(name).constData(), "r");
    QVERIFY(tiff);
    uint16_t unit = 0, compression = 0;
    float resolution = 0;
    TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &resolution);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFClose(tiff);
    QCOMPARE(unit, uint16_t(RESUNIT_INCH));
    QCOMPARE(resolution, 100.f);
    QCOMPARE(compression, uint16_t(COMPRESSION_ADOBE_DEFLATE));
}

// A picture of 16 bits a channel: TIFF and PNG hold every value, with or without metadata; JPEG
// and BMP are the files of the picture rounded to 8 bits.
void TestImageFile::sixteenBitsKept_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withMetadata");
    QTest::addColumn<bool>("sixteen"); // the file holds 16 bits

    for (const bool metadata : {false, true}) {
        const char *with = metadata ? "with a profile" : "no metadata";
        QTest::addRow("TIFF, %s", with) << "deep.tif" << metadata << true;
        QTest::addRow("PNG, %s", with) << "deep.png" << metadata << true;
        QTest::addRow("JPEG, %s", with) << "deep.jpg" << metadata << false;
        QTest::addRow("BMP, %s", with) << "deep.bmp" << metadata << false;
    }
}

void TestImageFile::sixteenBitsKept()
{
    QFETCH(QString, name);
    QFETCH(bool, withMetadata);
    QFETCH(bool, sixteen);

    const QImage deep = deepPicture();
    Engine::MetadataBlocks metadata;
    if (withMetadata)
        metadata.iccProfile = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    WriteFailure failure;
    QVERIFY2(ImageFile::write(deep, path(name), 90, metadata, &failure), qPrintable(failure.reason()));
    if (sixteen) {
        const Engine::PhotoReader::Result read = Engine::PhotoReader::read(path(name));
        QVERIFY(read.succeeded());
        QCOMPARE(read.image.depth(), 64);
        QImage pixels = read.image.convertToFormat(QImage::Format_RGBX64);
        QCOMPARE(pixels.colorSpace(), withMetadata ? QColorSpace(QColorSpace::DisplayP3) : QColorSpace());
        // The values alone: Qt 6 counts the colour space in an image's equality.
        pixels.setColorSpace(QColorSpace());
        QCOMPARE(pixels, deep);
    } else {
        const QString eight = path(QStringLiteral("eight.") + QFileInfo(name).suffix());
        QVERIFY(ImageFile::write(roundedToEightBits(deep), eight, 90, metadata, &failure));
        QCOMPARE(fileBytes(path(name)), fileBytes(eight));
    }
}

void TestImageFile::bigTiffWhenLarge_data()
{
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<bool>("big");

    QTest::newRow("30000 x 20000, 1.8 GB") << qint64(30000) << qint64(20000) << false;
    QTest::newRow("40000 x 36000, 4.3 GB") << qint64(40000) << qint64(36000) << true;
    // Deflate may make strips a little larger than their pixels.
    QTest::newRow("a little under 4 GiB of pixels") << qint64(65536) << qint64(21800) << true;
    QTest::newRow("200000 x 2000, 1.2 GB") << qint64(200000) << qint64(2000) << false;
}

void TestImageFile::bigTiffWhenLarge()
{
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(bool, big);

    QCOMPARE(Engine::TiffWriter::needsBigTiff(width, height, 0), big);
}

// The blocks are found where other programs look for them (exiftool reads them back), the
// pixels are those of the file without them, and the file grows by little more than the blocks.
void TestImageFile::metadataReachesTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("holdsExif");

    QTest::newRow("JPEG") << "pano.jpg" << true;
    QTest::newRow("PNG") << "pano.png" << true;
    QTest::newRow("TIFF") << "pano.tif" << false; // EXIF in a TIFF is a directory, not yet written
}

void TestImageFile::metadataReachesTheFile()
{
    QFETCH(QString, name);
    QFETCH(bool, holdsExif);

    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        QSKIP("exiftool is not installed (tools/packages.sh lists it)");
    const Engine::MetadataBlocks blocks = testMetadata();
    QVERIFY(!blocks.iccProfile.isEmpty());
    const QImage picture = testPicture();
    const QString plain = path(QStringLiteral("plain-") + name);
    const QString tagged = path(name);
    QVERIFY(ImageFile::write(picture, plain, 85));
    WriteFailure failure;
    QVERIFY2(ImageFile::write(picture, tagged, 85, blocks, &failure), qPrintable(failure.reason()));

    QCOMPARE(exiftoolBlock(tagged, "ICC_Profile"), blocks.iccProfile);
    QCOMPARE(exiftoolBlock(tagged, "XMP"), blocks.xmp);
    QCOMPARE(exiftoolBlock(tagged, "EXIF"), holdsExif ? blocks.exif : QByteArray());
    QCOMPARE(exiftoolBlock(plain, "XMP"), QByteArray());

    QCOMPARE(decoded(tagged), decoded(plain));
    const qint64 blockBytes = blocks.iccProfile.size() + blocks.xmp.size() + blocks.exif.size();
    const qint64 grown = QFileInfo(tagged).size() - QFileInfo(plain).size();
    QVERIFY2(grown > 0 && grown <= blockBytes + 100, qPrintable(QString::number(grown)));
}

// A profile larger than a format carries: JPEG holds at most 255 segments of it (their count is a
// byte, and more wraps it into a file readers call damaged), so the file is written without it
// and the user is told; PNG and TIFF keep it whole.
void TestImageFile::profileTooLargeForTheFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("kept");

    QTest::newRow("JPEG") << "pano.jpg" << false;
    QTest::newRow("PNG") << "pano.png" << true;
    QTest::newRow("TIFF") << "pano.tif" << true;
}

void TestImageFile::profileTooLargeForTheFormat()
{
    QFETCH(QString, name);
    QFETCH(bool, kept);

    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        QSKIP("exiftool is not installed (tools/packages.sh lists it)");
    Engine::MetadataBlocks blocks = testMetadata();
    const qint64 jpegMost = ImageFile::format(ImageFile::Kind::Jpeg).maxProfileBytes;
    // One byte past, with its header's size to match (libpng checks it).
    blocks.iccProfile += QByteArray(int(jpegMost) + 1 - blocks.iccProfile.size(), '\0');
    qToBigEndian(quint32(blocks.iccProfile.size()), blocks.iccProfile.data());
    const QString tagged = path(name);
    const QString warning = ImageFile::profileWarning(tagged, blocks);
    QCOMPARE(warning.isEmpty(), kept);
    if (!kept)
        QVERIFY2(warning.contains(QStringLiteral("so %1 is written without it").arg(tagged)), qPrintable(warning));
    QVERIFY(ImageFile::write(testPicture(), tagged, 85, blocks));

    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-validate"), QStringLiteral("-warning"),
                                                QStringLiteral("-error"), QStringLiteral("-s3"), tagged});
    QVERIFY(exiftool.waitForFinished(30000));
    const QByteArray complaints = exiftool.readAllStandardOutput();
    QVERIFY2(!complaints.contains("rror") && !complaints.contains("amaged"), complaints.constData());
    QCOMPARE(exiftoolBlock(tagged, "ICC_Profile"), kept ? blocks.iccProfile : QByteArray());
    QCOMPARE(exiftoolBlock(tagged, "XMP"), blocks.xmp); // the other blocks stay
}

void TestImageFile::sizeLimits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<QString>("problem"); // empty when it fits

    // Numbers as the user's language writes them.
    const QLocale locale;
    const auto number = [&](qint64 value) { return locale.toString(value); };
    const QString tiff = QStringLiteral("Save it as TIFF (.tif), which holds panoramas of any size.");
    QTest::newRow("JPEG at its limit") << "p.jpg" << qint64(65500) << qint64(65500) << QString();
    QTest::newRow("JPEG too wide") << "p.jpg" << qint64(65501) << qint64(2000)
                                   << QStringLiteral("The panorama is %1 x %2 pixels, but a JPEG file holds at most %3 "
                                                     "pixels a side. ")
                                              .arg(number(65501), number(2000), number(65500))
                                          + tiff;
    QTest::newRow("JPEG too high") << "p.JPEG" << qint64(100) << qint64(70000)
                                   << "a JPEG file holds at most " + number(65500) + " pixels a side. " + tiff;
    QTest::newRow("PNG at its limit") << "p.png" << qint64(1000000) << qint64(100) << QString();
    QTest::newRow("PNG too wide") << "p.png" << qint64(1000001) << qint64(100)
                                  << "a PNG file holds at most " + number(1000000) + " pixels a side. " + tiff;
    QTest::newRow("BMP of 2.7 GB") << "p.bmp" << qint64(30000) << qint64(30000) << QString();
    QTest::newRow("BMP of 4.8 GB") << "p.bmp" << qint64(40000) << qint64(40000)
                                   << QStringLiteral("The panorama is %1 x %1 pixels, but a BMP file holds at most %2. ")
                                              .arg(number(40000), locale.formattedDataSize(0xFFFFFFFFLL, 1))
                                          + tiff;
    QTest::newRow("TIFF, 200000 x 100000") << "p.tiff" << qint64(200000) << qint64(100000) << QString();
}

void TestImageFile::sizeLimits()
{
    QFETCH(QString, name);
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(QString, problem);

    const ImageFile::Format *format = ImageFile::formatOf(name);
    QVERIFY(format);
    const QString said = ImageFile::sizeProblem(*format, width, height);
    QVERIFY2(problem.isEmpty() ? said.isEmpty() : said.contains(problem), qPrintable(said));
}

// What can be told from the name alone is told before anything is written, with its cause, by
// the check and by the write; nothing is created, replaced or left behind.
void TestImageFile::refusedBeforeWriting_data()
{
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<QString>("reason"); // %T: the test's folder

    QTest::newRow("existing read-only file") << Fixture::ReadOnlyFile << "pano.jpg" << Cause::ReadOnlyFile
                                             << "The existing file is read-only.";
    QTest::newRow("dangling symbolic link")
        << Fixture::DanglingLink << "pano.jpg" << Cause::DanglingLink
        << "It is a symbolic link to %T/gone/pano.jpg, which does not exist.";
    QTest::newRow("256-byte name") << Fixture::LongName << QString(252, QLatin1Char('n')) + ".jpg" << Cause::NameTooLong
                                   << "The name is longer than the file system allows.";
    QTest::newRow("missing folder") << Fixture::MissingFolder << "missing/pano.png" << Cause::MissingFolder
                                    << "The folder %T/missing does not exist.";
    QTest::newRow("a file as the folder") << Fixture::FileAsFolder << "notes.txt/pano.png" << Cause::NotAFolder
                                          << "%T/notes.txt is a file, not a folder.";
    QTest::newRow("a folder as the name") << Fixture::FolderAsName << "pano.png" << Cause::NotAFile
                                          << "It is not a regular file.";
    QTest::newRow("unknown suffix") << Fixture::UnknownSuffix << "pano.xyz" << Cause::UnknownFormat
                                    << "The name must end in one of .jpg, .jpeg, .bmp, .png, .tif, .tiff.";
    QTest::newRow("locked folder") << Fixture::LockedFolder << "locked/pano.bmp" << Cause::FolderRefused
                                   << "The folder %T/locked does not take a new file";
}

void TestImageFile::refusedBeforeWriting()
{
    QFETCH(Fixture, fixture);
    QFETCH(QString, name);
    QFETCH(Cause, cause);
    QFETCH(QString, reason);

    const QString target = path(name);
    switch (fixture) {
    case Fixture::ReadOnlyFile: {
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("an earlier panorama");
        existing.close();
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadOther));
        break;
    }
    case Fixture::DanglingLink:
        QVERIFY(QFile::link(path(QStringLiteral("gone/pano.jpg")), target));
        break;
    case Fixture::FileAsFolder: {
        QFile notes(path(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        break;
    }
    case Fixture::FolderAsName:
        QVERIFY(QDir(dir->path()).mkdir(name));
        break;
    case Fixture::LockedFolder:
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("locked")));
        QVERIFY(QFile::setPermissions(path(QStringLiteral("locked")), QFile::ReadOwner | QFile::ExeOwner
                                                                          | QFile::ReadOther | QFile::ExeOther));
        break;
    default:
        break;
    }
    const QMap<QString, QByteArray> before = snapshot(dir->path());
    reason.replace(QLatin1String("%T"), dir->path());

    Unprivileged unprivileged;
    const WriteFailure checked = ImageFile::checkTarget(target);
    QCOMPARE(checked.cause, cause);
    QVERIFY2(checked.reason().startsWith(reason), qPrintable(checked.reason()));

    Silence silence;
    WriteFailure failure;
    QVERIFY(!ImageFile::write(testPicture(), target, 80, {}, &failure));
    QCOMPARE(failure.cause, cause);
    const std::unique_ptr<ImageFileWriter> writer = ImageFile::createWriter(target, options());
    if (writer) {
        QVERIFY(!writer->begin(40, 30));
        QCOMPARE(writer->failure().cause, cause);
        QCOMPARE(writer->errorString(), checked.reason());
    }
    QCOMPARE(silence.printed(), QString());
    QCOMPARE(snapshot(dir->path()), before);
}

// Names that look unusual but are written: one a little too long for a temporary beside it,
// a link to an existing file (which is written and stays a link), a locked folder's file the
// user may write (written in place).
void TestImageFile::namesThatAreWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written"); // where the bytes end up
    QTest::addColumn<bool>("unnamed");    // temporaries without a name, where the file system has them
    QTest::addColumn<bool>("replaced");   // an earlier file is there

    const QString longName = QString(251, QLatin1Char('n')) + ".png";
    QTest::newRow("255-byte name") << longName << longName << true << false;
    QTest::newRow("255-byte name over a file") << longName << longName << true << true;
    QTest::newRow("255-byte name, named temporary") << longName << longName << false << true;
    QTest::newRow("link to a file") << "link.png" << "real/pano.png" << true << true;
    QTest::newRow("link to a file, named temporary") << "link.png" << "real/pano.png" << false << true;
    QTest::newRow("writable file in a locked folder") << "locked/pano.png" << "locked/pano.png" << true << true;
}

void TestImageFile::namesThatAreWritten()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(bool, unnamed);
    QFETCH(bool, replaced);

    Engine::TemporaryFiles::setUnnamedFiles(unnamed);
    const auto allowUnnamed = qScopeGuard([] { Engine::TemporaryFiles::setUnnamedFiles(true); });
    if (replaced && !name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1String("link"))) {
        QFile earlier(path(written));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier panorama");
        earlier.close();
        QVERIFY(earlier.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    }
    if (name == QLatin1String("link.png")) {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("real")));
        QVERIFY(QFile::setPermissions(path(QStringLiteral("real")), QFile::permissions(dir->path())));
        QFile real(path(written));
        QVERIFY(real.open(QIODevice::WriteOnly));
        QVERIFY(real.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
        QVERIFY(QFile::link(QStringLiteral("real/pano.png"), path(name)));
    } else if (name.startsWith(QLatin1String("locked/"))) {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("locked")));
        QFile existing(path(written));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        QVERIFY(QFile::setPermissions(path(written), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther
                                                         | QFile::WriteOther));
        QVERIFY(QFile::setPermissions(path(QStringLiteral("locked")), QFile::ReadOwner | QFile::ExeOwner
                                                                          | QFile::ReadOther | QFile::ExeOther));
    }

    const QImage picture = testPicture();
    {
        Unprivileged unprivileged;
        QCOMPARE(ImageFile::checkTarget(path(name)).cause, Cause::None);
        WriteFailure failure;
        QVERIFY2(ImageFile::write(picture, path(name), 80, {}, &failure), qPrintable(failure.reason()));
    }
    QCOMPARE(fileBytes(path(written)), qtEncoded(picture, "png", 80));
    if (name != written)
        QVERIFY(QFileInfo(path(name)).isSymLink());
    // No temporary left beside it.
    const QString folder = QFileInfo(path(written)).path();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Failures that come only while writing: a full disk, a file that grows past the process's
// limit, a writer given up halfway. Each is told with its cause, an existing file is left whole,
// nothing stays behind, and no library prints anything.
void TestImageFile::lateFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Route>("route");
    QTest::addColumn<Cause>("cause");

    for (const char *name : {"pano.jpg", "pano.png", "pano.bmp", "pano.tif"}) {
        QTest::addRow("%s, full disk", name) << name << Route::StreamToFullDisk << Cause::DiskFull;
        QTest::addRow("%s in bands, past the size limit", name) << name << Route::StreamPastSizeLimit << Cause::FileTooLarge;
        QTest::addRow("%s whole, past the size limit", name) << name << Route::WholePastSizeLimit << Cause::FileTooLarge;
        QTest::addRow("%s given up halfway", name) << name << Route::Abandoned << Cause::None;
    }
}

void TestImageFile::lateFailures()
{
    QFETCH(QString, name);
    QFETCH(Route, route);
    QFETCH(Cause, cause);

    const QImage picture = testPicture(640, 480); // larger than any encoder's buffer
    const QString target = path(name);
    QFile existing(target);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("an earlier panorama");
    existing.close();
    const QMap<QString, QByteArray> before = snapshot(dir->path());

    Silence silence;
    WriteFailure failure;
    switch (route) {
    case Route::StreamToFullDisk: {
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (full < 0)
            QSKIP("this system has no /dev/full");
        std::unique_ptr<ImageFileWriter> writer;
        const ImageFile::Kind kind = ImageFile::formatOf(name)->kind;
        if (kind == ImageFile::Kind::Jpeg)
            writer = std::make_unique<Engine::JpegWriter>(full, options());
        else if (kind == ImageFile::Kind::Png)
            writer = std::make_unique<Engine::PngWriter>(full, options());
        else if (kind == ImageFile::Kind::Bmp)
            writer = std::make_unique<Engine::BmpWriter>(full, options());
        else
            writer = std::make_unique<Engine::TiffWriter>(full, options());
        QVERIFY(!stream(picture, *writer, {50}));
        failure = writer->failure();
        QCOMPARE(writer->errorString(), QStringLiteral("There is no space left on the disk."));
        break;
    }
    case Route::StreamPastSizeLimit: {
        FileSizeLimit limit(4096);
        const std::unique_ptr<ImageFileWriter> writer = ImageFile::createWriter(target, options());
        QVERIFY(!stream(picture, *writer, {50}));
        failure = writer->failure();
        break;
    }
    case Route::WholePastSizeLimit: {
        FileSizeLimit limit(4096);
        QVERIFY(!ImageFile::write(picture, target, 80, {}, &failure));
        break;
    }
    case Route::Abandoned: {
        std::unique_ptr<ImageFileWriter> writer = ImageFile::createWriter(target, options());
        cv::Mat bgr;
        qImageToMat(picture, bgr);
        QVERIFY(writer->begin(bgr.cols, bgr.rows));
        QVERIFY(writer->write(bgr.rowRange(0, 200)));
        writer.reset();
        break;
    }
    }
    QCOMPARE(failure.cause, cause);
    QCOMPARE(silence.printed(), QString());
    QCOMPARE(snapshot(dir->path()), before);
}

// A process ended by a signal halfway through writing a file over an earlier one (band by band,
// as composing gives it), on a file system with unnamed files and as on one without:
// the earlier file stays whole and nothing else is left in the folder. Without unnamed files,
// SIGKILL cannot be caught and leaves its temporary; it is not a row.
void TestImageFile::interruptedWrites_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<int>("signal");

    for (const bool unnamed : {true, false}) {
        const char *kind = unnamed ? "unnamed temporary" : "named temporary";
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            QTest::addRow("%s, %s", kind, strsignal(signal)) << unnamed << signal;
    }
    QTest::newRow("unnamed temporary, Killed") << true << int(SIGKILL);
}

void TestImageFile::interruptedWrites()
{
    QFETCH(bool, unnamed);
    QFETCH(int, signal);

    const QString target = path(QStringLiteral("pano.png"));
    QFile existing(target);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("an earlier panorama");
    existing.close();
    const QMap<QString, QByteArray> before = snapshot(dir->path());

    // The picture is made before the fork: the child has only the forking thread, and the
    // library's parallel loops would wait there for worker threads it no longer has.
    cv::Mat bgr;
    qImageToMat(testPicture(640, 480), bgr);
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The child writes half a picture, says so and waits for its end.
        ::close(ready[0]);
        const rlimit noCore{0, 0}; // SIGQUIT would leave a core file
        ::setrlimit(RLIMIT_CORE, &noCore);
        Engine::TemporaryFiles::setUnnamedFiles(unnamed);
        Engine::SignalCleanup::install();
        const std::unique_ptr<ImageFileWriter> writer = ImageFile::createWriter(target, options());
        const bool half = writer->begin(bgr.cols, bgr.rows) && writer->write(bgr.rowRange(0, 240));
        const char said = half ? 'y' : 'n';
        if (::write(ready[1], &said, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    QCOMPARE(::read(ready[0], &said, 1), ssize_t(1));
    ::close(ready[0]);
    QCOMPARE(said, 'y');
    // The temporary is there while the write goes on: a name only where unnamed files are off.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden).size(), unnamed ? 1 : 2);
    QCOMPARE(::kill(child, signal), 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), signal); // the signal still ends the process, as the shell expects
    QCOMPARE(snapshot(dir->path()), before);
}

QTEST_GUILESS_MAIN(TestImageFile)
#include "tst_imagefile.moc"
