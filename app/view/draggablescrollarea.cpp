#include "app/view/draggablescrollarea.h"

#include <QMouseEvent>
#include <QScrollBar>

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
