// What a panorama keeps of its photos besides their pixels: their colour spaces and the rule
// that brings them together, the first photo's EXIF made the panorama's, and where a spherical
// panorama lies on the whole sphere. Every fixture is read as the program reads photos, turned
// into the blocks a panorama's files embed, and read back by exiftool from JPEG, PNG, TIFF and
// BigTIFF files; damaged EXIF costs the EXIF, never the photo.
#include "engine/metadata/colourplan.h"
#include "engine/metadata/exiv2support.h"
#include "engine/metadata/panoramametadata.h"
#include "engine/metadata/photometadata.h"
#include "engine/metadata/tiffexif.h"
#include "engine/input/photoreader.h"

#include "common/metadatafixtures.h"
#include "common/metadatareadback.h"
#include "common/photofixtures.h"
#include "common/stitchtestdata.h"
#include "common/testsupport.h"

#include <QBuffer>
#include <QColorSpace>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/stitching/detail/warpers.hpp>

#include <exiv2/exiv2.hpp>
#include <tiffio.h>

#include <cmath>

using namespace Engine;
using MetadataFixtures::cameraExif;
using MetadataFixtures::photoJpeg;
using MetadataFixtures::photoPng;
using MetadataReadBack::exiftool;
using MetadataReadBack::isExpectedGroup;
using MetadataReadBack::sameValue;
using MetadataReadBack::software;

namespace {

constexpr double pi = 3.14159265358979323846;

// A picture with something in every row, so that a TIFF's rows can be told apart.
QImage testPicture(const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), (x ^ y) & 0xFF));
    }
    return picture;
}

// Writes picture with blocks into a TIFF as the program's writer does: row by row, with the
// EXIF through TiffExif, the profile and the XMP packet as the main directory's own tags.
bool writeTiff(const QString &fileName, const QImage &picture, const MetadataBlocks &blocks, bool bigTiff)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(fileName).constData(), bigTiff ? "w8" : "w");
    if (!tiff)
        return false;
    TiffExif exif(blocks.exif);
    bool written = exif.writeDirectories(tiff);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(picture.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    if (!blocks.iccProfile.isEmpty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(blocks.iccProfile.size()), blocks.iccProfile.constData());
    if (!blocks.xmp.isEmpty())
        TIFFSetField(tiff, TIFFTAG_XMLPACKET, uint32_t(blocks.xmp.size()), blocks.xmp.constData());
    exif.setImageFields(tiff);
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height() && written; ++y)
        written = TIFFWriteScanline(tiff, const_cast<uchar *>(rgb.constScanLine(y)), uint32_t(y)) == 1;
    TIFFClose(tiff);
    return written;
}

// Whether the TIFF holds picture's pixels, row for row.
bool tiffHolds(const QString &fileName, const QImage &picture)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(fileName).constData(), "r");
    if (!tiff)
        return false;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    bool same = int(width) == rgb.width() && int(height) == rgb.height();
    QByteArray row(int(TIFFScanlineSize(tiff)), '\0');
    for (int y = 0; y < rgb.height() && same; ++y) {
        same = TIFFReadScanline(tiff, row.data(), uint32_t(y)) == 1
               && std::memcmp(row.constData(), rgb.constScanLine(y), size_t(rgb.width()) * 3) == 0;
    }
    TIFFClose(tiff);
    return same;
}

// The fields of a TIFF's EXIF and GPS directories as libtiff reads them back, each its name
// and the bytes of its values, so that a BigTIFF's can be compared with a classic TIFF's.
QStringList tiffExifFields(const QString &fileName)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(fileName).constData(), "r");
    if (!tiff)
        return {};
    uint64_t exifAt = 0;
    uint64_t gpsAt = 0;
    TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exifAt);
    TIFFGetField(tiff, TIFFTAG_GPSIFD, &gpsAt);
    QStringList fields;
    const std::pair<uint64_t, int (*)(TIFF *, toff_t)> directories[] = {{exifAt, &TIFFReadEXIFDirectory},
                                                                        {gpsAt, &TIFFReadGPSDirectory}};
    for (const auto &directory : directories) {
        if (!directory.first || !directory.second(tiff, directory.first))
            continue;
        for (int i = 0; i < TIFFGetTagListCount(tiff); ++i) {
            const uint32_t tag = TIFFGetTagListEntry(tiff, i);
            const TIFFField *field = TIFFFieldWithTag(tiff, tag);
            const int size = TIFFFieldSetGetSize(field);
            QByteArray values;
            if (TIFFFieldDataType(field) == TIFF_ASCII) {
                char *text = nullptr;
                if (TIFFGetField(tiff, tag, &text) == 1)
                    values = text;
            } else if (TIFFFieldPassCount(field)) {
                uint32_t count = 0; // as wide as either count libtiff hands out
                void *array = nullptr;
                if (TIFFGetField(tiff, tag, &count, &array) == 1)
                    values = QByteArray(static_cast<const char *>(array),
                                        int(TIFFFieldSetGetCountSize(field) == 2 ? uint16_t(count) : count) * size);
            } else if (TIFFFieldWriteCount(field) > 1) {
                void *array = nullptr;
                if (TIFFGetField(tiff, tag, &array) == 1)
                    values = QByteArray(static_cast<const char *>(array), TIFFFieldWriteCount(field) * size);
            } else {
                char value[8] = {};
                if (TIFFGetField(tiff, tag, value) == 1)
                    values = QByteArray(value, size);
            }
            fields << QString::fromLatin1(TIFFFieldName(field)) + QLatin1Char('=')
                          + QString::fromLatin1(values.toHex());
        }
    }
    TIFFClose(tiff);
    return fields;
}

} // namespace

class TestMetadata : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readBack_data();
    void readBack();
    void colourPlan_data();
    void colourPlan();
    void conversion_data();
    void conversion();
    void sphereOnTheWarper_data();
    void sphereOnTheWarper();
    void focalLength_data();
    void focalLength();

private:
    QString path(const QString &name) const { return dir.filePath(name); }
    QString add(const QString &name, const QByteArray &bytes);

    QTemporaryDir dir;
    QImage photo;
    bool fixturesWritten = true;
};

QString TestMetadata::add(const QString &name, const QByteArray &bytes)
{
    fixturesWritten = fixturesWritten && !bytes.isEmpty() && PhotoFixtures::writeFile(path(name), bytes);
    return name;
}

void TestMetadata::initTestCase()
{
    initTestEnvironment();
    QVERIFY(dir.isValid());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty(),
             "exiftool reads the files back: install libimage-exiftool-perl (tools/packages.sh)");
    photo = QImage(StitchTestData::weirPath(QStringLiteral("weir_1"))).scaledToWidth(240);
    QVERIFY(!photo.isNull());
}

void TestMetadata::readBack_data()
{
    using namespace MetadataFixtures;
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("sameAsPhoto"); // tags the panorama has as the photo has them
    QTest::addColumn<QVariantMap>("expected");    // tags the panorama has with these values
    QTest::addColumn<bool>("spherical");

    const QColorSpace p3(QColorSpace::DisplayP3);
    const QStringList camera = {
        QStringLiteral("IFD0:Make"),        QStringLiteral("IFD0:Model"),
        QStringLiteral("IFD0:Artist"),      QStringLiteral("IFD0:Copyright"),
        QStringLiteral("ExifIFD:ExposureTime"), QStringLiteral("ExifIFD:FNumber"),
        QStringLiteral("ExifIFD:ISO"),      QStringLiteral("ExifIFD:DateTimeOriginal"),
        QStringLiteral("ExifIFD:FocalLength"),
    };
    const QStringList withLensAndPosition = camera + QStringList{
        QStringLiteral("ExifIFD:LensModel"),   QStringLiteral("ExifIFD:ExposureCompensation"),
        QStringLiteral("GPS:GPSLatitudeRef"),  QStringLiteral("GPS:GPSLatitude"),
        QStringLiteral("GPS:GPSLongitudeRef"), QStringLiteral("GPS:GPSLongitude"),
        QStringLiteral("GPS:GPSAltitude"),
    };
    const QVariantMap none;
    const QVariantMap intactModel = {{QStringLiteral("IFD0:Model"), QStringLiteral("Intact")}};

    QTest::newRow("P3 JPEG") << add(QStringLiteral("p3.jpg"), photoJpeg(photo, p3)) << QStringList() << none << true;
    QTest::newRow("P3 PNG") << add(QStringLiteral("p3.png"), photoPng(photo, p3)) << QStringList() << none << false;
    QTest::newRow("EXIF and GPS, P3") << add(QStringLiteral("camera.jpg"), photoJpeg(photo, p3, cameraExif(0)))
                                      << withLensAndPosition << none << true;
    QTest::newRow("EXIF and GPS in a PNG")
        << add(QStringLiteral("camera.png"), photoPng(photo, QColorSpace(), cameraExif(0))) << withLensAndPosition
        << none << false;
    // A real camera's: the lens is named in the maker note only.
    QTest::newRow("NIKON photo")
        << QStringLiteral(VISTAMOSAICER_TESTDATA "/flower/small1.jpg") << camera
        << QVariantMap{{QStringLiteral("ExifIFD:LensModel"),
                        QStringLiteral("Nikon AF-S DX VR Zoom-Nikkor 18-105mm f/3.5-5.6G ED")}}
        << true;
    QTest::newRow("60 KB maker note")
        << add(QStringLiteral("makernote.jpg"), photoJpeg(photo, QColorSpace(), cameraExif(60000)))
        << withLensAndPosition << none << false;
    // Exiv2 leaves out a tag that would not fit a JPEG's EXIF segment.
    QTest::newRow("more EXIF than a JPEG holds")
        << add(QStringLiteral("toolarge.png"), photoPng(photo, QColorSpace(), Damaged::oversizedDescription()))
        << QStringList()
        << QVariantMap{{QStringLiteral("IFD0:Make"), QStringLiteral("Fixture Optics")},
                       {QStringLiteral("IFD0:ImageDescription"), QVariant()}}
        << false;
    QTest::newRow("truncated directory")
        << add(QStringLiteral("truncated.jpg"), photoJpeg(photo, p3, Damaged::truncatedDirectory())) << QStringList()
        << QVariantMap{{QStringLiteral("IFD0:Model"), QStringLiteral("Int")}} << true;
    QTest::newRow("offsets past the end")
        << add(QStringLiteral("pastend.jpg"), photoJpeg(photo, QColorSpace(), Damaged::offsetsPastTheEnd()))
        << QStringList() << intactModel << false;
    QTest::newRow("circular directories")
        << add(QStringLiteral("circular.jpg"), photoJpeg(photo, QColorSpace(), Damaged::circularDirectories()))
        << QStringList() << intactModel << false;
    QTest::newRow("absurd counts")
        << add(QStringLiteral("counts.jpg"), photoJpeg(photo, QColorSpace(), Damaged::absurdCounts())) << QStringList()
        << intactModel << false;
    QTest::newRow("noise") << add(QStringLiteral("noise.jpg"), photoJpeg(photo, QColorSpace(), Damaged::noise()))
                           << QStringList() << none << true;
    // What lies in the bytes that are there is read; the values beyond them are left out.
    QTest::newRow("EXIF cut short")
        << add(QStringLiteral("cut.jpg"), photoJpeg(photo, QColorSpace(), cameraExif(0).left(300))) << QStringList()
        << QVariantMap{{QStringLiteral("IFD0:Make"), QStringLiteral("Fixture Optics")},
                       {QStringLiteral("ExifIFD:ISO"), 200}}
        << false;
    QVERIFY(fixturesWritten);
}

// One check per fixture: the photo reads, and the panorama's files carry the photo's profile,
// its EXIF made the panorama's, and on the sphere the photo-sphere tags of the geometry, moved
// by the crop.
void TestMetadata::readBack()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, sameAsPhoto);
    QFETCH(QVariantMap, expected);
    QFETCH(bool, spherical);

    const QString photoFile = QDir::isAbsolutePath(fixture) ? fixture : path(fixture);
    const PhotoReader::Result read = PhotoReader::read(photoFile);
    QVERIFY(read.succeeded());
    const PhotoMetadata photoMetadata = PhotoMetadata::fromFile(photoFile, read.image.colorSpace());
    QVERIFY(photoMetadata.exif.size() <= PhotoMetadata::maxExifBytes);

    // A panorama of 320 x 150 pixels composed at the surface's scale of 210, whose top-left
    // pixel lies at (-400, 95) on the surface, cut to 280 x 120 at (17, 9).
    constexpr double scale = 210;
    const QPointF corner(-400, 95);
    const QRect crop(17, 9, 280, 120);
    PanoramaMetadata panorama;
    panorama.colourSpace = photoMetadata.colourSpace;
    panorama.exif = photoMetadata.exif;
    if (spherical)
        panorama.sphere = PanoramaMetadata::Sphere{scale, corner};
    const QImage picture = testPicture(crop.size());
    const MetadataBlocks blocks = panorama.cropped(crop).blocks(picture.size());
    QVERIFY(blocks.exif.size() <= PhotoMetadata::maxExifBytes);

    const QStringList files = {path(QStringLiteral("panorama.jpg")), path(QStringLiteral("panorama.png")),
                               path(QStringLiteral("panorama.tif"))};
    const QString bigTiff = path(QStringLiteral("panorama-big.tif"));
    using namespace MetadataFixtures;
    QVERIFY(PhotoFixtures::writeFile(files[0], jpegWith(PhotoFixtures::encoded(picture, "jpeg"), blocks)));
    QVERIFY(PhotoFixtures::writeFile(files[1], pngWith(PhotoFixtures::encoded(picture, "png"), blocks)));
    QVERIFY(writeTiff(files[2], picture, blocks, false));
    QVERIFY(writeTiff(bigTiff, picture, blocks, true));
    QVERIFY2(tiffHolds(files[2], picture) && tiffHolds(bigTiff, picture), "the EXIF disturbed the TIFF's pixels");
    // exiftool reads a BigTIFF's GPS directory with the EXIF directory's table; libtiff shows
    // that it holds what the classic TIFF holds.
    const bool hasExif = !sameAsPhoto.isEmpty() || !expected.isEmpty();
    const QStringList tiffFields = tiffExifFields(files[2]);
    QCOMPARE(tiffFields.isEmpty(), !hasExif);
    QCOMPARE(tiffExifFields(bigTiff), tiffFields);

    const QVector<QJsonObject> seen = exiftool(QStringList{photoFile} + files);
    QCOMPARE(seen.size(), 1 + files.size());
    const QJsonObject &source = seen[0];
    const QString profile = QStringLiteral("ICC_Profile:ProfileDescription");
    for (int i = 1; i < seen.size(); ++i) {
        const QJsonObject &file = seen[i];
        const QString name = QFileInfo(files[i - 1]).fileName();
        const bool tiff = name.endsWith(QLatin1String(".tif"));
        const auto fail = [&](const QString &what) { return (name + QStringLiteral(": ") + what).toUtf8(); };

        const QString warning = file.value(QStringLiteral("ExifTool:Warning")).toString();
        QVERIFY2(warning.isEmpty(), fail(warning).constData());
        QVERIFY2(file.value(profile) == source.value(profile), fail(file.value(profile).toString()).constData());
        for (auto tag = file.begin(); tag != file.end(); ++tag) {
            QVERIFY2(isExpectedGroup(tag.key().section(QLatin1Char(':'), 0, 0)), fail(tag.key()).constData());
            QVERIFY2(!tag.key().contains(QLatin1String("MakerNote")), fail(tag.key()).constData());
        }

        for (const QString &tag : sameAsPhoto) {
            QVERIFY2(source.contains(tag), qPrintable(tag));
            QVERIFY2(sameValue(file.value(tag), source.value(tag)),
                     fail(tag + QStringLiteral(" = ") + file.value(tag).toVariant().toString()).constData());
        }
        for (auto tag = expected.begin(); tag != expected.end(); ++tag)
            QVERIFY2(file.value(tag.key()).toVariant() == tag.value(), fail(tag.key()).constData());
        if (hasExif) {
            QCOMPARE(file.value(QStringLiteral("IFD0:Software")).toString(), software());
            QCOMPARE(file.value(QStringLiteral("IFD0:Orientation")).toInt(1), 1);
            // A TIFF's size is its own directory's.
            if (!tiff) {
                QCOMPARE(file.value(QStringLiteral("ExifIFD:ExifImageWidth")).toInt(), picture.width());
                QCOMPARE(file.value(QStringLiteral("ExifIFD:ExifImageHeight")).toInt(), picture.height());
            }
        } else {
            for (const char *tag :
                 {"IFD0:Make", "IFD0:Software", "ExifIFD:ExifImageWidth", "ExifIFD:ExposureTime", "GPS:GPSLatitude"})
                QVERIFY2(!file.contains(QLatin1String(tag)), fail(QLatin1String(tag)).constData());
        }

        const auto gpano = [&](const char *tag) {
            return file.value(QStringLiteral("XMP-GPano:") + QLatin1String(tag));
        };
        if (!spherical) {
            QVERIFY2(!file.contains(QStringLiteral("XMP-GPano:ProjectionType")),
                     fail(QStringLiteral("GPano")).constData());
            continue;
        }
        QCOMPARE(gpano("ProjectionType").toString(), QStringLiteral("equirectangular"));
        QCOMPARE(gpano("UsePanoramaViewer").toVariant().toString().toLower(), QStringLiteral("true"));
        // The whole sphere is 2 pi scale by pi scale; the picture lies pi scale + corner from
        // its left edge and corner from its top, moved by the crop.
        QVERIFY(std::abs(gpano("FullPanoWidthPixels").toDouble() - 2 * pi * scale) <= 1);
        QVERIFY(std::abs(gpano("FullPanoHeightPixels").toDouble() - pi * scale) <= 1);
        QCOMPARE(gpano("CroppedAreaImageWidthPixels").toInt(), crop.width());
        QCOMPARE(gpano("CroppedAreaImageHeightPixels").toInt(), crop.height());
        QVERIFY(std::abs(gpano("CroppedAreaLeftPixels").toDouble() - (pi * scale + corner.x() + crop.x())) <= 1);
        QVERIFY(std::abs(gpano("CroppedAreaTopPixels").toDouble() - (corner.y() + crop.y())) <= 1);
    }
}

void TestMetadata::colourPlan_data()
{
    QTest::addColumn<QStringList>("photos");
    QTest::addColumn<QString>("space");       // the panorama's, by name
    QTest::addColumn<QVector<int>>("converted");

    const QString p3Jpeg = add(QStringLiteral("plan-p3.jpg"), photoJpeg(photo, QColorSpace::DisplayP3));
    const QString p3Png = add(QStringLiteral("plan-p3.png"), photoPng(photo, QColorSpace::DisplayP3));
    const QString srgb = add(QStringLiteral("plan-srgb.jpg"), photoJpeg(photo, QColorSpace::SRgb));
    const QString plain = add(QStringLiteral("plan-none.jpg"), photoJpeg(photo, QColorSpace()));
    const QString adobe = add(QStringLiteral("plan-adobe.png"), photoPng(photo, QColorSpace::AdobeRgb));
    // A phone's portrait: stored on its side, turned upright when read.
    const QString p3Portrait = add(QStringLiteral("plan-p3-portrait.jpg"),
                                   PhotoFixtures::withOrientation(photoJpeg(photo, QColorSpace::DisplayP3), 6));
    QVERIFY(fixturesWritten);

    QTest::newRow("P3 in JPEG and PNG") << QStringList{p3Jpeg, p3Png, p3Jpeg} << "Display P3" << QVector<int>{};
    QTest::newRow("P3 and a P3 portrait") << QStringList{p3Portrait, p3Jpeg} << "Display P3" << QVector<int>{};
    QTest::newRow("P3, then sRGB and none") << QStringList{p3Jpeg, srgb, plain} << "Display P3" << QVector<int>{1, 2};
    QTest::newRow("none and an sRGB profile") << QStringList{plain, srgb, plain} << "sRGB" << QVector<int>{};
    QTest::newRow("none, then P3") << QStringList{plain, p3Png} << "sRGB" << QVector<int>{1};
    QTest::newRow("Adobe RGB, P3, Adobe RGB") << QStringList{adobe, p3Jpeg, adobe} << "Adobe RGB" << QVector<int>{1};
}

// The spaces are read as photos are read, so both toolkits are held to writing and reading the
// profiles of JPEG and PNG files.
void TestMetadata::colourPlan()
{
    QFETCH(QStringList, photos);
    QFETCH(QString, space);
    QFETCH(QVector<int>, converted);

    QVector<QColorSpace> spaces;
    QVector<QImage> images;
    for (const QString &name : photos) {
        const PhotoReader::Result read = PhotoReader::read(path(name));
        QVERIFY(read.succeeded());
        images << read.image;
        spaces << PhotoMetadata::fromFile(path(name), read.image.colorSpace()).colourSpace;
    }
    const ColourPlan plan = ColourPlan::of(spaces);
    QCOMPARE(ColourPlan::name(plan.space), space);
    QCOMPARE(plan.converted, converted);
    QCOMPARE(plan.space.iccProfile(), spaces.first().iccProfile()); // the first photo's own profile
    // Photos already in the panorama's space keep their very pixels.
    for (int i = 0; i < images.size(); ++i) {
        const QImage ready = ColourPlan::convert(images[i], spaces[i], plan.space);
        QCOMPARE(ready.constBits() == images[i].constBits(), !converted.contains(i));
    }
}

void TestMetadata::conversion_data()
{
    QTest::addColumn<QColorSpace>("from");
    QTest::addColumn<QColorSpace>("to");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("converted");

    const QColorSpace none;
    const QColorSpace p3(QColorSpace::DisplayP3);
    // sRGB's pure red is inside P3, nearer its middle.
    QTest::newRow("sRGB red to P3") << none << p3 << QImage::Format_RGB32 << QColor(255, 0, 0) << QColor(234, 51, 35);
    QTest::newRow("P3 to sRGB") << p3 << QColorSpace(QColorSpace::SRgb) << QImage::Format_RGB32 << QColor(234, 51, 35)
                                << QColor(255, 0, 0);
    QTest::newRow("grey photo to P3") << none << p3 << QImage::Format_Grayscale8 << QColor(128, 128, 128)
                                      << QColor(128, 128, 128);
    QTest::newRow("with alpha") << none << p3 << QImage::Format_ARGB32 << QColor(255, 0, 0, 200)
                                << QColor(234, 51, 35, 200);
}

void TestMetadata::conversion()
{
    QFETCH(QColorSpace, from);
    QFETCH(QColorSpace, to);
    QFETCH(QImage::Format, format);
    QFETCH(QColor, colour);
    QFETCH(QColor, converted);

    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(colour);
    image = image.convertToFormat(format);
    const QImage result = ColourPlan::convert(image, from, to);
    QCOMPARE(result.size(), image.size());
    QVERIFY(result.format() == QImage::Format_RGB32 || result.format() == QImage::Format_ARGB32);
    QCOMPARE(result.colorSpace(), ColourPlan::effective(to));
    const QColor seen = result.pixelColor(5, 2);
    QVERIFY2(std::abs(seen.red() - converted.red()) <= 2 && std::abs(seen.green() - converted.green()) <= 2
                 && std::abs(seen.blue() - converted.blue()) <= 2 && seen.alpha() == converted.alpha(),
             qPrintable(seen.name(QColor::HexArgb)));
}

void TestMetadata::sphereOnTheWarper_data()
{
    QTest::addColumn<double>("longitude"); // of the photo's centre, degrees, right positive
    QTest::addColumn<double>("latitude");  // degrees, up positive

    QTest::newRow("ahead") << 0.0 << 0.0;
    QTest::newRow("right") << 90.0 << 0.0;
    QTest::newRow("far left") << -150.0 << 0.0;
    QTest::newRow("up") << 0.0 << 40.0;
    QTest::newRow("right and down") << 30.0 << -60.0;
}

// The photo-sphere numbers place a photo where the surface's own warper puts it: its centre
// at its longitude and latitude on the whole sphere, composed at full and at half resolution.
void TestMetadata::sphereOnTheWarper()
{
    QFETCH(double, longitude);
    QFETCH(double, latitude);

    const double yaw = longitude * pi / 180;
    const double pitch = latitude * pi / 180;
    // The camera's rotation: turned up by the latitude, then round by the longitude (its y
    // axis points down, its z axis ahead).
    const cv::Matx33d turned(std::cos(yaw), 0, std::sin(yaw), 0, 1, 0, -std::sin(yaw), 0, std::cos(yaw));
    const cv::Matx33d raised(1, 0, 0, 0, std::cos(pitch), -std::sin(pitch), 0, std::sin(pitch), std::cos(pitch));
    const cv::Mat rotation = cv::Mat(cv::Matx33f(turned * raised));

    for (const double resolution : {1.0, 0.5}) {
        const float scale = float(900 * resolution);
        const cv::Size size(cvRound(640 * resolution), cvRound(480 * resolution));
        const cv::Mat camera =
            cv::Mat(cv::Matx33f(scale, 0, float(size.width) / 2, 0, scale, float(size.height) / 2, 0, 0, 1));
        cv::detail::SphericalWarper warper(scale);
        const cv::Rect roi = warper.warpRoi(size, camera, rotation);
        const cv::Point2f middle(size.width / 2.0f, size.height / 2.0f);
        const cv::Point2f centre = warper.warpPoint(middle, camera, rotation);

        PanoramaMetadata metadata;
        metadata.sphere = PanoramaMetadata::Sphere{scale, QPointF(roi.x, roi.y)};
        const PanoramaMetadata::PhotoSphere numbers = metadata.photoSphere(QSize(roi.width, roi.height));
        QCOMPARE(numbers.fullWidth, 2 * numbers.fullHeight);
        const double x = numbers.left + (centre.x - roi.x);
        const double y = numbers.top + (centre.y - roi.y);
        QVERIFY2(std::abs(x - (yaw + pi) / (2 * pi) * numbers.fullWidth) <= 1, qPrintable(QString::number(x)));
        QVERIFY2(std::abs(y - (pi / 2 - pitch) / pi * numbers.fullHeight) <= 1, qPrintable(QString::number(y)));

        // A panorama composed at full resolution and shown at half keeps its place.
        if (resolution == 1.0) {
            const PanoramaMetadata::PhotoSphere half =
                metadata.scaled(0.5).photoSphere(QSize(roi.width / 2, roi.height / 2));
            QVERIFY(std::abs(half.fullWidth - numbers.fullWidth / 2.0) <= 1);
            QVERIFY(std::abs(half.left - numbers.left / 2.0) <= 1);
            QVERIFY(std::abs(half.top - numbers.top / 2.0) <= 1);
        }
    }
}

// The focal length in pixels of a photo as it is shown, from its EXIF: the 35 mm equivalent
// over the frame's diagonal, or the focal length with the sensor's resolution (in any unit,
// scaled to a photo made smaller than the camera stored it, whichever way it is turned).
void TestMetadata::focalLength_data()
{
    QTest::addColumn<QVariantMap>("tags");
    QTest::addColumn<QSize>("upright"); // the photo's size as shown
    QTest::addColumn<double>("pixels");

    const double diagonal35 = std::hypot(36.0, 24.0);
    QTest::newRow("35 mm equivalent") << QVariantMap{{"Exif.Photo.FocalLengthIn35mmFilm", 25}} << QSize(2560, 1920)
                                      << 25 / diagonal35 * 3200;
    QTest::newRow("35 mm equivalent, turned")
        << QVariantMap{{"Exif.Photo.FocalLengthIn35mmFilm", 25}, {"Exif.Image.Orientation", 6}} << QSize(1920, 2560)
        << 25 / diagonal35 * 3200;
    QTest::newRow("focal plane in inches")
        << QVariantMap{{"Exif.Photo.FocalLength", 4.3}, {"Exif.Photo.FocalPlaneXResolution", 11000},
                       {"Exif.Photo.FocalPlaneResolutionUnit", 2}}
        << QSize(2560, 1920) << 4.3 * 11000 / 25.4;
    QTest::newRow("focal plane in centimetres, photo made smaller and turned")
        << QVariantMap{{"Exif.Photo.FocalLength", 35}, {"Exif.Photo.FocalPlaneXResolution", 2500},
                       {"Exif.Photo.FocalPlaneResolutionUnit", 3}, {"Exif.Photo.PixelXDimension", 6000},
                       {"Exif.Photo.PixelYDimension", 4000}, {"Exif.Image.Orientation", 8}}
        << QSize(2000, 3000) << 35 * 250.0 / 2;
    QTest::newRow("focal length alone") << QVariantMap{{"Exif.Photo.FocalLength", 35}} << QSize(2560, 1920) << 0.0;
    QTest::newRow("no EXIF") << QVariantMap{} << QSize(2560, 1920) << 0.0;
}

void TestMetadata::focalLength()
{
    QFETCH(QVariantMap, tags);
    QFETCH(QSize, upright);
    QFETCH(double, pixels);

    Exiv2::ExifData data;
    data["Exif.Image.Make"] = "Fixture Optics";
    for (auto tag = tags.cbegin(); tag != tags.cend(); ++tag) {
        const std::string key = tag.key().toStdString();
        const double value = tag.value().toDouble();
        if (key == "Exif.Photo.FocalLength" || key == "Exif.Photo.FocalPlaneXResolution")
            data[key] = Exiv2::URational(int(std::lround(value * 10)), 10);
        else if (key.rfind("Exif.Photo.PixelXDimension", 0) == 0 || key.rfind("Exif.Photo.PixelYDimension", 0) == 0)
            data[key] = uint32_t(value);
        else
            data[key] = uint16_t(value);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && photo.save(&buffer, "JPEG"));
    const QByteArray file = tags.isEmpty() ? jpeg
                                           : MetadataFixtures::jpegWithSegments(
                                                 jpeg, MetadataFixtures::exifSegment(Exiv2Support::encode(data, Exiv2::bigEndian)));
    const PhotoMetadata metadata = PhotoMetadata::fromData(reinterpret_cast<const uchar *>(file.constData()), file.size(),
                                                           QColorSpace());
    QVERIFY2(std::abs(metadata.focal.pixels(upright) - pixels) < 1e-6 * std::max(1.0, pixels),
             qPrintable(QStringLiteral("%1 against %2").arg(metadata.focal.pixels(upright)).arg(pixels)));
    QCOMPARE(metadata.focal.lensKey(upright).isEmpty(), pixels == 0);
}

QTEST_GUILESS_MAIN(TestMetadata)
#include "tst_metadata.moc"
