#include "view/draggablescrollarea.h"

DraggableScrollArea::DraggableScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
    setAttribute(Qt::WA_MouseTracking);
}

void DraggableScrollArea::mousePressEvent(QMouseEvent *) {}
void DraggableScrollArea::mouseReleaseEvent(QMouseEvent *) {}
void DraggableScrollArea::mouseMoveEvent(QMouseEvent *) {}
