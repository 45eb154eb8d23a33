// Mouse events travel through the window system layer, as real ones do: held buttons reach
// move events and the pressed widget keeps the mouse until the release.
#define QTEST_QPA_MOUSE_HANDLING

#include "common/mainwindowaccess.h"
#include "common/testsupport.h"
#include "app/view/draggablescrollarea.h"
#include "app/view/imageviewer.h"
#include "app/view/recttracker.h"
#include "app/view/viewstatus.h"

#include <QAction>
#include <QApplication>
#include <QLineF>
#include <QStatusBar>
#include <QWheelEvent>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Every pixel differs from its neighbours, so a copy of the wrong rectangle shows.
QImage patternImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, ((x >> 8) << 4) | (y >> 8)));
    }
    return image;
}

// The colour of widget pixel p in a grab, or an invalid colour when the device pixels it covers
// (2 x 2 at a device pixel ratio of 2) are not all the same: a line drawn across pixel edges.
QColor widgetPixel(const QImage &shot, const QPoint &p)
{
    const int ratio = qRound(shot.devicePixelRatio());
    const QColor colour = shot.pixelColor(p * ratio);
    for (int dy = 0; dy < ratio; ++dy) {
        for (int dx = 0; dx < ratio; ++dx) {
            if (shot.pixelColor(p * ratio + QPoint(dx, dy)) != colour)
                return QColor();
        }
    }
    return colour;
}

// A shown main window whose scroll area offers exactly `viewport` pixels without scroll bars,
// holding a panorama delivered the way a finished stitch delivers it.
struct Window
{
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    MainWindowTestAccess access{window.get()};
    ImageViewer *viewer = access.imageViewer();
    RectTracker *tracker = access.tracker();
    DraggableScrollArea *area = access.scrollArea();

    Window(const QImage &panorama, QSize viewport)
    {
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("main window not exposed");
        for (int attempt = 0; attempt < 3 && area->maximumViewportSize() != viewport; ++attempt) {
            window->resize(window->size() + viewport - area->maximumViewportSize());
            QCoreApplication::processEvents();
        }
        access.showPanorama(panorama);
        // As the finished stitch does: Qt 6 ignores trigger() on a disabled action.
        access.updateActions();
    }

    QRect trackerRect() const { return tracker->geometry(); }
};

} // namespace

class TestViewCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void arrivalFitsAndCoversTheWholePanorama_data();
    void arrivalFitsAndCoversTheWholePanorama();
    void trackerStaysOnTheViewerAtItsEdge_data();
    void trackerStaysOnTheViewerAtItsEdge();
    void wheelZoomsAboutThePointer_data();
    void wheelZoomsAboutThePointer();
    void zoomInUpToTheLimit();
    void zoomOutDownToTheLimit();
    void normalViewAndCentring();
    void resizeKeepsTrackerOnImage();
    void dragSnapsToImagePixels_data();
    void dragSnapsToImagePixels();
    void crop_data();
    void crop();
    void dragAndCropWithTheMouse();
    void pressInsideTheCropRectanglePans();
    void paintsAtFactorOne();
};

void TestViewCommands::arrivalFitsAndCoversTheWholePanorama_data()
{
    QTest::addColumn<QSize>("panorama");
    QTest::addColumn<float>("fitted");

    // The smaller of 784 / w and 584 / h: the 800 x 600 viewport less a handle's width (8) on
    // every side.
    QTest::newRow("4000 x 1000") << QSize(4000, 1000) << 0.196f;
    // Below 1/16, where the lower limit follows the panorama.
    QTest::newRow("30000 x 200") << QSize(30000, 200) << 784.0f / 30000.0f;
    QTest::newRow("200 x 30000") << QSize(200, 30000) << 584.0f / 30000.0f;
    QTest::newRow("40 x 20, up to the upper limit") << QSize(40, 20) << 16.0f;
}

// Fitted whole into the viewport without scroll bars, the tracker with all its handles inside it.
void TestViewCommands::arrivalFitsAndCoversTheWholePanorama()
{
    QFETCH(QSize, panorama);
    QFETCH(float, fitted);

    Window w(patternImage(panorama.width(), panorama.height()), QSize(800, 600));
    QCOMPARE(w.area->maximumViewportSize(), QSize(800, 600));
    QCOMPARE(w.viewer->zoomFactor(), fitted);
    QCOMPARE(w.viewer->size(), QSize(800, 600));
    QCOMPARE(w.access.cropRect(), QRect(QPoint(0, 0), panorama));
    QVERIFY(w.tracker->isVisible());
    QCOMPARE(w.trackerRect(), w.viewer->imageToWidget(QRect(QPoint(0, 0), panorama)));
    QVERIFY(QRect(0, 0, 800, 600).adjusted(7, 7, -7, -7).contains(w.trackerRect()));

    w.access.hideTrackerForStitch();
    QVERIFY(!w.tracker->isVisible());
}

// Zoomed past the viewport and scrolled to the end, the tracker's last row and column (where
// its handles are) are still on the viewer.
void TestViewCommands::trackerStaysOnTheViewerAtItsEdge_data()
{
    QTest::addColumn<float>("zoom");
    QTest::newRow("0.3") << 0.3f;
    QTest::newRow("0.5") << 0.5f;
    QTest::newRow("1.7") << 1.7f;
    QTest::newRow("3") << 3.0f;
}

void TestViewCommands::trackerStaysOnTheViewerAtItsEdge()
{
    QFETCH(float, zoom);

    Window w(patternImage(4000, 3000), QSize(800, 600));
    w.viewer->setZoomFactor(zoom);
    QVERIFY(w.viewer->rect().contains(w.trackerRect()));
    w.area->horizontalScrollBar()->setValue(w.area->horizontalScrollBar()->maximum());
    w.area->verticalScrollBar()->setValue(w.area->verticalScrollBar()->maximum());
    const QRect visible(-w.viewer->pos(), w.area->viewport()->size());
    QVERIFY(visible.contains(w.trackerRect().bottomRight()));
}

void TestViewCommands::wheelZoomsAboutThePointer_data()
{
    QTest::addColumn<int>("delta");      // eighths of a degree, 120 a notch
    QTest::addColumn<QPoint>("pointer"); // in the viewport

    QTest::newRow("a notch in") << 120 << QPoint(600, 300);
    QTest::newRow("three notches in, near a corner") << 360 << QPoint(30, 40);
    QTest::newRow("half a notch in, as a touchpad sends") << 60 << QPoint(400, 300);
    QTest::newRow("a notch out") << -120 << QPoint(400, 300);
}

// Ctrl and the wheel zoom about the pointer: the picture's point under it stays under it. The
// zoom shows in the status bar beside the panorama's size.
void TestViewCommands::wheelZoomsAboutThePointer()
{
    QFETCH(int, delta);
    QFETCH(QPoint, pointer);

    Window w(patternImage(4000, 3000), QSize(800, 600));
    auto *label = w.window->statusBar()->findChild<ViewStatus *>();
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("4000 x 3000 pixels   19%")); // fitted: 584 / 3000
    // Larger than the viewport and scrolled off the middle, where a zoom about the middle of
    // the viewport would not show.
    w.access.normalSizeAct()->trigger();
    QCOMPARE(label->text(), QStringLiteral("4000 x 3000 pixels   100%"));
    w.viewer->setZoomFactor(0.3f);
    w.area->horizontalScrollBar()->setValue(200);
    w.area->verticalScrollBar()->setValue(150);
    QWidget *viewport = w.area->viewport();
    const QPointF before = w.viewer->mapToImage(QPointF(w.viewer->mapFrom(viewport, pointer)));
    const float start = w.viewer->zoomFactor();

    QWheelEvent wheel(QPointF(pointer), QPointF(viewport->mapToGlobal(pointer)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);

    QVERIFY(qAbs(w.viewer->zoomFactor() / start - std::pow(1.25f, delta / 120.0f)) < 1e-4f);
    const QPointF after = w.viewer->mapToImage(QPointF(w.viewer->mapFrom(viewport, pointer)));
    QVERIFY2(QLineF(before, after).length() * w.viewer->zoomFactor() <= 1.0,
             qPrintable(QStringLiteral("(%1, %2) moved to (%3, %4)").arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
    QCOMPARE(w.trackerRect(), w.viewer->imageToWidget(w.access.cropRect())); // the tracker follows
    QCOMPARE(label->text(), QStringLiteral("4000 x 3000 pixels   ") + ViewStatus::percentage(w.viewer->zoomFactor()));

    // Without Ctrl the wheel scrolls and leaves the zoom.
    const float zoomed = w.viewer->zoomFactor();
    const int vertical = w.area->verticalScrollBar()->value();
    QWheelEvent scroll(QPointF(pointer), QPointF(viewport->mapToGlobal(pointer)), QPoint(), QPoint(0, -120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &scroll);
    QCOMPARE(w.viewer->zoomFactor(), zoomed);
    QVERIFY(w.area->verticalScrollBar()->value() > vertical);
}

void TestViewCommands::zoomInUpToTheLimit()
{
    Window w(patternImage(40, 20), QSize(800, 600));
    QAction *zoomIn = w.access.zoomInAct();
    w.access.normalSizeAct()->trigger();
    QCOMPARE(w.viewer->zoomFactor(), 1.0f);

    for (int step = 1; step <= 125; ++step)
        zoomIn->trigger();
    QVERIFY2(w.viewer->zoomFactor() < 16.0f && w.viewer->zoomFactor() > 15.9999f,
             qPrintable(QString::number(double(w.viewer->zoomFactor()), 'g', 9)));
    QVERIFY(zoomIn->isEnabled());

    zoomIn->trigger();
    QVERIFY(w.viewer->zoomFactor() == 16.0f);
    QVERIFY(!zoomIn->isEnabled());
    QVERIFY(w.access.zoomOutAct()->isEnabled());
    // The tracker follows every zoom change.
    QCOMPARE(w.trackerRect(), w.viewer->imageToWidget(QRect(0, 0, 40, 20)));
    QCOMPARE(w.trackerRect().size(), QSize(625, 305));
}

void TestViewCommands::zoomOutDownToTheLimit()
{
    Window w(patternImage(40, 20), QSize(800, 600));
    QAction *zoomOut = w.access.zoomOutAct();
    w.access.normalSizeAct()->trigger();

    const QVector<float> expected{0.88f, 0.76f, 0.64f, 0.52f, 0.40f, 0.28f, 0.16f};
    for (float factor : expected) {
        zoomOut->trigger();
        QCOMPARE(w.viewer->zoomFactor(), factor);
        QVERIFY(zoomOut->isEnabled());
    }
    // 0.04 is clamped.
    zoomOut->trigger();
    QVERIFY(w.viewer->zoomFactor() == 0.0625f);
    QVERIFY(!zoomOut->isEnabled());

    w.access.zoomInAct()->trigger();
    QCOMPARE(w.viewer->zoomFactor(), 0.1825f);
    QVERIFY(zoomOut->isEnabled());
}

void TestViewCommands::normalViewAndCentring()
{
    Window w(patternImage(2000, 1600), QSize(800, 600));
    QAction *normal = w.access.normalSizeAct();
    QVERIFY(normal->isEnabled());

    normal->trigger();
    QVERIFY(w.viewer->zoomFactor() == 1.0f);
    QVERIFY(!normal->isEnabled());
    QCOMPARE(w.viewer->size(), QSize(2000, 1600));
    // Centred: the viewer's middle pixel sits in the middle of the viewport.
    const QSize viewport = w.area->viewport()->size();
    QCOMPARE(w.area->horizontalScrollBar()->value(), 1999 / 2 - viewport.width() / 2);
    QCOMPARE(w.area->verticalScrollBar()->value(), 1599 / 2 - viewport.height() / 2);

    w.access.zoomInAct()->trigger();
    QVERIFY(normal->isEnabled());
    QCOMPARE(w.area->horizontalScrollBar()->value(), (w.viewer->width() - 1) / 2 - viewport.width() / 2);

    // Fitting does not centre: the values stay where the scroll bars leave them.
    w.access.zoomToFitAct()->trigger();
    QCOMPARE(w.viewer->zoomFactor(), 0.365f);
    QCOMPARE(w.viewer->size(), QSize(800, 600));
}

void TestViewCommands::resizeKeepsTrackerOnImage()
{
    Window w(patternImage(400, 200), QSize(1000, 700));
    w.access.normalSizeAct()->trigger();
    QCOMPARE(w.trackerRect(), QRect(QPoint(300, 250), QPoint(699, 449)));

    w.window->resize(w.window->size() + QSize(100, 40));
    QCOMPARE(w.viewer->size(), QSize(1100, 740));
    QCOMPARE(w.trackerRect(), QRect(QPoint(350, 270), QPoint(749, 469)));
}

void TestViewCommands::dragSnapsToImagePixels_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QRect>("dragged");         // the tracker at the end of a drag
    QTest::addColumn<QRect>("expectedCrop");    // image pixels
    QTest::addColumn<QRect>("expectedTracker"); // viewer coordinates

    QTest::newRow("factor 2") << QSize(1000, 1000) << QSize(800, 600) << 2.0f
                              << QRect(QPoint(11, 11), QPoint(100, 50))
                              << QRect(QPoint(5, 5), QPoint(50, 25))
                              << QRect(QPoint(10, 10), QPoint(100, 50));
    // The viewer is a pixel larger than the zoomed image, which it centres half a pixel in.
    QTest::newRow("factor 0.5") << QSize(2000, 1600) << QSize(800, 600) << 0.5f
                                << QRect(QPoint(10, 10), QPoint(109, 59))
                                << QRect(QPoint(19, 19), QPoint(217, 117))
                                << QRect(QPoint(10, 10), QPoint(109, 59));
    QTest::newRow("factor 1, centred, dragged past the image")
        << QSize(400, 200) << QSize(1000, 700) << 1.0f
        << QRect(QPoint(250, 200), QPoint(800, 500))
        << QRect(QPoint(0, 0), QPoint(399, 199))
        << QRect(QPoint(300, 250), QPoint(699, 449));
}

void TestViewCommands::dragSnapsToImagePixels()
{
    QFETCH(QSize, imageSize);
    QFETCH(QSize, viewport);
    QFETCH(float, zoom);
    QFETCH(QRect, dragged);
    QFETCH(QRect, expectedCrop);
    QFETCH(QRect, expectedTracker);

    Window w(patternImage(imageSize.width(), imageSize.height()), viewport);
    w.viewer->setZoomFactor(zoom);
    w.tracker->setRect(dragged);
    emit w.tracker->rectChanged(QRect(1, 2, 3, 4)); // the end of a drag; the argument is unused
    QCOMPARE(w.access.cropRect(), expectedCrop);
    QCOMPARE(w.trackerRect(), expectedTracker);
}

void TestViewCommands::crop_data()
{
    QTest::addColumn<QRect>("cropRect");
    QTest::addColumn<QRect>("copied"); // the part of the 400 x 200 panorama kept; null: unchanged

    QTest::newRow("inside") << QRect(QPoint(50, 30), QPoint(399, 199)) << QRect(QPoint(50, 30), QPoint(399, 199));
    QTest::newRow("whole image") << QRect(0, 0, 400, 200) << QRect(0, 0, 400, 200);
    QTest::newRow("one pixel") << QRect(7, 9, 1, 1) << QRect(7, 9, 1, 1);
    QTest::newRow("reaching past the image") << QRect(300, 150, 200, 100) << QRect(300, 150, 100, 50);
    // What a tracker dragged to nothing leaves behind: the image is kept.
    QTest::newRow("zero width") << QRect(QPoint(50, 30), QPoint(49, 199)) << QRect();
    QTest::newRow("zero height") << QRect(QPoint(50, 30), QPoint(399, 29)) << QRect();
    QTest::newRow("inverted") << QRect(QPoint(200, 30), QPoint(198, 199)) << QRect();
    QTest::newRow("null") << QRect() << QRect();
}

void TestViewCommands::crop()
{
    QFETCH(QRect, cropRect);
    QFETCH(QRect, copied);

    const QImage panorama = patternImage(400, 200);
    Window w(panorama, QSize(1000, 700));
    w.access.normalSizeAct()->trigger();
    const qint64 before = w.viewer->image()->cacheKey();
    w.access.setCropRect(cropRect);

    w.access.cropAct()->trigger();

    const QImage *after = w.viewer->image();
    QVERIFY(after);
    if (copied.isNull()) {
        QCOMPARE(after->cacheKey(), before);
        QCOMPARE(*after, panorama);
    } else {
        QCOMPARE(*after, panorama.copy(copied));
    }
    // The tracker is back around the whole image, the view otherwise unchanged.
    QCOMPARE(w.access.cropRect(), after->rect());
    QVERIFY(w.tracker->isVisible());
    QCOMPARE(w.trackerRect(), w.viewer->imageToWidget(after->rect()));
    QVERIFY(w.viewer->zoomFactor() == 1.0f);
    QVERIFY(!w.window->isWindowModified());
}

void TestViewCommands::dragAndCropWithTheMouse()
{
    const QImage panorama = patternImage(400, 200);
    Window w(panorama, QSize(1000, 700));
    w.access.normalSizeAct()->trigger();
    QCOMPARE(w.trackerRect(), QRect(QPoint(300, 250), QPoint(699, 449)));

    // The top-left handle inwards.
    QTest::mousePress(w.viewer, Qt::LeftButton, {}, QPoint(303, 253));
    QTest::mouseMove(w.viewer, QPoint(350, 280));
    QTest::mouseRelease(w.viewer, Qt::LeftButton, {}, QPoint(350, 280));
    QCOMPARE(w.access.cropRect(), QRect(QPoint(50, 30), QPoint(399, 199)));
    QCOMPARE(w.trackerRect(), QRect(QPoint(350, 280), QPoint(699, 449)));

    w.access.cropAct()->trigger();
    QCOMPARE(*w.viewer->image(), panorama.copy(50, 30, 350, 170));
    QCOMPARE(w.access.cropRect(), QRect(0, 0, 350, 170));
    // The smaller image is centred in the unchanged area.
    QCOMPARE(w.trackerRect(), QRect(QPoint(325, 265), QPoint(674, 434)));

    // A second crop without a drag copies the whole cropped image again.
    const qint64 first = w.viewer->image()->cacheKey();
    w.access.cropAct()->trigger();
    QVERIFY(w.viewer->image()->cacheKey() != first);
    QCOMPARE(*w.viewer->image(), panorama.copy(50, 30, 350, 170));

    // The top-left handle inwards, then the bottom-right one past the left edge: nothing is
    // left to crop. (At the image's border the snapping would keep one column.)
    QTest::mousePress(w.viewer, Qt::LeftButton, {}, QPoint(328, 268));
    QTest::mouseMove(w.viewer, QPoint(400, 300));
    QTest::mouseRelease(w.viewer, Qt::LeftButton, {}, QPoint(400, 300));
    QCOMPARE(w.trackerRect(), QRect(QPoint(400, 300), QPoint(674, 434)));
    QTest::mousePress(w.viewer, Qt::LeftButton, {}, QPoint(671, 431));
    QTest::mouseMove(w.viewer, QPoint(390, 431));
    QTest::mouseRelease(w.viewer, Qt::LeftButton, {}, QPoint(390, 431));
    QCOMPARE(w.trackerRect().width(), 0);
    QCOMPARE(w.access.cropRect(), QRect(QPoint(75, 35), QPoint(74, 166)));
    const qint64 kept = w.viewer->image()->cacheKey();
    w.access.cropAct()->trigger();
    QCOMPARE(w.viewer->image()->cacheKey(), kept);
    QCOMPARE(w.access.cropRect(), QRect(0, 0, 350, 170));
    QVERIFY(w.tracker->isVisible());
    QCOMPARE(w.trackerRect(), QRect(QPoint(325, 265), QPoint(674, 434)));
}

// A stitch leaves the crop rectangle around the whole panorama, so every pan starts on it: a
// press inside the rectangle but off its handles drags the view and leaves the rectangle alone.
void TestViewCommands::pressInsideTheCropRectanglePans()
{
    Window w(patternImage(2000, 1600), QSize(800, 600));
    w.access.normalSizeAct()->trigger();
    const QRect crop = w.access.cropRect();
    QCOMPARE(crop, QRect(0, 0, 2000, 1600));
    QScrollBar *h = w.area->horizontalScrollBar();
    QScrollBar *v = w.area->verticalScrollBar();
    const QPoint start(h->value(), v->value());

    QWidget *viewport = w.area->viewport();
    const QPoint press = viewport->rect().center();
    QCOMPARE(w.window->childAt(viewport->mapTo(w.window.get(), press)), w.tracker);
    QCOMPARE(w.tracker->handleAt(w.tracker->mapFrom(viewport, press)), -1);

    QTest::mousePress(viewport, Qt::LeftButton, {}, press);
    QTest::mouseMove(viewport, press + QPoint(-30, -20));
    QTest::mouseMove(viewport, press + QPoint(-60, -40));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, press + QPoint(-60, -40));

    // The picture followed the mouse; the rectangle still covers it, and the crop is unchanged.
    QCOMPARE(QPoint(h->value(), v->value()), start + QPoint(60, 40));
    QCOMPARE(w.access.cropRect(), crop);
    QCOMPARE(w.trackerRect(), w.viewer->imageToWidget(crop));
}

void TestViewCommands::paintsAtFactorOne()
{
    QImage panorama(400, 200, QImage::Format_RGB32);
    const QColor imageColor(30, 90, 200);
    panorama.fill(imageColor);
    Window w(panorama, QSize(1000, 700));
    w.access.normalSizeAct()->trigger();
    QCOMPARE(w.viewer->size(), QSize(1000, 700));

    // In widget pixels whatever the device pixel ratio (the tests also run at 2).
    const QImage shot = w.viewer->grab().toImage();
    // The black outline runs one pixel outside the image, from (299, 249), 401 x 201.
    for (const QPoint &p : {QPoint(299, 300), QPoint(700, 300), QPoint(320, 249), QPoint(320, 450),
                            QPoint(299, 249), QPoint(700, 450)})
        QCOMPARE(widgetPixel(shot, p), QColor(Qt::black));
    for (const QPoint &p : {QPoint(298, 300), QPoint(701, 300), QPoint(320, 248), QPoint(320, 451)}) {
        const QColor outside = widgetPixel(shot, p);
        QVERIFY(outside.isValid() && outside != QColor(Qt::black));
    }
    // The image itself, inside the tracker's outline and off its handles.
    for (const QPoint &p : {QPoint(320, 270), QPoint(680, 430), QPoint(500, 300)})
        QCOMPARE(widgetPixel(shot, p), imageColor);
    // The tracker's outline lies on the image's border pixels, the next ones show the image.
    for (const QPoint &p : {QPoint(300, 300), QPoint(699, 300), QPoint(320, 250), QPoint(320, 449)}) {
        const QColor border = widgetPixel(shot, p);
        QVERIFY2(border == Qt::white || border == Qt::black, qPrintable(border.name()));
    }
    for (const QPoint &p : {QPoint(301, 300), QPoint(698, 300), QPoint(320, 251), QPoint(320, 448)})
        QCOMPARE(widgetPixel(shot, p), imageColor);
}

QTEST_MAIN(TestViewCommands)
#include "tst_viewcommands.moc"
