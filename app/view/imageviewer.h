#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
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
    static constexpr float minZoom = 0.0625f;
    static constexpr float maxZoom = 16.0f;

    explicit ImageViewer(QWidget *parent = nullptr);

    // Shows image (null: none); a copy that shares the pixels with the caller's.
    void setImage(const QImage &image);
    // The picture shown, or null while none is.
    const QImage *image() const { return m_image.isNull() ? nullptr : &m_image; }

    float zoomFactor() const { return m_zoomFactor; }
    // Clamps to [minZoom, maxZoom], sizes the widget and emits zoomFactorChanged() while an
    // image is held; without an image it only shrinks the widget.
    void setZoomFactor(float factor);

    // Image pixels to widget coordinates; (0, 0) without an image.
    QPoint imageToWidget(const QPoint &imagePoint) const;
    QRect imageToWidget(const QRect &imageRect) const;
    // Widget coordinates to image pixels, clamped into the image; (0, 0) without an image.
    QPoint widgetToImage(const QPoint &widgetPoint) const;
    QRect widgetToImage(const QRect &widgetRect) const;

signals:
    void zoomFactorChanged(float zoomFactor);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    float m_zoomFactor = 1.0f;
    QImage m_image;
};
