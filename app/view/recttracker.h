#pragma once

#include <QRect>
#include <QWidget>

#include <array>

// The crop rectangle over the image viewer. Its own geometry is the rectangle, in the
// viewer's widget coordinates; its eight handles are kept in tracker coordinates.
class RectTracker : public QWidget
{
    Q_OBJECT

public:
    // The side of the square handles the main window gives the tracker, in pixels.
    static constexpr int standardHandleSize = 8;
    // Four corners and four edge midpoints.
    static constexpr int handleCount = 8;

    explicit RectTracker(QWidget *parent);

    void layoutHandles();
    // The first handle (index order) containing pos, edges included; -1 for none.
    int handleAt(const QPoint &pos) const;
    // Moves and resizes the tracker onto rect (viewer coordinates, inclusive corners).
    void setRect(const QRect &rect);
    QRect handleRect(int index) const { return handles.at(index); }

signals:
    // Emitted at the end of each handle drag with the geometry from before the drag.
    void rectChanged(const QRect &oldRect);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int activeHandle = -1;

public:
    int handleSize = standardHandleSize; // side of the square handles, in pixels

private:
    std::array<QRect, handleCount> handles; // tracker coordinates
    QRect pressGeometry;          // viewer coordinates, when the current drag began
};
