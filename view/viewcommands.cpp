// The view and crop commands of the main window, and the crop rectangle they share.
#include "app/mainwindow.h"

#include "view/draggablescrollarea.h"
#include "view/imageviewer.h"
#include "view/recttracker.h"

#include <QAction>
#include <QResizeEvent>
#include <QScrollBar>

namespace {

constexpr double zoomStep = 0.12;
constexpr float normalZoom = 1.0f;

} // namespace

void MainWindow::zoomIn()
{
    imageViewer->setZoomFactor(float(double(imageViewer->zoomFactor()) + zoomStep));
    centerView();
}

void MainWindow::zoomOut()
{
    imageViewer->setZoomFactor(float(double(imageViewer->zoomFactor()) - zoomStep));
    centerView();
}

void MainWindow::normalSize()
{
    imageViewer->setZoomFactor(normalZoom);
    centerView();
}

void MainWindow::zoomToFit()
{
    const QImage *image = imageViewer->image();
    if (!image)
        return;
    // The viewport without scroll bars: the fitted image needs none.
    const QSize available = scrollArea->maximumViewportSize();
    const float fx = float(available.width()) / float(image->width());
    const float fy = float(available.height()) / float(image->height());
    imageViewer->setZoomFactor(fy > fx ? fx : fy);
}

void MainWindow::centerView()
{
    const QWidget *viewport = scrollArea->viewport();
    scrollArea->horizontalScrollBar()->setValue((imageViewer->width() - 1) / 2 - viewport->width() / 2);
    scrollArea->verticalScrollBar()->setValue((imageViewer->height() - 1) / 2 - viewport->height() / 2);
}

void MainWindow::zoomFactorChanged(float zoomFactor)
{
    normalSizeAct->setEnabled(zoomFactor != normalZoom);
    zoomInAct->setEnabled(zoomFactor < ImageViewer::maxZoom);
    zoomOutAct->setEnabled(zoomFactor > ImageViewer::minZoom);
    placeTracker();
}

void MainWindow::rectChanged(const QRect &)
{
    // Snap the dragged rectangle to whole image pixels inside the image, then show the
    // tracker over exactly those pixels.
    const QRect dragged(tracker->pos(), tracker->pos() + QPoint(tracker->width() - 1, tracker->height() - 1));
    cropRect = imageViewer->widgetToImage(dragged);
    placeTracker();
}

void MainWindow::crop()
{
    const QImage *image = imageViewer->image();
    if (!image)
        return;

    tracker->hide();
    // A tracker dragged to nothing leaves an empty (or inverted) rectangle: the image is then
    // kept, since a copy of it would be a null image. A rectangle reaching past the image is
    // clipped to it rather than padded.
    if (cropRect.isValid()) {
        const QImage copy = image->copy(cropRect & image->rect());
        if (!copy.isNull())
            imageViewer->setImage(new QImage(copy));
    }
    // Either way the tracker comes back around the whole (new) image, where it can be grabbed.
    cropRect = imageViewer->image()->rect();
    placeTracker();
    tracker->show();
}

void MainWindow::placeTracker()
{
    tracker->setRect(imageViewer->imageToWidget(cropRect));
}

void MainWindow::hideTrackerForStitch()
{
    tracker->hide();
}

void MainWindow::showPanorama(QImage *panorama)
{
    if (!panorama)
        return;
    cropRect = panorama->rect();
    imageViewer->setImage(panorama);
    tracker->show();
    zoomToFit();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    placeTracker();
    QMainWindow::resizeEvent(event);
}
