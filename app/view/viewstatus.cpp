#include "app/view/viewstatus.h"

#include "app/view/imageviewer.h"

#include <QImage>
#include <QLocale>

ViewStatus::ViewStatus(const ImageViewer *viewer, QWidget *parent)
    : QLabel(parent), viewer(viewer)
{
    connect(viewer, &ImageViewer::imageChanged, this, &ViewStatus::refresh);
    connect(viewer, &ImageViewer::zoomFactorChanged, this, &ViewStatus::refresh);
    refresh();
}

void ViewStatus::setPanoramaSize(const QSize &size)
{
    panoramaSize = size;
    refresh();
}

QString ViewStatus::percentage(float zoomFactor)
{
    const double percent = double(zoomFactor) * 100.0;
    const int decimals = percent >= 10.0 ? 0 : percent >= 1.0 ? 1 : 2;
    return tr("%1%").arg(QLocale().toString(percent, 'f', decimals));
}

void ViewStatus::refresh()
{
    const QImage *image = viewer->image();
    if (!image) {
        clear();
        hide();
        return;
    }
    const QSize size = panoramaSize.isValid() && !panoramaSize.isEmpty() ? panoramaSize : image->size();
    // Screen pixels per pixel of the panorama, not of a reduced picture.
    const double zoom = double(viewer->zoomFactor()) * image->width() / size.width();
    setText(tr("%1 x %2 pixels").arg(size.width()).arg(size.height()) + QStringLiteral("   ") + percentage(float(zoom)));
    show();
}
