#pragma once

#include <QPoint>
#include <QScrollArea>

// The central scroll area; dragging with the left button pans its content.
class DraggableScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit DraggableScrollArea(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint lastPos; // previous position of a pan drag, in viewport coordinates
};
