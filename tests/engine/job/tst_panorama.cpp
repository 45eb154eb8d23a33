// The panorama as a value: what a crop moves together, at full size, in a reduced view and
// without pixels.
#include "engine/compose/fullsizepanorama.h"
#include "engine/crop/coveragemask.h"
#include "engine/job/panorama.h"
#include "engine/job/stitchjob.h"

#include "common/stitchtestdata.h"
#include "common/testsupport.h"

#include <QtTest>

using namespace Engine;

namespace {

QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 5, y * 7, (x + y) % 256));
    }
    return image;
}

// Covered but for a corner, so that a cut mask shows where it was cut.
QImage coverageOf(const QSize &size)
{
    QImage mask = CoverageMask::create(size.width(), size.height());
    mask.fill(1);
    for (int y = 0; y < size.height() / 3; ++y) {
        for (int x = 0; x < size.width() / 4; ++x)
            mask.setPixel(x, y, 0);
    }
    return mask;
}

PanoramaMetadata onTheSphere()
{
    PanoramaMetadata metadata;
    metadata.sphere.scale = 10;
    metadata.sphere.corner = QPointF(-20, 3);
    return metadata;
}

} // namespace

class TestPanorama : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void croppedAtFullSize_data();
    void croppedAtFullSize();
    void croppedReducedView();
    void croppedWithoutPixels();

private:
    StitchResult stitchLarge(StitchOptions::LargePanorama large);
};

void TestPanorama::initTestCase()
{
    initTestEnvironment();
    VERIFY_TEST_PHOTOS();
}

void TestPanorama::croppedAtFullSize_data()
{
    QTest::addColumn<QRect>("crop");
    QTest::addColumn<QSize>("maskSize");
    QTest::addColumn<QRect>("kept"); // null: the panorama stays as it was

    const QSize same(40, 30);
    QTest::newRow("inside") << QRect(5, 4, 20, 10) << same << QRect(5, 4, 20, 10);
    QTest::newRow("past the edges, clipped") << QRect(30, -5, 20, 20) << same << QRect(30, 0, 10, 15);
    QTest::newRow("one pixel") << QRect(39, 29, 1, 1) << same << QRect(39, 29, 1, 1);
    QTest::newRow("inverted") << QRect(QPoint(20, 20), QPoint(10, 10)) << same << QRect();
    QTest::newRow("no width") << QRect(QPoint(20, 5), QPoint(19, 25)) << same << QRect();
    QTest::newRow("outside") << QRect(50, 40, 5, 5) << same << QRect();
    QTest::newRow("mask of another picture") << QRect(5, 4, 20, 10) << QSize(20, 15) << QRect(5, 4, 20, 10);
}

// Pixels, mask and place on the sphere are cut by one rectangle; the next crop starts from the
// whole new picture.
void TestPanorama::croppedAtFullSize()
{
    QFETCH(QRect, crop);
    QFETCH(QSize, maskSize);
    QFETCH(QRect, kept);

    const QImage pixels = pattern(40, 30);
    const QImage mask = coverageOf(maskSize);
    Panorama panorama(pixels, mask, onTheSphere());
    QCOMPARE(panorama.cropRect(), pixels.rect());
    panorama.setCropRect(crop);

    const Panorama cropped = panorama.cropped();
    QVERIFY(!cropped.fullSize());
    QCOMPARE(panorama.image(), pixels); // a value: the original is untouched
    if (kept.isNull()) {
        QCOMPARE(cropped.image(), pixels);
        QCOMPARE(cropped.coverage(), mask);
        QCOMPARE(cropped.metadata().sphere.corner, onTheSphere().sphere.corner);
        QCOMPARE(cropped.cropRect(), pixels.rect());
        return;
    }
    QCOMPARE(cropped.image(), pixels.copy(kept));
    QCOMPARE(cropped.coverage(), maskSize == pixels.size() ? mask.copy(kept) : QImage());
    QCOMPARE(cropped.metadata().sphere.corner, onTheSphere().sphere.corner + QPointF(kept.topLeft()));
    QCOMPARE(cropped.cropRect(), QRect(QPoint(0, 0), kept.size()));
    QCOMPARE(cropped.size(), kept.size());
    QCOMPARE(cropped.fileSize(), kept.size());
    QCOMPARE(cropped.fileMetadata().xmp, cropped.metadata().blocks(kept.size()).xmp);
}

StitchResult TestPanorama::stitchLarge(StitchOptions::LargePanorama large)
{
    StitchOptions options;
    // The small weir's panorama does not fit in one piece.
    options.budget = MemoryBudget::besideHeld().withComposingAtMost(200 << 10);
    options.largePanorama = large;
    return runStitchJob(StitchTestData::smallWeir(), QStringLiteral("spherical"), options);
}

// A reduced view is cut in its own pixels; the full-size part it stands for follows at the full
// size's scale, and the metadata stays the full size's until a file is made of that part.
void TestPanorama::croppedReducedView()
{
    const StitchResult result = stitchLarge(StitchOptions::LargePanorama::ReducedView);
    QVERIFY(result.succeeded());
    QVERIFY(result.fullSize);
    const Panorama reduced = Panorama::fromResult(result);
    const QSize full = result.fullSize->size();
    const QImage shown = result.panorama;
    QVERIFY(shown.width() < full.width());
    QCOMPARE(reduced.fullSizePart(), QRect(QPoint(0, 0), full));
    QCOMPARE(reduced.fileSize(), full);

    // Two crops by hand, as the window makes them.
    Panorama panorama = reduced;
    const QRect first(7, 3, shown.width() - 20, shown.height() - 9);
    const QRect second(2, 1, first.width() - 5, first.height() - 4);
    panorama.setCropRect(first);
    panorama = panorama.cropped();
    panorama.setCropRect(second);
    panorama = panorama.cropped();

    QCOMPARE(panorama.image(), shown.copy(first).copy(second));
    QCOMPARE(panorama.coverage(), result.coverage.copy(first).copy(second));
    QCOMPARE(panorama.metadata().sphere.corner, result.metadata.sphere.corner);
    const double factor = double(full.width()) / shown.width();
    const QPointF topLeft = QPointF(first.topLeft() + second.topLeft()) * factor;
    QCOMPARE(panorama.shownInFullSize(), QRectF(topLeft, QSizeF(second.size()) * factor));
    const QRect part(QPoint(qRound(topLeft.x()), qRound(topLeft.y())),
                     QPoint(qRound(topLeft.x() + second.width() * factor) - 1,
                            qRound(topLeft.y() + second.height() * factor) - 1));
    QCOMPARE(panorama.fullSizePart(), part);
    QCOMPARE(panorama.fileSize(), part.size());
    QCOMPARE(panorama.fileMetadata().xmp, result.metadata.cropped(part).blocks(part.size()).xmp);
    QVERIFY(!panorama.fileMetadata().xmp.isEmpty());
}

// A panorama composed later has no pixels: its crop lies in full-size pixels and narrows the part
// its file holds.
void TestPanorama::croppedWithoutPixels()
{
    const StitchResult result = stitchLarge(StitchOptions::LargePanorama::ComposeLater);
    QVERIFY(result.succeeded());
    QVERIFY(result.panorama.isNull());
    Panorama panorama = Panorama::fromResult(result);
    QVERIFY(!panorama.isNull());
    const QRect whole(QPoint(0, 0), result.fullSize->size());
    QCOMPARE(panorama.size(), whole.size());
    QCOMPARE(panorama.cropRect(), whole);

    const QRect kept(10, 4, whole.width() - 30, whole.height() - 8);
    panorama.setCropRect(kept.adjusted(0, 0, 500, 0)); // past the right edge: clipped
    panorama = panorama.cropped();
    const QRect clipped = kept.adjusted(0, 0, 20, 0);
    QCOMPARE(panorama.fullSizePart(), clipped);
    QCOMPARE(panorama.cropRect(), QRect(QPoint(0, 0), clipped.size()));
    QCOMPARE(panorama.fileMetadata().xmp, result.metadata.cropped(clipped).blocks(clipped.size()).xmp);

    QVERIFY(Panorama::fromResult(StitchResult()).isNull());
}

QTEST_MAIN(TestPanorama)
#include "tst_panorama.moc"
