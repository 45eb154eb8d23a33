#pragma once

#include <QPoint>
#include <QScrollArea>

// The central scroll area; dragging with the left button pans its content. Over an image viewer
// (its content), the wheel with Ctrl held zooms about the pointer: the image point under the
// pointer stays under it.
class DraggableScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    // The zoom factor's change for one notch of the wheel (120 eighths of a degree).
    static constexpr double wheelZoomStep = 1.25;

    explicit DraggableScrollArea(QWidget *parent = nullptr);

    // Multiplies the viewer's zoom factor by factor, keeping the image point at viewportPos (in
    // viewport coordinates) where it is, as far as the scroll ranges allow.
    void zoomAbout(double factor, const QPointF &viewportPos);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint lastPos; // previous position of a pan drag, in viewport coordinates
};
