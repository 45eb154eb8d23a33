#include "view/imageviewer.h"

#include <QImage>

ImageViewer::ImageViewer(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StaticContents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

ImageViewer::~ImageViewer()
{
    delete m_image;
}

void ImageViewer::setImage(QImage *image)
{
    delete m_image;
    m_image = image;
    if (m_image)
        update();
}

void ImageViewer::setZoomFactor(float) {}
QPoint ImageViewer::imageToWidget(const QPoint &) const { return {}; }
QRect ImageViewer::imageToWidget(const QRect &) const { return {}; }
QPoint ImageViewer::widgetToImage(const QPoint &) const { return {}; }
QRect ImageViewer::widgetToImage(const QRect &) const { return {}; }
void ImageViewer::paintEvent(QPaintEvent *) {}
void ImageViewer::resizeEvent(QResizeEvent *) { update(); }
