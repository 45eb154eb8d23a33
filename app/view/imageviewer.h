#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>

// Shows the panorama at a zoom factor, centred when it is smaller than the widget.
//
// Coordinate spaces: "image" coordinates are panorama pixels; "widget" coordinates are this
// widget's own, where the image appears scaled by zoomFactor() and offset by the centring.
// imageToWidget() and widgetToImage() are the only conversions between the two.
class ImageViewer : public QWidget
{
    Q_OBJECT

public:
    // The zoom limits: the lower one is 1/16, or less for an image so large that it would still
    // fill more than minZoomedSide pixels there (minimumZoom()).
    static constexpr float minZoom = 0.0625f;
    static constexpr float maxZoom = 16.0f;
    static constexpr int minZoomedSide = 64;

    explicit ImageViewer(QWidget *parent = nullptr);

    // Shows image (null: none); a copy that shares the pixels with the caller's, or, for a
    // picture of more than 8 bits a channel, its 8-bit copy.
    void setImage(const QImage &image);
    // The picture shown (of image's size), or null while none is.
    const QImage *image() const { return m_image.isNull() ? nullptr : &m_image; }

    float zoomFactor() const { return m_zoomFactor; }
    // The lowest factor for the held image: minZoom, or the factor at which its longer side
    // spans minZoomedSide pixels where that is lower, so that any image can be fitted.
    float minimumZoom() const;
    // Clamps to [minimumZoom(), maxZoom], sizes the widget and emits zoomFactorChanged() while
    // an image is held; without an image it only shrinks the widget. The widget is made large
    // enough for the image's last pixel as imageToWidget() places it, so that a rectangle over
    // the whole image lies inside the widget.
    void setZoomFactor(float factor);

    // What the viewer shows while it holds no image (a hint of how to begin); empty for nothing.
    void setPlaceholderText(const QString &text);
    QString placeholderText() const { return m_placeholder; }

    // Image pixels to widget coordinates; (0, 0) without an image.
    QPoint imageToWidget(const QPoint &imagePoint) const;
    QRect imageToWidget(const QRect &imageRect) const;
    // Widget coordinates to image pixels, clamped into the image; (0, 0) without an image.
    QPoint widgetToImage(const QPoint &widgetPoint) const;
    QRect widgetToImage(const QRect &widgetRect) const;
    // The same two conversions exactly, neither rounded nor clamped: where a zoom about a
    // point keeps that point.
    QPointF mapFromImage(const QPointF &imagePoint) const;
    QPointF mapToImage(const QPointF &widgetPoint) const;

signals:
    void zoomFactorChanged(float zoomFactor);
    // setImage() was given another image (null too).
    void imageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    float m_zoomFactor = 1.0f;
    QImage m_image;
    QString m_placeholder;
};
