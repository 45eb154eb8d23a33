// The Auto Crop command in the window: where it puts the crop rectangle, how the coverage mask
// follows a Crop, and the whole road on the weir photos against the command-line stitcher.
#include "app/mainwindow.h"
#include "engine/crop/coveragemask.h"
#include "engine/crop/largestrectangle.h"
#include "app/stitch/stitcherdlg.h"
#include "app/view/imageviewer.h"
#include "app/view/recttracker.h"

#include "common/coveragechecks.h"
#include "common/mainwindowaccess.h"
#include "common/modalanswerer.h"
#include "common/stitchtestdata.h"
#include "common/testsupport.h"

#include <QAction>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Engine;

namespace {

constexpr int stitchTimeout = 120000;

QImage patternImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, (x * 7 + y * 13) & 255));
    }
    return image;
}

// A panorama's kind of mask: a slanted, wavy top and bottom and uneven sides.
QImage raggedMask(int width, int height)
{
    QImage mask = CoverageMask::create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inside = y >= 5 + x / 12 + (x % 9) / 3 && y < height - 4 - (x % 17) / 4
                                && x >= 3 + y % 5 && x < width - 6 - (y * y) % 7;
            mask.setPixel(x, y, inside ? 1 : 0);
        }
    }
    return mask;
}

} // namespace

class TestAutoCrop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initTestEnvironment();
        VERIFY_TEST_PHOTOS();
    }
    void init();
    void cleanup();

    void fitsTheTrackerInside();
    void maskFollowsTheCrop();
    void withoutAUsableMask_data();
    void withoutAUsableMask();
    void sameAsTheCommandLine();

private:
    void show(const QImage &panorama, const QImage &coverage);

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
};

void TestAutoCrop::init()
{
    window = std::make_unique<MainWindow>();
    access = std::make_unique<MainWindowTestAccess>(window.get());
    window->resize(1000, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestAutoCrop::cleanup()
{
    ModalAnswerer dismiss({[](QWidget *) {}});
    QTRY_VERIFY_WITH_TIMEOUT(!access->isStitching(), stitchTimeout);
    access.reset();
    window.reset();
}

// A panorama delivered as a stitch delivers it, with the commands a stitch enables.
void TestAutoCrop::show(const QImage &panorama, const QImage &coverage)
{
    access->showPanorama(panorama, coverage);
    access->cropAct()->setEnabled(true);
    access->autoCropAct()->setEnabled(true);
}

void TestAutoCrop::fitsTheTrackerInside()
{
    const QImage panorama = patternImage(300, 140);
    const QImage mask = raggedMask(300, 140);
    show(panorama, mask);
    // Arrival changes nothing: the rectangle starts around the whole panorama.
    QCOMPARE(access->cropRect(), panorama.rect());

    access->autoCropAct()->trigger();
    const QRect fitted = largestCoveredRectangle(mask);
    QVERIFY(allCovered(mask, fitted));
    QVERIFY(fitted.width() < 300 && fitted.height() < 140);
    QCOMPARE(access->cropRect(), fitted);
    QCOMPARE(access->tracker()->geometry(), access->imageViewer()->imageToWidget(fitted));
    QVERIFY(access->tracker()->isVisible());
    QVERIFY(!window->isWindowModified());

    // The tracker stays on it through a zoom, and Crop keeps exactly those pixels.
    access->normalSizeAct()->trigger();
    QCOMPARE(access->tracker()->geometry(), access->imageViewer()->imageToWidget(fitted));
    access->cropAct()->trigger();
    QCOMPARE(*access->imageViewer()->image(), panorama.copy(fitted));
}

// A Crop cuts the mask with the picture, at any offset, so Auto Crop answers for the cropped
// picture: inside the part kept, never in what was cut away.
void TestAutoCrop::maskFollowsTheCrop()
{
    const QImage mask = raggedMask(300, 140);
    show(patternImage(300, 140), mask);

    const QRect kept(13, 7, 150, 101); // off the 8-pixel grid of the packed bits
    access->setCropRect(kept);
    access->cropAct()->trigger();
    const QImage &cropped = access->coverage();
    QCOMPARE(cropped.size(), kept.size());
    for (int y = 0; y < kept.height(); ++y) {
        for (int x = 0; x < kept.width(); ++x)
            QCOMPARE(CoverageMask::isCovered(cropped, x, y), CoverageMask::isCovered(mask, kept.x() + x, kept.y() + y));
    }

    access->autoCropAct()->trigger();
    QImage restricted = CoverageMask::create(300, 140);
    for (int y = kept.top(); y <= kept.bottom(); ++y) {
        for (int x = kept.left(); x <= kept.right(); ++x)
            restricted.setPixel(x, y, CoverageMask::isCovered(mask, x, y) ? 1 : 0);
    }
    const QRect expected = largestCoveredRectangle(restricted).translated(-kept.topLeft());
    QCOMPARE(access->cropRect(), expected);

    // Cropped to it, the picture is covered all over: Auto Crop keeps all of it.
    access->cropAct()->trigger();
    access->setCropRect(QRect(2, 2, 5, 5));
    access->autoCropAct()->trigger();
    QCOMPARE(access->cropRect(), access->imageViewer()->image()->rect());
}

void TestAutoCrop::withoutAUsableMask_data()
{
    QTest::addColumn<QImage>("coverage");
    QTest::addColumn<QRect>("expected");

    // Nothing known to be empty: the whole picture.
    QTest::newRow("no mask") << QImage() << QRect(0, 0, 120, 80);
    QTest::newRow("mask of another size") << raggedMask(60, 80) << QRect(0, 0, 120, 80);
    // Nothing to fit into: the rectangle stays where the user left it.
    QTest::newRow("nothing covered") << CoverageMask::create(120, 80) << QRect(10, 10, 30, 20);
}

void TestAutoCrop::withoutAUsableMask()
{
    QFETCH(QImage, coverage);
    QFETCH(QRect, expected);

    show(patternImage(120, 80), coverage);
    access->setCropRect(QRect(10, 10, 30, 20)); // as a drag leaves it
    access->placeTracker();
    access->autoCropAct()->trigger();
    QCOMPARE(access->cropRect(), expected);
    QCOMPARE(access->tracker()->geometry(), access->imageViewer()->imageToWidget(expected));
}

// Stitched in the window, Auto Crop then Crop gives the very pixels that
// `vistamosaicer-stitch --crop auto` writes for the same photos.
void TestAutoCrop::sameAsTheCommandLine()
{
    QStringList photos;
    for (int i = 1; i <= 3; ++i)
        photos << StitchTestData::weirPath(QStringLiteral("weir_%1").arg(i));
    for (const QString &photo : photos)
        QVERIFY(access->addImageFile(photo));
    QVERIFY(!access->autoCropAct()->isEnabled());

    {
        ModalAnswerer answerer({ModalAnswerer::on<StitcherDlg>([](StitcherDlg *dialog) { dialog->accept(); })});
        access->stitch();
        QCOMPARE(answerer.answered(), 1);
    }
    const QString surface = access->stitcherDlg()->warpSurface();
    QTRY_VERIFY_WITH_TIMEOUT(!access->isStitching(), stitchTimeout);
    const QImage *panorama = access->imageViewer()->image();
    QVERIFY(panorama);
    QCOMPARE(access->coverage().size(), panorama->size());
    QVERIFY(access->autoCropAct()->isEnabled());
    QCOMPARE(access->cropRect(), panorama->rect());

    access->autoCropAct()->trigger();
    const QRect fitted = access->cropRect();
    QCOMPARE(fitted, largestCoveredRectangle(access->coverage()));
    QVERIFY(fitted.width() < panorama->width() && fitted.height() < panorama->height());
    // The tracker sits over the fitted pixels, inside the shown picture.
    const QRect tracker = access->tracker()->geometry();
    QCOMPARE(tracker, access->imageViewer()->imageToWidget(fitted));
    QVERIFY(access->imageViewer()->imageToWidget(panorama->rect()).contains(tracker));
    access->cropAct()->trigger();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("cropped.png"));
    QProcess cli;
    cli.start(QStringLiteral(VISTAMOSAICER_STITCH_EXE),
              QStringList({"--crop", "auto", "--surface", surface, "-o", output}) + photos);
    QVERIFY(cli.waitForFinished(stitchTimeout));
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    QCOMPARE(QImage(output).convertToFormat(QImage::Format_RGB32), *access->imageViewer()->image());
}

QTEST_MAIN(TestAutoCrop)
#include "tst_autocrop.moc"
