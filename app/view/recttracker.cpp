#include "app/view/recttracker.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The cursor shown over each handle, in handle index order.
constexpr Qt::CursorShape handleCursors[RectTracker::handleCount] = {
    Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
    Qt::SizeHorCursor,   Qt::SizeBDiagCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor,
};

// Which edges a handle drags, in handle index order.
struct HandleEdges
{
    bool left, top, right, bottom;
};
constexpr HandleEdges handleEdges[RectTracker::handleCount] = {
    {true, true, false, false},  {false, true, false, false}, {false, true, true, false},
    {true, false, false, false}, {false, false, true, false}, {true, false, false, true},
    {false, false, false, true}, {false, false, true, true},
};

} // namespace

RectTracker::RectTracker(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_MouseTracking);
}

void RectTracker::layoutHandles()
{
    const int s = handleSize;
    const int half = s / 2;
    const int w = width();
    const int h = height();
    const int mx = w / 2 - half;
    const int my = h / 2 - half;
    const QPoint corners[handleCount] = {
        {0, 0},     {mx, 0},     {w - s, 0},     {0, my},
        {w - s, my}, {0, h - s}, {mx, h - s}, {w - s, h - s},
    };
    for (int i = 0; i < handleCount; ++i)
        handles[i] = QRect(corners[i], QSize(s, s));
}

int RectTracker::handleAt(const QPoint &pos) const
{
    // Where handles overlap on a small rectangle, the lowest index wins.
    for (int i = 0; i < handleCount; ++i) {
        if (handles[i].contains(pos))
            return i;
    }
    return -1;
}

void RectTracker::setRect(const QRect &rect)
{
    move(rect.topLeft());
    resize(rect.width(), rect.height());
    layoutHandles();
}

void RectTracker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    activeHandle = handleAt(event->pos());
    if (activeHandle < 0) {
        // Off the handles the press belongs to the scroll area, which pans.
        event->ignore();
        return;
    }
    pressGeometry = geometry();
    setCursor(handleCursors[activeHandle]);
}

void RectTracker::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        const int hovered = handleAt(event->pos());
        if (hovered >= 0) {
            setCursor(handleCursors[hovered]);
        } else {
            unsetCursor();
            event->ignore();
        }
        return;
    }
    if (activeHandle < 0) {
        event->ignore();
        return;
    }

    // Edges are moved to the mouse without clamping or swapping; a negative extent ends as
    // an empty widget, and release normalises whatever is left.
    int left = x();
    int top = y();
    int right = left + width() - 1;
    int bottom = top + height() - 1;
    const QPoint p = mapToParent(event->pos());
    const HandleEdges &edges = handleEdges[activeHandle];
    if (edges.left)
        left = p.x();
    if (edges.top)
        top = p.y();
    if (edges.right)
        right = p.x();
    if (edges.bottom)
        bottom = p.y();
    move(left, top);
    resize(right - left + 1, bottom - top + 1);
    layoutHandles();
}

void RectTracker::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || activeHandle < 0) {
        event->ignore();
        return;
    }
    activeHandle = -1;
    const QRect normal = geometry().normalized();
    move(normal.topLeft());
    resize(normal.size());
    layoutHandles();
    // The receiver re-places the tracker while this runs.
    emit rectChanged(pressGeometry);
    unsetCursor();
}

void RectTracker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // One-pixel lines on the outermost columns and rows of the tracker, drawn through the
    // pixels' centres with square corners so that they cover whole pixels at any device pixel
    // ratio.
    const QRectF outline = QRectF(0, 0, width() - 1, height() - 1).translated(0.5, 0.5);
    const QPen whitePen(QBrush(Qt::white), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    painter.setPen(whitePen);
    painter.drawRect(outline);
    painter.setPen(QPen(QBrush(Qt::black), 1.0, Qt::DashLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(outline);

    // The inside stays unpainted so that the picture shows through.
    const QColor shade(0, 0, 0, 127);
    painter.setBrush(shade);
    painter.setPen(whitePen);
    for (const QRect &handle : handles) {
        painter.fillRect(handle, shade);
        painter.drawRect(QRectF(handle).translated(0.5, 0.5));
    }
}
