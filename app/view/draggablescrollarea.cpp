#include "app/view/draggablescrollarea.h"

#include "app/view/imageviewer.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

DraggableScrollArea::DraggableScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
    setAttribute(Qt::WA_MouseTracking);
}

void DraggableScrollArea::mousePressEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (QWidget *content = widget())
        content->setCursor(Qt::OpenHandCursor);
    lastPos = event->pos();
}

void DraggableScrollArea::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (QWidget *content = widget())
        content->setCursor(Qt::OpenHandCursor);
    // The picture follows the mouse pixel for pixel. lastPos follows the mouse even where the
    // scroll bars clamp, so dragging back after hitting an end moves the picture at once.
    const QPoint pos = event->pos();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + (lastPos.x() - pos.x()));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + (lastPos.y() - pos.y()));
    lastPos = pos;
}

void DraggableScrollArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (QWidget *content = widget())
        content->unsetCursor();
}

void DraggableScrollArea::wheelEvent(QWheelEvent *event)
{
    const auto *viewer = qobject_cast<ImageViewer *>(widget());
    if (!(event->modifiers() & Qt::ControlModifier) || !viewer || !viewer->image()) {
        QScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta != 0)
        zoomAbout(std::pow(wheelZoomStep, delta / 120.0), event->position());
}

void DraggableScrollArea::zoomAbout(double factor, const QPointF &viewportPos)
{
    auto *viewer = qobject_cast<ImageViewer *>(widget());
    if (!viewer || !viewer->image())
        return;
    const QPointF anchor = viewer->mapToImage(viewportPos - QPointF(viewer->pos()));
    viewer->setZoomFactor(float(double(viewer->zoomFactor()) * factor));
    // The viewer has its new size and the scroll bars their new ranges: scroll the anchor back
    // under the pointer.
    const QPointF moved = viewer->mapFromImage(anchor);
    horizontalScrollBar()->setValue(qRound(moved.x() - viewportPos.x()));
    verticalScrollBar()->setValue(qRound(moved.y() - viewportPos.y()));
}
