// Mouse events travel through the window system layer, as real ones do: held buttons reach
// move events and the pressed widget keeps the mouse until the release.
#define QTEST_QPA_MOUSE_HANDLING

#include "common/testsupport.h"
#include "app/view/recttracker.h"

#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(Qt::MouseButton)

namespace {

// The handles' top-left corners, in index order, for a tracker of the given size.
using Corners = QVector<QPoint>;

} // namespace

class TestRectTracker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void handleLayout_data();
    void handleLayout();
    void hitTest_data();
    void hitTest();
    void drag_data();
    void drag();
    void hoverCursor();
    void everyHandle_data();
    void everyHandle();
    void paint();
};

void TestRectTracker::handleLayout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Corners>("corners");

    QTest::newRow("100 x 60") << QSize(100, 60)
                              << Corners{{0, 0}, {46, 0}, {92, 0}, {0, 26}, {92, 26}, {0, 52}, {46, 52}, {92, 52}};
    QTest::newRow("101 wide") << QSize(101, 60)
                              << Corners{{0, 0}, {46, 0}, {93, 0}, {0, 26}, {93, 26}, {0, 52}, {46, 52}, {93, 52}};
    QTest::newRow("10 x 10, overlapping") << QSize(10, 10)
                                          << Corners{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
}

void TestRectTracker::handleLayout()
{
    QFETCH(QSize, size);
    QFETCH(Corners, corners);

    QWidget parent;
    RectTracker tracker(&parent);
    tracker.handleSize = 8;
    tracker.setRect(QRect(QPoint(20, 30), size));
    QCOMPARE(tracker.geometry(), QRect(QPoint(20, 30), size));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(tracker.handleRect(i), QRect(corners.at(i), QSize(8, 8)));
}

void TestRectTracker::hitTest_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("handle");

    QTest::newRow("top-left corner") << QSize(100, 60) << QPoint(0, 0) << 0;
    QTest::newRow("right and bottom edge of a handle") << QSize(100, 60) << QPoint(7, 7) << 0;
    QTest::newRow("just outside a handle") << QSize(100, 60) << QPoint(8, 7) << -1;
    QTest::newRow("top middle") << QSize(100, 60) << QPoint(53, 3) << 1;
    QTest::newRow("right middle") << QSize(100, 60) << QPoint(95, 30) << 4;
    QTest::newRow("bottom-right corner") << QSize(100, 60) << QPoint(99, 59) << 7;
    QTest::newRow("inside, off the handles") << QSize(100, 60) << QPoint(50, 30) << -1;
    QTest::newRow("outside") << QSize(100, 60) << QPoint(100, 59) << -1;
    QTest::newRow("overlap, lowest index wins") << QSize(10, 10) << QPoint(5, 5) << 0;
    QTest::newRow("overlap, only the last handle") << QSize(10, 10) << QPoint(9, 9) << 7;
}

void TestRectTracker::hitTest()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, pos);
    QFETCH(int, handle);

    QWidget parent;
    RectTracker tracker(&parent);
    tracker.setRect(QRect(QPoint(0, 0), size));
    QCOMPARE(tracker.handleAt(pos), handle);
}

void TestRectTracker::drag_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("pressAt"); // parent coordinates, like the moves
    QTest::addColumn<QVector<QPoint>>("moves");
    QTest::addColumn<QRect>("expected"); // geometry after the moves and after the release
    QTest::addColumn<bool>("emitted");

    // The tracker starts at (100, 100)-(199, 159).
    QTest::newRow("bottom-right corner outwards")
        << Qt::LeftButton << QPoint(196, 156) << QVector<QPoint>{{220, 170}, {250, 200}}
        << QRect(QPoint(100, 100), QPoint(250, 200)) << true;
    QTest::newRow("top-left corner outwards")
        << Qt::LeftButton << QPoint(103, 103) << QVector<QPoint>{{50, 60}}
        << QRect(QPoint(50, 60), QPoint(199, 159)) << true;
    QTest::newRow("top edge moves only the top")
        << Qt::LeftButton << QPoint(150, 101) << QVector<QPoint>{{170, 130}}
        << QRect(QPoint(100, 130), QPoint(199, 159)) << true;
    QTest::newRow("past the parent, unclamped")
        << Qt::LeftButton << QPoint(196, 130) << QVector<QPoint>{{390, 130}}
        << QRect(QPoint(100, 100), QPoint(390, 159)) << true;
    // Past the opposite edge the width collapses at the unchanged left edge.
    QTest::newRow("right edge past the left edge")
        << Qt::LeftButton << QPoint(196, 156) << QVector<QPoint>{{80, 156}}
        << QRect(100, 100, 0, 57) << true;
    // The top-left corner past the bottom-right collapses under the mouse and then follows it.
    QTest::newRow("top-left past bottom-right")
        << Qt::LeftButton << QPoint(103, 103) << QVector<QPoint>{{250, 200}, {260, 220}}
        << QRect(260, 220, 0, 0) << true;
    QTest::newRow("inside, off the handles")
        << Qt::LeftButton << QPoint(150, 130) << QVector<QPoint>{{170, 150}}
        << QRect(100, 100, 100, 60) << false;
    QTest::newRow("right button on a handle")
        << Qt::RightButton << QPoint(196, 156) << QVector<QPoint>{{250, 200}}
        << QRect(100, 100, 100, 60) << false;
}

void TestRectTracker::drag()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, pressAt);
    QFETCH(QVector<QPoint>, moves);
    QFETCH(QRect, expected);
    QFETCH(bool, emitted);

    // The tracker's parent covers only the window's top-left part, so that a drag can leave it.
    QWidget window;
    window.resize(400, 300);
    auto *parent = new QWidget(&window);
    parent->setGeometry(0, 0, 250, 200);
    auto *tracker = new RectTracker(parent);
    const QRect start(100, 100, 100, 60);
    tracker->setRect(start);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy spy(tracker, &RectTracker::rectChanged);

    QTest::mousePress(&window, button, {}, pressAt);
    for (const QPoint &pos : moves)
        QTest::mouseMove(&window, pos);
    QCOMPARE(tracker->geometry(), expected);
    QCOMPARE(spy.count(), 0);

    QTest::mouseRelease(&window, button, {}, moves.last());
    QCOMPARE(tracker->geometry(), expected);
    // The handles follow the new size.
    QCOMPARE(tracker->handleRect(7).topLeft(), QPoint(expected.width() - 8, expected.height() - 8));
    QCOMPARE(spy.count(), emitted ? 1 : 0);
    if (emitted)
        QCOMPARE(spy.at(0).at(0).toRect(), start);
    QVERIFY(!tracker->testAttribute(Qt::WA_SetCursor));
}

void TestRectTracker::hoverCursor()
{
    QWidget parent;
    parent.resize(400, 300);
    auto *tracker = new RectTracker(&parent);
    tracker->setRect(QRect(100, 100, 100, 60));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    QTest::mouseMove(&parent, QPoint(196, 130)); // handle 4
    QVERIFY(tracker->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(tracker->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(&parent, QPoint(103, 156)); // handle 5
    QCOMPARE(tracker->cursor().shape(), Qt::SizeBDiagCursor);
    QTest::mouseMove(&parent, QPoint(150, 130)); // inside, off the handles
    QVERIFY(!tracker->testAttribute(Qt::WA_SetCursor));
}

void TestRectTracker::everyHandle_data()
{
    QTest::addColumn<QPoint>("on");       // a point on the handle, in parent coordinates
    QTest::addColumn<int>("cursor");      // Qt::CursorShape, while hovering and while dragging
    QTest::addColumn<QPoint>("to");       // outwards, and off the other axis for edge handles
    QTest::addColumn<QRect>("expected");

    // The tracker starts at (100, 100)-(199, 159); its handles' centres lie at x 104, 150, 196
    // and y 104, 130, 156.
    QTest::newRow("0 top-left") << QPoint(104, 104) << int(Qt::SizeFDiagCursor) << QPoint(80, 90)
                                << QRect(QPoint(80, 90), QPoint(199, 159));
    QTest::newRow("1 top") << QPoint(150, 104) << int(Qt::SizeVerCursor) << QPoint(170, 90)
                           << QRect(QPoint(100, 90), QPoint(199, 159));
    QTest::newRow("2 top-right") << QPoint(196, 104) << int(Qt::SizeBDiagCursor) << QPoint(220, 90)
                                 << QRect(QPoint(100, 90), QPoint(220, 159));
    QTest::newRow("3 left") << QPoint(104, 130) << int(Qt::SizeHorCursor) << QPoint(80, 140)
                            << QRect(QPoint(80, 100), QPoint(199, 159));
    QTest::newRow("4 right") << QPoint(196, 130) << int(Qt::SizeHorCursor) << QPoint(220, 120)
                             << QRect(QPoint(100, 100), QPoint(220, 159));
    QTest::newRow("5 bottom-left") << QPoint(104, 156) << int(Qt::SizeBDiagCursor) << QPoint(80, 180)
                                   << QRect(QPoint(80, 100), QPoint(199, 180));
    QTest::newRow("6 bottom") << QPoint(150, 156) << int(Qt::SizeVerCursor) << QPoint(130, 180)
                              << QRect(QPoint(100, 100), QPoint(199, 180));
    QTest::newRow("7 bottom-right") << QPoint(196, 156) << int(Qt::SizeFDiagCursor) << QPoint(220, 180)
                                    << QRect(QPoint(100, 100), QPoint(220, 180));
}

// Each handle shows its sizing cursor when hovered and keeps it while dragged outwards; the
// drag moves that handle's edges only.
void TestRectTracker::everyHandle()
{
    QFETCH(QPoint, on);
    QFETCH(int, cursor);
    QFETCH(QPoint, to);
    QFETCH(QRect, expected);

    QWidget parent;
    parent.resize(400, 300);
    auto *tracker = new RectTracker(&parent);
    const QRect start(100, 100, 100, 60);
    tracker->setRect(start);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy spy(tracker, &RectTracker::rectChanged);

    QTest::mouseMove(&parent, on);
    QVERIFY(tracker->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(int(tracker->cursor().shape()), cursor);

    QTest::mousePress(&parent, Qt::LeftButton, {}, on);
    QTest::mouseMove(&parent, to);
    QCOMPARE(int(tracker->cursor().shape()), cursor);
    QCOMPARE(tracker->geometry(), expected);
    QTest::mouseRelease(&parent, Qt::LeftButton, {}, to);

    QCOMPARE(tracker->geometry(), expected);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toRect(), start);
}

void TestRectTracker::paint()
{
    QWidget parent;
    RectTracker tracker(&parent);
    tracker.setRect(QRect(0, 0, 60, 40)); // handles at x 0, 26, 52 and y 0, 16, 32
    const QColor background(200, 200, 200);
    QImage target(60, 40, QImage::Format_RGB32);
    target.fill(background);
    tracker.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);

    // The outline between the handles: black dashes over a white line, nothing else.
    int black = 0;
    int white = 0;
    for (int x = 10; x < 25; ++x) {
        for (const QPoint &p : {QPoint(x, 0), QPoint(x, 39)}) {
            const QColor c = target.pixelColor(p);
            black += c == Qt::black;
            white += c == Qt::white;
        }
    }
    QCOMPARE(black + white, 30);
    QVERIFY(black > 0 && white > 0);
    for (int y = 10; y < 15; ++y)
        QVERIFY(target.pixelColor(0, y) == Qt::black || target.pixelColor(0, y) == Qt::white);

    // A handle: white border, its inside darkened twice by half-transparent black.
    QCOMPARE(target.pixelColor(8, 4), QColor(Qt::white));
    QCOMPARE(target.pixelColor(4, 8), QColor(Qt::white));
    const int shaded = qGray(target.pixel(4, 4));
    QVERIFY2(shaded > 40 && shaded < 60, qPrintable(QString::number(shaded)));

    // The inside of the rectangle lets the picture through.
    QCOMPARE(target.pixelColor(15, 10), background);
    QCOMPARE(target.pixelColor(40, 25), background);
}

QTEST_MAIN(TestRectTracker)
#include "tst_recttracker.moc"
