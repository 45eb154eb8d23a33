#include "common/testsupport.h"
#include "app/view/imageviewer.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <limits>
#include <memory>

namespace {

// A viewer of exactly viewerSize showing a w x h image at factor zoom. Without a parent the
// viewer keeps its own size, so the size is only raised to the zoomed image's minimum.
std::unique_ptr<ImageViewer> makeViewer(QSize imageSize, float zoom, QSize viewerSize)
{
    auto viewer = std::make_unique<ImageViewer>();
    QImage image(imageSize, QImage::Format_RGB32);
    image.fill(Qt::red);
    viewer->setImage(image);
    viewer->setZoomFactor(zoom);
    viewer->resize(viewerSize);
    return viewer;
}

} // namespace

class TestImageViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void imageToWidget_data();
    void imageToWidget();
    void widgetToImage_data();
    void widgetToImage();
    void rectanglesConvertCornerByCorner();
    void withoutImage();
    void zoomIsClampedAndAnnounced_data();
    void zoomIsClampedAndAnnounced();
    void zoomSizesToParentThenGrowsToImage_data();
    void zoomSizesToParentThenGrowsToImage();
    void paintsCentredImageWithOutline_data();
    void paintsCentredImageWithOutline();
};

void TestImageViewer::imageToWidget_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QSize>("viewerSize");
    QTest::addColumn<QPoint>("imagePoint");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("centred, origin") << QSize(400, 200) << 1.0f << QSize(1000, 700) << QPoint(0, 0) << QPoint(300, 250);
    QTest::newRow("centred, last pixel") << QSize(400, 200) << 1.0f << QSize(1000, 700) << QPoint(399, 199) << QPoint(699, 449);
    // 25.5 free pixels: mapping takes the ceiling where painting truncates.
    QTest::newRow("odd free space, origin") << QSize(50, 50) << 1.0f << QSize(101, 50) << QPoint(0, 0) << QPoint(26, 0);
    QTest::newRow("odd free space, last pixel") << QSize(50, 50) << 1.0f << QSize(101, 50) << QPoint(49, 49) << QPoint(75, 49);
    QTest::newRow("factor 2, origin") << QSize(100, 100) << 2.0f << QSize(200, 200) << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("factor 2, last pixel") << QSize(100, 100) << 2.0f << QSize(200, 200) << QPoint(99, 99) << QPoint(198, 198);
    // 3999 * 0.3 = 1199.7 in single precision, rounded up past a 1200-wide viewer: the viewer is
    // made wider (1202, the image centred in it), so that the last column lies inside.
    QTest::newRow("factor 0.3, last column") << QSize(4000, 100) << 0.3f << QSize(1202, 32) << QPoint(3999, 0) << QPoint(1201, 1);
}

void TestImageViewer::imageToWidget()
{
    QFETCH(QSize, imageSize);
    QFETCH(float, zoom);
    QFETCH(QSize, viewerSize);
    QFETCH(QPoint, imagePoint);
    QFETCH(QPoint, expected);

    const auto viewer = makeViewer(imageSize, zoom, viewerSize);
    QCOMPARE(viewer->size(), viewerSize);
    QCOMPARE(viewer->imageToWidget(imagePoint), expected);
}

void TestImageViewer::widgetToImage_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QSize>("viewerSize");
    QTest::addColumn<QPoint>("widgetPoint");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("centred, image origin") << QSize(400, 200) << 1.0f << QSize(1000, 700) << QPoint(300, 250) << QPoint(0, 0);
    QTest::newRow("centred, last pixel") << QSize(400, 200) << 1.0f << QSize(1000, 700) << QPoint(699, 449) << QPoint(399, 199);
    QTest::newRow("left of and above") << QSize(400, 200) << 1.0f << QSize(1000, 700) << QPoint(10, 10) << QPoint(0, 0);
    QTest::newRow("right of and below") << QSize(400, 200) << 1.0f << QSize(1000, 700) << QPoint(900, 650) << QPoint(399, 199);
    QTest::newRow("left of, inside vertically") << QSize(400, 200) << 1.0f << QSize(1000, 700) << QPoint(250, 300) << QPoint(0, 50);
    QTest::newRow("odd free space, half pixel") << QSize(50, 50) << 1.0f << QSize(101, 50) << QPoint(26, 0) << QPoint(0, 0);
    QTest::newRow("odd free space, last pixel") << QSize(50, 50) << 1.0f << QSize(101, 50) << QPoint(75, 49) << QPoint(49, 49);
    QTest::newRow("factor 2, odd corner") << QSize(100, 100) << 2.0f << QSize(200, 200) << QPoint(11, 11) << QPoint(5, 5);
    QTest::newRow("factor 2, even corner") << QSize(100, 100) << 2.0f << QSize(200, 200) << QPoint(100, 50) << QPoint(50, 25);
    // The viewer is a pixel larger than the zoomed image (the last pixel's place rounds up past
    // 200 x 100), so the image is centred half a pixel in.
    QTest::newRow("factor 0.5") << QSize(400, 200) << 0.5f << QSize(201, 101) << QPoint(109, 59) << QPoint(217, 117);
}

void TestImageViewer::widgetToImage()
{
    QFETCH(QSize, imageSize);
    QFETCH(float, zoom);
    QFETCH(QSize, viewerSize);
    QFETCH(QPoint, widgetPoint);
    QFETCH(QPoint, expected);

    const auto viewer = makeViewer(imageSize, zoom, viewerSize);
    QCOMPARE(viewer->size(), viewerSize);
    QCOMPARE(viewer->widgetToImage(widgetPoint), expected);
}

void TestImageViewer::rectanglesConvertCornerByCorner()
{
    const auto viewer = makeViewer(QSize(100, 100), 2.0f, QSize(200, 200));
    // Each inclusive corner maps on its own: 199 pixels wide, not 200.
    const QRect onScreen = viewer->imageToWidget(QRect(QPoint(0, 0), QPoint(99, 99)));
    QCOMPARE(onScreen, QRect(QPoint(0, 0), QPoint(198, 198)));
    QCOMPARE(viewer->widgetToImage(QRect(QPoint(11, 11), QPoint(100, 50))), QRect(QPoint(5, 5), QPoint(50, 25)));
    // No normalisation: an inverted rectangle stays inverted.
    QCOMPARE(viewer->widgetToImage(QRect(QPoint(100, 50), QPoint(11, 11))), QRect(QPoint(50, 25), QPoint(5, 5)));
}

void TestImageViewer::withoutImage()
{
    ImageViewer viewer;
    viewer.resize(300, 200);
    viewer.setMinimumSize(50, 40);
    QSignalSpy spy(&viewer, &ImageViewer::zoomFactorChanged);

    QCOMPARE(viewer.imageToWidget(QPoint(10, 10)), QPoint(0, 0));
    QCOMPARE(viewer.widgetToImage(QPoint(10, 10)), QPoint(0, 0));

    viewer.setZoomFactor(3.0f);
    QCOMPARE(viewer.zoomFactor(), 1.0f);
    QCOMPARE(viewer.size(), QSize(0, 0));
    QCOMPARE(viewer.minimumSize(), QSize(0, 0));
    QCOMPARE(spy.count(), 0);

    // Emptying the viewer again after an image keeps the last factor and stays silent.
    viewer.setImage(QImage(10, 10, QImage::Format_RGB32));
    viewer.setZoomFactor(2.0f);
    viewer.setImage(QImage());
    viewer.setZoomFactor(4.0f);
    QCOMPARE(viewer.zoomFactor(), 2.0f);
    QCOMPARE(spy.count(), 1);
}

void TestImageViewer::zoomIsClampedAndAnnounced_data()
{
    QTest::addColumn<float>("requested");
    QTest::addColumn<float>("stored");
    QTest::addColumn<QSize>("minimumSize");

    // A 333 x 200 image: the minimum size is the zoomed size (20.8 x 12.5 at 1/16) and what the
    // last pixel's place, rounded up, needs beyond it.
    QTest::newRow("below the lower limit") << 0.01f << 0.0625f << QSize(23, 15);
    QTest::newRow("at the lower limit") << 0.0625f << 0.0625f << QSize(23, 15);
    QTest::newRow("in range") << 0.5f << 0.5f << QSize(168, 101);
    QTest::newRow("at the upper limit") << 16.0f << 16.0f << QSize(5328, 3200);
    QTest::newRow("above the upper limit") << 20.0f << 16.0f << QSize(5328, 3200);
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0.0625f << QSize(23, 15);
}

void TestImageViewer::zoomIsClampedAndAnnounced()
{
    QFETCH(float, requested);
    QFETCH(float, stored);
    QFETCH(QSize, minimumSize);

    ImageViewer viewer;
    viewer.setImage(QImage(333, 200, QImage::Format_RGB32));
    QSignalSpy spy(&viewer, &ImageViewer::zoomFactorChanged);

    viewer.setZoomFactor(requested);
    QCOMPARE(viewer.zoomFactor(), stored);
    QCOMPARE(viewer.minimumSize(), minimumSize);
    // At that size a rectangle over the whole image, the crop tracker's, lies inside the viewer.
    viewer.resize(minimumSize);
    QVERIFY(viewer.rect().contains(viewer.imageToWidget(QRect(0, 0, 333, 200))));
    // Announced on every call, also when nothing changed, always with the stored value.
    viewer.setZoomFactor(requested);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toFloat(), stored);
    QCOMPARE(spy.at(1).at(0).toFloat(), stored);
}

void TestImageViewer::zoomSizesToParentThenGrowsToImage_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QSize>("expected");

    // A 100 x 60 image in a 500 x 400 parent.
    QTest::newRow("smaller than the parent") << 1.0f << QSize(500, 400);
    QTest::newRow("wider than the parent") << 6.0f << QSize(600, 400);
    QTest::newRow("larger both ways") << 8.0f << QSize(800, 480);
}

void TestImageViewer::zoomSizesToParentThenGrowsToImage()
{
    QFETCH(float, zoom);
    QFETCH(QSize, expected);

    QWidget parent;
    parent.resize(500, 400);
    auto *viewer = new ImageViewer(&parent);
    viewer->setImage(QImage(100, 60, QImage::Format_RGB32));
    viewer->setZoomFactor(16.0f); // a large minimum first: the next call must be able to shrink
    viewer->setZoomFactor(zoom);
    QCOMPARE(viewer->size(), expected);
}

void TestImageViewer::paintsCentredImageWithOutline_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QSize>("viewerSize");
    QTest::addColumn<QRect>("expectedImage"); // where the zoomed image lands, widget coordinates

    QTest::newRow("framed both ways") << QSize(400, 200) << 1.0f << QSize(1000, 700) << QRect(300, 250, 400, 200);
    // Painting truncates 25.5 to 25; vertically the image fills the widget and the horizontal
    // test alone frames it.
    QTest::newRow("odd free space") << QSize(50, 50) << 1.0f << QSize(101, 50) << QRect(25, 0, 50, 50);
    QTest::newRow("not framed") << QSize(60, 40) << 1.0f << QSize(60, 40) << QRect(0, 0, 60, 40);
    // Enlarged pixels keep hard edges: no smoothing between them.
    QTest::newRow("factor 8") << QSize(4, 2) << 8.0f << QSize(100, 16) << QRect(34, 0, 32, 16);
}

void TestImageViewer::paintsCentredImageWithOutline()
{
    QFETCH(QSize, imageSize);
    QFETCH(float, zoom);
    QFETCH(QSize, viewerSize);
    QFETCH(QRect, expectedImage);

    // A checkerboard, so that every image pixel differs from its neighbours.
    const QColor colors[2] = {QColor(200, 40, 30), QColor(30, 60, 220)};
    QImage image(imageSize, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, colors[(x + y) % 2]);
    }
    ImageViewer viewer;
    viewer.setImage(image);
    viewer.setZoomFactor(zoom);
    viewer.resize(viewerSize);
    QCOMPARE(viewer.size(), viewerSize);

    const QColor background(0, 160, 0);
    QImage target(viewerSize, QImage::Format_RGB32);
    target.fill(background);
    viewer.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);

    const bool framed = expectedImage.size() != viewerSize;
    for (int y = 0; y < viewerSize.height(); ++y) {
        for (int x = 0; x < viewerSize.width(); ++x) {
            const QPoint p(x, y);
            QColor expected = background;
            const QPoint inImage = p - expectedImage.topLeft();
            if (expectedImage.contains(p))
                expected = image.pixelColor(int(float(inImage.x()) / zoom), int(float(inImage.y()) / zoom));
            else if (framed && expectedImage.adjusted(-1, -1, 1, 1).contains(p))
                expected = Qt::black;
            if (target.pixelColor(p) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")
                                     .arg(x).arg(y).arg(target.pixelColor(p).name(), expected.name())));
        }
    }
}

QTEST_MAIN(TestImageViewer)
#include "tst_imageviewer.moc"
