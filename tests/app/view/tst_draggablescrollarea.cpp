// Mouse events travel through the window system layer, so held buttons reach move events.
#define QTEST_QPA_MOUSE_HANDLING

#include "common/testsupport.h"
#include "app/view/draggablescrollarea.h"

#include <QScrollBar>
#include <QTest>

Q_DECLARE_METATYPE(Qt::MouseButton)

class TestDraggableScrollArea : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void pan_data();
    void pan();
};

void TestDraggableScrollArea::pan_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("startValues"); // horizontal and vertical scroll values
    QTest::addColumn<QVector<QPoint>>("path"); // viewport coordinates: the press, then the moves
    QTest::addColumn<QPoint>("expectedValues");

    QTest::newRow("right by 10") << Qt::LeftButton << QPoint(300, 300)
                                 << QVector<QPoint>{{100, 75}, {105, 75}, {110, 75}} << QPoint(290, 300);
    QTest::newRow("down by 20") << Qt::LeftButton << QPoint(300, 300)
                                << QVector<QPoint>{{100, 50}, {100, 70}} << QPoint(300, 280);
    QTest::newRow("diagonal up-left") << Qt::LeftButton << QPoint(300, 300)
                                      << QVector<QPoint>{{100, 100}, {70, 60}} << QPoint(330, 340);
    // 20 pixels to the right hit the start of the range after 5; coming back 10 moves the
    // picture by the full 10 at once.
    QTest::newRow("past the end and back") << Qt::LeftButton << QPoint(5, 300)
                                           << QVector<QPoint>{{100, 75}, {120, 75}, {110, 75}} << QPoint(10, 300);
    QTest::newRow("right button") << Qt::RightButton << QPoint(300, 300)
                                  << QVector<QPoint>{{100, 75}, {150, 120}} << QPoint(300, 300);
    QTest::newRow("middle button") << Qt::MiddleButton << QPoint(300, 300)
                                   << QVector<QPoint>{{100, 75}, {150, 120}} << QPoint(300, 300);
}

void TestDraggableScrollArea::pan()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, startValues);
    QFETCH(QVector<QPoint>, path);
    QFETCH(QPoint, expectedValues);

    DraggableScrollArea area;
    auto *content = new QWidget;
    content->setMinimumSize(1000, 800);
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.resize(300, 200);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QScrollBar *h = area.horizontalScrollBar();
    QScrollBar *v = area.verticalScrollBar();
    h->setValue(startValues.x());
    v->setValue(startValues.y());
    QCOMPARE(QPoint(h->value(), v->value()), startValues);

    QWidget *viewport = area.viewport();
    QTest::mousePress(viewport, button, {}, path.first());
    for (int i = 1; i < path.size(); ++i)
        QTest::mouseMove(viewport, path.at(i));
    QCOMPARE(QPoint(h->value(), v->value()), expectedValues);
    const bool panning = button == Qt::LeftButton;
    QCOMPARE(content->testAttribute(Qt::WA_SetCursor), panning);
    if (panning)
        QCOMPARE(content->cursor().shape(), Qt::OpenHandCursor);

    // The release ends the pan and gives the content its normal cursor back.
    QTest::mouseRelease(viewport, button, {}, path.last());
    QVERIFY(!content->testAttribute(Qt::WA_SetCursor));
    QTest::mouseMove(viewport, path.last() + QPoint(30, 30));
    QCOMPARE(QPoint(h->value(), v->value()), expectedValues);
}

QTEST_MAIN(TestDraggableScrollArea)
#include "tst_draggablescrollarea.moc"
