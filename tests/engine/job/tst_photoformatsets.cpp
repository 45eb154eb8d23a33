// The same photos in the formats of phones and cameras stitch as they do in JPEG: every photo
// joined, the panorama of the same geometry (its sides within 1 %).
#include "engine/input/photoreader.h"
#include "engine/job/jobphotos.h"
#include "engine/job/stitchjob.h"
#include "engine/metadata/photometadata.h"

#include "common/formatfixtures.h"
#include "common/photofixtures.h"
#include "common/stitchtestdata.h"
#include "common/testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Engine;

class TestPhotoFormatSets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameGeometry_data();
    void sameGeometry();

private:
    // The panorama of the files, read as the command line reads them.
    StitchResult stitch(const QStringList &files);

    QTemporaryDir dir;
    QVector<QImage> weir; // the weir shots at half size, of even sides
    QSize jpegSize;       // their panorama's, from JPEG files
};

StitchResult TestPhotoFormatSets::stitch(const QStringList &files)
{
    QVector<QImage> images;
    QVector<PhotoMetadata> metadata;
    for (const QString &file : files) {
        const PhotoReader::Result read = PhotoReader::read(file);
        if (!read.succeeded())
            return StitchResult();
        images << read.image;
        metadata << PhotoMetadata::fromFile(file, read.image.colorSpace());
    }
    return runStitchJob(JobPhotos::fromImages(images), metadata, QStringLiteral("cylindrical"));
}

void TestPhotoFormatSets::initTestCase()
{
    initTestEnvironment();
    VERIFY_TEST_PHOTOS();
    QVERIFY(dir.isValid());
    QStringList jpegs;
    for (int i = 1; i <= 3; ++i) {
        const QImage photo(StitchTestData::weirPath(QStringLiteral("weir_%1").arg(i)));
        weir << photo.scaled(photo.width() / 2 & ~1, photo.height() / 2 & ~1, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
        jpegs << dir.filePath(QStringLiteral("weir_%1.jpg").arg(i));
        QVERIFY(PhotoFixtures::writeFile(jpegs.last(), PhotoFixtures::encoded(weir.last(), "jpeg", 92)));
    }
    const StitchResult jpeg = stitch(jpegs);
    QVERIFY(jpeg.succeeded());
    QCOMPARE(jpeg.joined.size(), 3);
    jpegSize = jpeg.panorama.size();
}

void TestPhotoFormatSets::sameGeometry_data()
{
    using namespace FormatFixtures;
    QTest::addColumn<QStringList>("files");

    const auto files = [&](const QString &suffix, const std::function<bool(const QString &, const QImage &)> &write) {
        QStringList names;
        for (int i = 0; i < weir.size(); ++i) {
            names << dir.filePath(QStringLiteral("weir_%1.%2").arg(i + 1).arg(suffix));
            if (!write(names.last(), weir.at(i)))
                return QStringList();
        }
        return names;
    };
    const auto heif = [](int bits) {
        return [bits](const QString &name, const QImage &photo) {
            return PhotoFixtures::writeFile(name, heic(photo, bits));
        };
    };
    TiffLayout sixteen;
    sixteen.bits = 16;
    QTest::newRow("TIFF 16-bit") << files(QStringLiteral("tif"), [&](const QString &name, const QImage &photo) {
        return writeTiff(name, deepened(photo), sixteen);
    });
    QTest::newRow("HEIC 8-bit") << files(QStringLiteral("heic"), heif(8));
    QTest::newRow("HEIC 10-bit") << files(QStringLiteral("10.heic"), heif(10));
    // Developed from a Bayer mosaic of each photo, one of them stored turned.
    QTest::newRow("DNG") << files(QStringLiteral("dng"), [](const QString &name, const QImage &photo) {
        return writeDng(name, photo, name.contains(QLatin1String("_2")) ? 6 : 1);
    });
}

void TestPhotoFormatSets::sameGeometry()
{
    QFETCH(QStringList, files);
    QCOMPARE(files.size(), 3);

    const StitchResult result = stitch(files);
    QVERIFY2(result.succeeded(), qPrintable(result.message));
    QCOMPARE(result.joined.size(), 3);
    const QSize size = result.panorama.size();
    QVERIFY2(std::abs(size.width() - jpegSize.width()) <= jpegSize.width() / 100
                 && std::abs(size.height() - jpegSize.height()) <= jpegSize.height() / 100,
             qPrintable(QStringLiteral("%1 x %2, from JPEG %3 x %4")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(jpegSize.width())
                            .arg(jpegSize.height())));
}

QTEST_GUILESS_MAIN(TestPhotoFormatSets)
#include "tst_photoformatsets.moc"
