#include "view/recttracker.h"

RectTracker::RectTracker(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_MouseTracking);
}

void RectTracker::layoutHandles() {}
int RectTracker::handleAt(const QPoint &) const { return -1; }
void RectTracker::setRect(const QRect &rect)
{
    move(rect.topLeft());
    resize(rect.width(), rect.height());
    layoutHandles();
}
void RectTracker::mousePressEvent(QMouseEvent *) {}
void RectTracker::mouseReleaseEvent(QMouseEvent *) {}
void RectTracker::mouseMoveEvent(QMouseEvent *) {}
void RectTracker::paintEvent(QPaintEvent *) {}
