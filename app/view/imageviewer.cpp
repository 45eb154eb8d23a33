#include "app/view/imageviewer.h"

#include <QImage>
#include <QPainter>
#include <QStyleOption>

#include <cmath>

namespace {

// Free space on one side of the zoomed image, or 0 when the image fills the widget that way.
// Painting truncates it to whole pixels; the coordinate mapping keeps the fraction.
float centringOffset(int widgetSize, float zoomedSize)
{
    const float free = float(widgetSize) - zoomedSize;
    return float(widgetSize) > zoomedSize ? free * 0.5f : 0.0f;
}

// The fewest widget pixels along one side that hold the image's last pixel where
// imageToWidget() puts it: the zoomed size, and a pixel or two more where rounding up would put
// that pixel just past it.
int coveringSize(int imageSide, float zoom)
{
    if (imageSide <= 0)
        return 0;
    const float zoomed = float(imageSide) * zoom;
    int size = int(zoomed);
    while (int(std::ceil(float(imageSide - 1) * zoom + centringOffset(size, zoomed))) > size - 1)
        ++size;
    return size;
}

} // namespace

ImageViewer::ImageViewer(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StaticContents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ImageViewer::setImage(const QImage &image)
{
    // A panorama of 16 bits a channel is shown at 8, the screen's; painting converts nothing then.
    m_image = image.depth() == 64 ? image.convertToFormat(QImage::Format_RGB32) : image;
    // A null image leaves the last picture on screen until something else repaints.
    if (!m_image.isNull())
        update();
    emit imageChanged();
}

float ImageViewer::minimumZoom() const
{
    const int longer = qMax(m_image.width(), m_image.height());
    return longer > 0 ? qMin(minZoom, float(minZoomedSide) / float(longer)) : minZoom;
}

void ImageViewer::setPlaceholderText(const QString &text)
{
    if (text == m_placeholder)
        return;
    m_placeholder = text;
    if (m_image.isNull())
        update();
}

void ImageViewer::setZoomFactor(float factor)
{
    // Drop the old minimum first so that the resize below may shrink the widget.
    setMinimumSize(0, 0);
    if (m_image.isNull()) {
        resize(0, 0);
        update();
        return;
    }

    // Written so that a NaN (a fit of an empty image into an empty viewport) ends at the
    // lower limit instead of reaching the size arithmetic.
    const float lowest = minimumZoom();
    if (!(factor >= lowest))
        factor = lowest;
    else if (factor > maxZoom)
        factor = maxZoom;
    m_zoomFactor = factor;

    // Start from the viewport's size; the minimum below then grows the widget to the zoomed
    // image wherever the image is the larger, and the scroll area shows scroll bars there.
    if (QWidget *parent = parentWidget())
        resize(parent->size());
    setMinimumSize(coveringSize(m_image.width(), m_zoomFactor), coveringSize(m_image.height(), m_zoomFactor));

    emit zoomFactorChanged(m_zoomFactor);
    update();
}

QPoint ImageViewer::imageToWidget(const QPoint &imagePoint) const
{
    if (m_image.isNull())
        return {};
    const float ox = centringOffset(width(), float(m_image.width()) * m_zoomFactor);
    const float oy = centringOffset(height(), float(m_image.height()) * m_zoomFactor);
    const float x = float(imagePoint.x()) * m_zoomFactor + ox;
    const float y = float(imagePoint.y()) * m_zoomFactor + oy;
    return QPoint(int(std::ceil(x)), int(std::ceil(y)));
}

QRect ImageViewer::imageToWidget(const QRect &imageRect) const
{
    return QRect(imageToWidget(imageRect.topLeft()), imageToWidget(imageRect.bottomRight()));
}

QPoint ImageViewer::widgetToImage(const QPoint &widgetPoint) const
{
    if (m_image.isNull())
        return {};
    const int w = m_image.width();
    const int h = m_image.height();
    const float ox = centringOffset(width(), float(w) * m_zoomFactor);
    const float oy = centringOffset(height(), float(h) * m_zoomFactor);
    int x = int((float(widgetPoint.x()) - ox) / m_zoomFactor);
    int y = int((float(widgetPoint.y()) - oy) / m_zoomFactor);

    if (x > w - 1)
        x = w - 1;
    else if (x < 0)
        x = 0;
    if (y > h - 1)
        y = h - 1;
    else if (y < 0)
        y = 0;
    return QPoint(x, y);
}

QRect ImageViewer::widgetToImage(const QRect &widgetRect) const
{
    return QRect(widgetToImage(widgetRect.topLeft()), widgetToImage(widgetRect.bottomRight()));
}

QPointF ImageViewer::mapFromImage(const QPointF &imagePoint) const
{
    if (m_image.isNull())
        return {};
    const float ox = centringOffset(width(), float(m_image.width()) * m_zoomFactor);
    const float oy = centringOffset(height(), float(m_image.height()) * m_zoomFactor);
    return QPointF(imagePoint.x() * double(m_zoomFactor) + double(ox), imagePoint.y() * double(m_zoomFactor) + double(oy));
}

QPointF ImageViewer::mapToImage(const QPointF &widgetPoint) const
{
    if (m_image.isNull())
        return {};
    const float ox = centringOffset(width(), float(m_image.width()) * m_zoomFactor);
    const float oy = centringOffset(height(), float(m_image.height()) * m_zoomFactor);
    return QPointF((widgetPoint.x() - double(ox)) / double(m_zoomFactor),
                   (widgetPoint.y() - double(oy)) / double(m_zoomFactor));
}

void ImageViewer::paintEvent(QPaintEvent *)
{
    // The style draws the style-sheet background and border.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (m_image.isNull()) {
        if (!m_placeholder.isEmpty()) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, m_placeholder);
        }
        return;
    }

    const float zoomedWidth = float(m_image.width()) * m_zoomFactor;
    const float zoomedHeight = float(m_image.height()) * m_zoomFactor;
    const bool framedX = float(width()) > zoomedWidth;
    const bool framedY = float(height()) > zoomedHeight;
    const int dx = int(centringOffset(width(), zoomedWidth));
    const int dy = int(centringOffset(height(), zoomedHeight));

    // Drawn through the painter transform every time, with the default sampling: no smoothed
    // or pre-scaled copy of a possibly huge panorama is ever made.
    painter.save();
    painter.translate(dx, dy);
    painter.scale(m_zoomFactor, m_zoomFactor);
    painter.drawImage(QPoint(0, 0), m_image);
    painter.restore();

    if (framedX || framedY) {
        // One pixel outside the image on every side that lies inside the widget. Drawn through
        // the pixels' centres with square corners, so that at a device pixel ratio above 1 the
        // line still covers exactly those pixels instead of straddling their edges.
        painter.setPen(QPen(QBrush(Qt::black), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawRect(QRectF(dx - 1, dy - 1, int(double(zoomedWidth) + 1.0), int(double(zoomedHeight) + 1.0))
                             .translated(0.5, 0.5));
    }
}

void ImageViewer::resizeEvent(QResizeEvent *)
{
    // The centring offsets depend on the size.
    update();
}
