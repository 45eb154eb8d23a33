// Reading the photo formats of phones and cameras: TIFF of 8 and 16 bits, HEIF (HEIC) of 8, 10
// and 12 bits, DNG, and PNG of 8 and 16 bits. Each is decoded upright, in its colour space, at
// its depth (which its header tells), with its EXIF for the panorama; damaged files are refused
// with the reason.
#include "engine/input/photoformats.h"
#include "engine/input/photoreader.h"
#include "engine/metadata/photometadata.h"

#include "common/formatfixtures.h"
#include "common/metadatafixtures.h"
#include "common/photofixtures.h"
#include "common/stitchtestdata.h"
#include "common/testsupport.h"

#include <QColorSpace>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <exiv2/exiv2.hpp>

using namespace Engine;

using PhotoReader::Problem;

Q_DECLARE_METATYPE(Engine::PhotoReader::Problem)

namespace {

// The mean difference of two pictures' red, green, blue and alpha, in 8-bit steps.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA64);
    const QImage y = b.convertToFormat(QImage::Format_RGBA64);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const quint16 *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const quint16 *>(y.constScanLine(row));
        for (int i = 0; i < 4 * x.width(); ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / 257.0 / (4.0 * x.width() * x.height());
}

// How many different 16-bit values the picture's green takes.
int greenLevels(const QImage &picture)
{
    const QImage deep = picture.convertToFormat(QImage::Format_RGBA64);
    QSet<quint16> levels;
    for (int row = 0; row < deep.height(); ++row) {
        const auto *p = reinterpret_cast<const quint16 *>(deep.constScanLine(row));
        for (int x = 0; x < deep.width(); ++x)
            levels.insert(p[4 * x + 1]);
    }
    return levels.size();
}

// The picture in grey: its green in all three colours, as the TIFF fixture writes grey.
QImage greyOf(const QImage &picture)
{
    QImage grey = picture.convertToFormat(QImage::Format_RGBA64);
    for (int row = 0; row < grey.height(); ++row) {
        auto *p = reinterpret_cast<quint16 *>(grey.scanLine(row));
        for (int x = 0; x < grey.width(); ++x)
            p[4 * x] = p[4 * x + 2] = p[4 * x + 1];
    }
    return grey;
}

// The picture with an alpha ramp from opaque at the top to a quarter at the bottom.
QImage withAlpha(const QImage &picture)
{
    QImage faded = picture.convertToFormat(QImage::Format_RGBA64);
    for (int row = 0; row < faded.height(); ++row) {
        auto *p = reinterpret_cast<quint16 *>(faded.scanLine(row));
        for (int x = 0; x < faded.width(); ++x)
            p[4 * x + 3] = quint16(65535 - 49000 * row / faded.height());
    }
    return faded;
}

// EXIF naming the camera, as a JPEG from it carries it.
QByteArray exifNaming(const char *make)
{
    Exiv2::ExifData data;
    data["Exif.Image.Make"] = make;
    data["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, data);
    return QByteArray(reinterpret_cast<const char *>(blob.data()), int(blob.size()));
}

} // namespace

class TestPhotoFormats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formats_data();
    void formats();
    void heifTurnsAsLibheifShowsIt();
    void damaged_data();
    void damaged();
    void photoNames_data();
    void photoNames();

private:
    QString path(const QString &name) const { return dir.filePath(name); }
    QString write(const QString &name, const QByteArray &bytes);

    QTemporaryDir dir;
    QImage photo; // a real photo of even sides, small enough for quick coding
    QImage deep;  // the same with 16-bit values no 8-bit photo has
    bool written = true;
};

QString TestPhotoFormats::write(const QString &name, const QByteArray &bytes)
{
    written = written && !bytes.isEmpty() && PhotoFixtures::writeFile(path(name), bytes);
    return name;
}

void TestPhotoFormats::initTestCase()
{
    initTestEnvironment();
    VERIFY_TEST_PHOTOS();
    QVERIFY(dir.isValid());
    QVERIFY2(!FormatFixtures::heifEncoder().isEmpty(), "heif-enc (libheif-examples) is needed to make HEIF photos");
    photo = QImage(StitchTestData::weirPath(QStringLiteral("weir_1")))
                .scaled(240, 160, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
    QVERIFY(!photo.isNull());
    deep = FormatFixtures::deepened(photo);
}

void TestPhotoFormats::formats_data()
{
    using namespace FormatFixtures;
    QTest::addColumn<QString>("file");
    QTest::addColumn<QImage>("upright");   // what the photo shows
    QTest::addColumn<double>("tolerance"); // mean difference allowed, in 8-bit steps; 0: every 16-bit value
    QTest::addColumn<bool>("sixteenBits");
    QTest::addColumn<QColorSpace>("space"); // invalid: no profile (sRGB)
    QTest::addColumn<QByteArray>("camera"); // in the photo's kept EXIF

    const auto tiff = [&](const QString &name, const QImage &upright, const TiffLayout &layout) {
        written = written && writeTiff(path(name), upright, layout);
        return name;
    };
    const QColorSpace none;
    const QColorSpace p3(QColorSpace::DisplayP3);
    const QColorSpace srgb(QColorSpace::SRgb);
    TiffLayout layout;
    QTest::newRow("TIFF 8-bit RGB") << tiff("rgb8.tif", photo, layout) << photo << 0.0 << false << none << QByteArray();
    layout.grey = true;
    layout.compression = COMPRESSION_LZW;
    QTest::newRow("TIFF 8-bit grey, LZW") << tiff("grey8.tif", photo, layout) << greyOf(photo) << 0.0 << false << none
                                          << QByteArray();
    layout = TiffLayout();
    layout.alpha = true;
    // libtiff hands alpha over premultiplied: a step of rounding where it is not opaque.
    QTest::newRow("TIFF 8-bit with alpha") << tiff("alpha8.tif", withAlpha(photo), layout) << withAlpha(photo) << 0.5
                                           << false << none << QByteArray();
    layout = TiffLayout();
    layout.orientation = 3;
    QTest::newRow("TIFF 8-bit turned half round") << tiff("turned3.tif", photo, layout) << photo << 0.0 << false << none
                                                  << QByteArray();
    layout.orientation = 5;
    QTest::newRow("TIFF 8-bit transposed") << tiff("turned5.tif", photo, layout) << photo << 0.0 << false << none
                                           << QByteArray();
    layout = TiffLayout();
    layout.bits = 16;
    QTest::newRow("TIFF 16-bit RGB") << tiff("rgb16.tif", deep, layout) << deep << 0.0 << true << none << QByteArray();
    layout.grey = true;
    QTest::newRow("TIFF 16-bit grey") << tiff("grey16.tif", deep, layout) << greyOf(deep) << 0.0 << true << none
                                      << QByteArray();
    layout = TiffLayout();
    layout.bits = 16;
    layout.alpha = true;
    layout.tiled = true;
    layout.separate = true;
    QTest::newRow("TIFF 16-bit RGBA, tiles, planes") << tiff("tiles16.tif", withAlpha(deep), layout) << withAlpha(deep)
                                                     << 0.0 << true << none << QByteArray();
    layout = TiffLayout();
    layout.bits = 16;
    layout.orientation = 6;
    layout.iccProfile = p3.iccProfile();
    QTest::newRow("TIFF 16-bit turned, Display P3") << tiff("turned16.tif", deep, layout) << deep << 0.0 << true << p3
                                                    << QByteArray();
    layout.orientation = 8;
    layout.iccProfile.clear();
    layout.compression = COMPRESSION_NONE;
    QTest::newRow("TIFF 16-bit turned left, uncompressed") << tiff("turned8.tif", deep, layout) << deep << 0.0 << true
                                                           << none << QByteArray();

    // Through Qt's reader.
    QTest::newRow("PNG 8-bit") << write("photo.png", PhotoFixtures::encoded(photo, "png")) << photo << 0.0 << false
                               << none << QByteArray();
    QTest::newRow("PNG 16-bit") << write("deep.png", PhotoFixtures::encoded(deep, "png")) << deep << 0.0 << true
                                << none << QByteArray();

    QString error;
    QTest::newRow("HEIC 8-bit") << write("photo.heic", heic(photo, 8, &error)) << photo << 2.0 << false << none
                                << QByteArray();
    QTest::newRow("HEIC 10-bit") << write("deep10.heic", heic(deep, 10, &error)) << deep << 2.0 << true << none
                                 << QByteArray();
    QTest::newRow("HEIC 12-bit") << write("deep12.heic", heic(deep, 12, &error)) << deep << 2.0 << true << none
                                 << QByteArray();
    // Stored a quarter turn clockwise, shown a quarter turn anti-clockwise.
    QTest::newRow("HEIC turned (irot)") << write("irot.heic", withProperties(heic(storedFor(photo, 8)), {irot(1)}))
                                        << photo << 2.0 << false << none << QByteArray();
    // Turned three quarters anti-clockwise, then left and right swapped: libheif 1.15 mirrors
    // no 10-bit picture itself.
    QTest::newRow("HEIC 10-bit turned and mirrored (irot, imir)")
        << write("irotimir.heic", withProperties(heic(storedFor(deep.mirrored(true, false), 6), 10), {irot(3), imir(1)}))
        << deep << 2.0 << true << none << QByteArray();
    const QByteArray jpeg = MetadataFixtures::photoJpeg(photo, p3, exifNaming("Fixture Optics"), 95);
    QTest::newRow("HEIC with EXIF and a Display P3 profile") << write("exif.heic", heicFrom(jpeg, "jpg", 8, &error))
                                                             << photo << 3.0 << false << p3 << QByteArray("Fixture Optics");

    // Developed from its mosaic: a demosaicked photo is softer than the picture it was cut from.
    const auto dng = [&](const QString &name, int orientation) {
        written = written && writeDng(path(name), photo, orientation);
        return name;
    };
    QTest::newRow("DNG") << dng("photo.dng", 1) << photo << 6.0 << true << srgb << QByteArray("Vistamosaicer");
    QTest::newRow("DNG turned") << dng("turned6.dng", 6) << photo << 6.0 << true << srgb << QByteArray("Vistamosaicer");
    QTest::newRow("DNG named .jpg, turned half round") << dng("dng.jpg", 3) << photo << 6.0 << true << srgb << QByteArray("Vistamosaicer");
    QVERIFY2(written, qPrintable(error));
}

void TestPhotoFormats::formats()
{
    QFETCH(QString, file);
    QFETCH(QImage, upright);
    QFETCH(double, tolerance);
    QFETCH(bool, sixteenBits);
    QFETCH(QColorSpace, space);
    QFETCH(QByteArray, camera);

    const PhotoReader::Result result = PhotoReader::read(path(file));
    QVERIFY2(result.succeeded(), qPrintable(PhotoReader::message(result, file)));
    QCOMPARE(result.size, upright.size());
    // The header alone tells what the job will hold of the photo.
    const PhotoReader::Header header = PhotoReader::header(path(file));
    QCOMPARE(header.size, upright.size());
    QCOMPARE(header.deep, sixteenBits);
    QCOMPARE(result.image.size(), upright.size());
    if (tolerance == 0) {
        // The pixels alone: Qt 6 counts the colour space in an image's equality, checked below.
        QImage pixels = result.image.convertToFormat(QImage::Format_RGBA64);
        pixels.setColorSpace(upright.colorSpace());
        QCOMPARE(pixels, upright.convertToFormat(QImage::Format_RGBA64));
    } else {
        QVERIFY2(meanDifference(result.image, upright) < tolerance,
                 qPrintable(QStringLiteral("not the upright picture: %1").arg(meanDifference(result.image, upright))));
    }
    QCOMPARE(result.image.depth(), sixteenBits ? 64 : 32);
    if (sixteenBits) // the depth is there, not 8-bit values widened
        QVERIFY2(greenLevels(result.image) > 1000, qPrintable(QString::number(greenLevels(result.image))));
    QCOMPARE(result.image.colorSpace(), space);

    const PhotoMetadata metadata = PhotoMetadata::fromFile(path(file), result.image.colorSpace());
    QCOMPARE(metadata.colourSpace, space);
    QCOMPARE(metadata.exif.contains(camera), true);
}

// The fixture's rotation and mirror mean to libheif's own decoder what they mean to the reader.
void TestPhotoFormats::heifTurnsAsLibheifShowsIt()
{
    using namespace FormatFixtures;
    const QString file = write("shown.heic", withProperties(heic(storedFor(photo.mirrored(true, false), 6)), {irot(3), imir(1)}));
    QVERIFY(written);
    QProcess convert;
    convert.start(QStringLiteral("heif-convert"), {path(file), path(QStringLiteral("shown.png"))});
    QVERIFY(convert.waitForFinished(60000));
    QCOMPARE(convert.exitCode(), 0);
    const QImage shown(path(QStringLiteral("shown.png")));
    QCOMPARE(shown.size(), photo.size());
    QVERIFY(meanDifference(shown, photo) < 2);
    QVERIFY(meanDifference(PhotoReader::read(path(file)).image, shown) < 0.5);
}

void TestPhotoFormats::damaged_data()
{
    using namespace FormatFixtures;
    using PhotoFixtures::cut;
    QTest::addColumn<QString>("file");
    QTest::addColumn<Problem>("problem");
    QTest::addColumn<QSize>("size"); // the header's, where the problem is about it

    TiffLayout layout;
    layout.bits = 16;
    layout.directoryFirst = true; // as scanners and editors write it
    written = written && writeTiff(path(QStringLiteral("whole.tif")), deep, layout);
    layout.directoryFirst = false;
    written = written && writeTiff(path(QStringLiteral("after.tif")), deep, layout);
    layout.bits = 32;
    written = written && writeTiff(path(QStringLiteral("float.tif")), deep, layout);
    written = written && writeDng(path(QStringLiteral("whole.dng")), photo);
    const auto bytesOf = [&](const char *name) {
        QFile file(path(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray tiff = bytesOf("whole.tif");
    const QByteArray after = bytesOf("after.tif");
    const QByteArray dng = bytesOf("whole.dng");
    const QByteArray heif = heic(photo);
    const int coded = heif.indexOf("mdat") + 4; // the coded picture's first bytes
    const QSize none;
    const QSize claimed(20000, 20000);

    QTest::newRow("TIFF cut at 50 %") << write("cut50.tif", cut(tiff, 0.5)) << Problem::Damaged << deep.size();
    QTest::newRow("TIFF cut at 99 %") << write("cut99.tif", cut(tiff, 0.99)) << Problem::Damaged << deep.size();
    // Where the directory follows the pixels, a TIFF cut short has none.
    QTest::newRow("TIFF cut before its directory") << write("cut90.tif", cut(after, 0.9)) << Problem::Damaged << none;
    QTest::newRow("TIFF with garbled compressed data")
        << write("garbled.tif", garbled(tiff, tiff.size() / 3, 2048)) << Problem::Damaged << deep.size();
    QTest::newRow("TIFF claiming 20000 x 20000") << write("bomb.tif", FormatFixtures::tiffClaiming(tiff, 20000, 20000))
                                                 << Problem::TooLarge << claimed;
    QTest::newRow("TIFF of floating-point samples") << "float.tif" << Problem::Unsupported << none;
    QTest::newRow("HEIC cut at 10 %") << write("cut10.heic", cut(heif, 0.1)) << Problem::Damaged << none;
    QTest::newRow("HEIC cut at 50 %") << write("cut50.heic", cut(heif, 0.5)) << Problem::Damaged << none;
    QTest::newRow("HEIC cut at 99 %") << write("cut99.heic", cut(heif, 0.99)) << Problem::Damaged << none;
    QTest::newRow("HEIC with garbled boxes") << write("boxes.heic", garbled(heif, 40, 200)) << Problem::Damaged << none;
    QTest::newRow("HEIC with a garbled slice header")
        << write("slice.heic", garbled(heif, coded + 4, 16)) << Problem::Damaged << photo.size();
    QTest::newRow("HEIC claiming 20000 x 20000") << write("bomb.heic", heifClaiming(heif, 20000, 20000))
                                                 << Problem::TooLarge << claimed;
    // The directory comes first, as in a camera's file: a cut loses pixels.
    QTest::newRow("DNG cut at 10 %") << write("cut10.dng", cut(dng, 0.1)) << Problem::Damaged << photo.size();
    QTest::newRow("DNG cut at 99.9 %") << write("cut999.dng", cut(dng, 0.999)) << Problem::Damaged << photo.size();
    QTest::newRow("DNG with a garbled directory") << write("garbled.dng", garbled(dng, 10, 120)) << Problem::Damaged
                                                  << none;
    QTest::newRow("DNG claiming 20000 x 20000") << write("bomb.dng", FormatFixtures::tiffClaiming(dng, 20000, 20000))
                                                << Problem::TooLarge << claimed;
    QTest::newRow("Fujifilm signature, nothing after") << write("empty.raf", QByteArray("FUJIFILMCCD-RAW 0201"))
                                                        << Problem::Damaged << none;
    QVERIFY(written);
}

void TestPhotoFormats::damaged()
{
    QFETCH(QString, file);
    QFETCH(Problem, problem);
    QFETCH(QSize, size);

    const PhotoReader::Result result = PhotoReader::read(path(file));
    QCOMPARE(result.problem, problem);
    QVERIFY(result.image.isNull());
    if (size.isValid())
        QCOMPARE(result.size, size);
    // Every refusal names the file and says why.
    const QString message = PhotoReader::message(result, file);
    QVERIFY2(message.startsWith(QStringLiteral("Cannot read file %1: ").arg(file)), qPrintable(message));
}

void TestPhotoFormats::photoNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("photo");

    QTest::newRow("JPEG") << "IMG_0001.jpg" << true;
    QTest::newRow("upper-case TIFF") << "/a/SCAN.TIF" << true;
    QTest::newRow("HEIC") << "IMG_0002.HEIC" << true;
    QTest::newRow("HEIF of a camera") << "DSC1.hif" << true;
    QTest::newRow("DNG") << "R0001.dng" << true;
    QTest::newRow("Canon CR3, mixed case") << "IMG_1.Cr3" << true;
    QTest::newRow("Nikon NEF") << "DSC_1.NEF" << true;
    QTest::newRow("a camera's sidecar") << "IMG_1.xmp" << false;
    QTest::newRow("no suffix") << "heic" << false;
    QTest::newRow("text") << "notes.txt" << false;
}

// The one list of suffixes picks the photos out of a folder and fills the Open Image filter.
void TestPhotoFormats::photoNames()
{
    QFETCH(QString, name);
    QFETCH(bool, photo);

    QCOMPARE(PhotoFormats::isPhotoName(name), photo);
    const QString suffix = QFileInfo(name).suffix();
    const QStringList filter = PhotoFormats::dialogFilter().split(QLatin1Char(' '));
    QCOMPARE(filter.contains(QStringLiteral("*.") + suffix.toLower()) && filter.contains(QStringLiteral("*.") + suffix.toUpper()),
             photo);
}

QTEST_GUILESS_MAIN(TestPhotoFormats)
#include "tst_photoformats.moc"
