// Photos of 16 bits a channel stitched at 16 bits, from file to file: a smooth sky keeps the
// thousands of levels an 8-bit panorama bands into dozens, the panorama is the 8-bit one but
// for that, composing in one piece and in bands agree, and 16-bit files keep every value.
#include "engine/imagefile/imagefile.h"
#include "engine/input/imageconvert.h"
#include "engine/input/photoreader.h"
#include "engine/job/jobphotos.h"
#include "engine/job/stitchjob.h"

#include "common/formatfixtures.h"
#include "common/gradientsky.h"
#include "common/testsupport.h"
#include "common/viewcutter.h"

#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/core.hpp>

using namespace Engine;

namespace {

// The panorama's rectangle of sky the levels are counted in: the middle three fifths across,
// from an eighth to two fifths down (the sky ends at about two thirds).
QRect skyOf(const QImage &panorama)
{
    return QRect(panorama.width() / 5, panorama.height() / 8, panorama.width() * 3 / 5, panorama.height() * 2 / 7);
}

// How many different values the green channel takes in rect.
int greenLevels(const QImage &picture, const QRect &rect)
{
    const QImage deep = picture.convertToFormat(QImage::Format_RGBX64);
    QSet<quint16> levels;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto *pixels = reinterpret_cast<const quint16 *>(deep.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x)
            levels.insert(pixels[4 * x + 1]);
    }
    return levels.size();
}

bool covers(const QImage &coverage, const QRect &rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (!coverage.pixelIndex(x, y))
                return false;
        }
    }
    return true;
}

} // namespace

class TestSixteenBits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void skyKeepsItsLevels();
    void onePieceAndBandsAgree();
    void filesKeepTheSixteenBits_data();
    void filesKeepTheSixteenBits();

private:
    // The photos of the files, read as the command line reads them.
    JobPhotos read(const QStringList &files);

    QTemporaryDir dir;
    JobPhotos deepPhotos;
    JobPhotos eightBitPhotos;
    StitchResult deep;  // from the 16-bit TIFF set
    StitchResult eight; // from the same photos rounded to 8 bits
};

JobPhotos TestSixteenBits::read(const QStringList &files)
{
    QVector<QImage> images;
    for (const QString &file : files) {
        const PhotoReader::Result photo = PhotoReader::read(file);
        if (!photo.succeeded())
            return JobPhotos();
        images << photo.image;
    }
    return JobPhotos::fromImages(images);
}

void TestSixteenBits::initTestCase()
{
    initTestEnvironment();
    QVERIFY(dir.isValid());
    // Five views panning across the sky's horizon, as 16-bit TIFF files and as 8-bit ones.
    const std::vector<cv::Mat> views = ViewCutter::cut(FormatFixtures::gradientSky(), ViewCutter::pan(5, 800, 600, 30, 70, 0.4));
    QStringList deepFiles, eightBitFiles;
    FormatFixtures::TiffLayout sixteen;
    sixteen.bits = 16;
    for (size_t i = 0; i < views.size(); ++i) {
        QImage view;
        matToQImage(views[i], view);
        deepFiles << dir.filePath(QStringLiteral("sky%1-16.tif").arg(i));
        eightBitFiles << dir.filePath(QStringLiteral("sky%1-8.tif").arg(i));
        QVERIFY(FormatFixtures::writeTiff(deepFiles.last(), view, sixteen));
        QVERIFY(FormatFixtures::writeTiff(eightBitFiles.last(), view, FormatFixtures::TiffLayout()));
    }
    deepPhotos = read(deepFiles);
    eightBitPhotos = read(eightBitFiles);
    QCOMPARE(deepPhotos.count(), 5);
    QCOMPARE(eightBitPhotos.count(), 5);
    QVERIFY(deepPhotos.anyDeep() && !eightBitPhotos.anyDeep());
    deep = runStitchJob(deepPhotos, {}, QStringLiteral("cylindrical"));
    eight = runStitchJob(eightBitPhotos, {}, QStringLiteral("cylindrical"));
    QVERIFY2(deep.succeeded(), qPrintable(deep.message));
    QVERIFY2(eight.succeeded(), qPrintable(eight.message));
}

// Registration, seams and gains work on 8-bit copies as on 8-bit photos: the same panorama,
// whose sky holds thousands of levels where 8 bits hold dozens, and which, rounded to 8 bits,
// is the 8-bit panorama but for the library's 8-bit blender truncating each pyramid level.
void TestSixteenBits::skyKeepsItsLevels()
{
    QCOMPARE(deep.joined, eight.joined);
    QCOMPARE(deep.joined.size(), 5);
    QCOMPARE(deep.panorama.size(), eight.panorama.size());
    QCOMPARE(deep.panorama.format(), QImage::Format_RGBX64);
    QCOMPARE(eight.panorama.format(), QImage::Format_RGB32);

    const QRect sky = skyOf(deep.panorama);
    QVERIFY(covers(deep.coverage, sky));
    const int deepLevels = greenLevels(deep.panorama, sky);
    const int eightBitLevels = greenLevels(eight.panorama, sky);
    QVERIFY2(deepLevels >= 4000, qPrintable(QString::number(deepLevels)));
    QVERIFY2(eightBitLevels <= 256, qPrintable(QString::number(eightBitLevels)));

    cv::Mat deepPixels, rounded, eightBitPixels;
    qImageToMat16(deep.panorama, deepPixels);
    reduceToEightBits(deepPixels, rounded);
    qImageToMat(eight.panorama, eightBitPixels);
    const double psnr = cv::PSNR(rounded, eightBitPixels);
    QVERIFY2(psnr >= 45, qPrintable(QString::number(psnr)));
    qInfo("sky %d x %d: %d levels of green at 16 bits, %d at 8; PSNR against the 8-bit panorama %.2f dB", sky.width(),
          sky.height(), deepLevels, eightBitLevels, psnr);
}

// With one thread the panorama is composed in one piece (by the band composer, as the stitcher
// composes 8 bits only); with more, and a small budget, in bands and tiles: the same values.
void TestSixteenBits::onePieceAndBandsAgree()
{
    const int threads = cv::getNumThreads();
    const auto restore = qScopeGuard([&] { cv::setNumThreads(threads); });
    cv::setNumThreads(1);
    const StitchResult onePiece = runStitchJob(deepPhotos, {}, QStringLiteral("cylindrical"));
    cv::setNumThreads(std::max(2, threads));
    StitchOptions small;
    small.budget = MemoryBudget().withComposingAtMost(qint64(90) << 20);
    const StitchResult bands = runStitchJob(deepPhotos, {}, QStringLiteral("cylindrical"), small);
    QVERIFY(onePiece.succeeded() && bands.succeeded());
    QVERIFY(!bands.fullSize);
    QCOMPARE(onePiece.panorama.format(), QImage::Format_RGBX64);
    QCOMPARE(bands.panorama, onePiece.panorama);
    QCOMPARE(onePiece.panorama, deep.panorama);
}

void TestSixteenBits::filesKeepTheSixteenBits_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("TIFF") << "pano.tif";
    QTest::newRow("PNG") << "pano.png";
}

// The 16-bit panorama written and read back: every value, and so the sky's levels.
void TestSixteenBits::filesKeepTheSixteenBits()
{
    QFETCH(QString, name);
    WriteFailure failure;
    QVERIFY2(ImageFile::write(deep.panorama, dir.filePath(name), 90, deep.metadata.blocks(deep.panorama.size()),
                              &failure),
             qPrintable(failure.reason()));
    const PhotoReader::Result back = PhotoReader::read(dir.filePath(name));
    QVERIFY(back.succeeded());
    QCOMPARE(back.image.convertToFormat(QImage::Format_RGBX64), deep.panorama);
}

QTEST_GUILESS_MAIN(TestSixteenBits)
#include "tst_sixteenbits.moc"
