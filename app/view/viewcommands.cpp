// The view and crop commands of the main window, and the crop rectangle they share.
#include "app/mainwindow.h"

#include "engine/crop/largestrectangle.h"
#include "app/view/draggablescrollarea.h"
#include "app/view/imageviewer.h"
#include "app/view/recttracker.h"
#include "app/view/viewstatus.h"

#include <QAction>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStatusBar>

using namespace Engine;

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
    // The viewport without scroll bars (the fitted image needs none), less a handle's width on
    // every side: the crop rectangle's handles stay whole, clear of the view's edge.
    const int margin = 2 * tracker->handleSize;
    const QSize available = scrollArea->maximumViewportSize() - QSize(margin, margin);
    const float fx = float(qMax(1, available.width())) / float(image->width());
    const float fy = float(qMax(1, available.height())) / float(image->height());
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
    zoomOutAct->setEnabled(zoomFactor > imageViewer->minimumZoom());
    placeTracker();
}

void MainWindow::rectChanged(const QRect &)
{
    // Snap the dragged rectangle to whole image pixels inside the image, then show the
    // tracker over exactly those pixels.
    const QRect dragged(tracker->pos(), tracker->pos() + QPoint(tracker->width() - 1, tracker->height() - 1));
    panorama.setCropRect(imageViewer->widgetToImage(dragged));
    placeTracker();
}

void MainWindow::crop()
{
    if (panorama.isNull())
        return;

    tracker->hide();
    // The pixels, the mask (so that Auto Crop keeps working), the metadata and, in a reduced view,
    // the full-size part are cut together; an empty or inverted rectangle keeps the picture.
    const qint64 before = panorama.image().cacheKey();
    panorama = panorama.cropped();
    if (panorama.image().cacheKey() != before) {
        viewStatus->setPanoramaSize(panorama.fileSize());
        imageViewer->setImage(panorama.image());
        if (panorama.fullSize())
            tellReducedView();
    }
    // Either way the tracker comes back around the whole (new) image, where it can be grabbed.
    placeTracker();
    tracker->show();
}

void MainWindow::autoCrop()
{
    if (panorama.isNull())
        return;
    const QImage &image = panorama.image();
    const QImage &coverage = panorama.coverage();
    // Without a mask of this picture nothing is known to be empty: the whole picture fits.
    const QRect fitted = coverage.size() == image.size() ? largestCoveredRectangle(coverage) : image.rect();
    // A picture with no covered pixel at all has nothing to fit into: the rectangle stays.
    if (fitted.isNull())
        return;
    panorama.setCropRect(fitted);
    placeTracker();
}

void MainWindow::placeTracker()
{
    tracker->setRect(imageViewer->imageToWidget(panorama.cropRect()));
}

void MainWindow::hideTrackerForStitch()
{
    tracker->hide();
}

void MainWindow::restoreViewAfterStitch()
{
    if (panorama.isNull())
        return;
    placeTracker();
    tracker->show();
}

void MainWindow::showPanorama(const Panorama &arrived)
{
    if (arrived.isNull())
        return;
    const bool wasReduced = bool(panorama.fullSize());
    panorama = arrived;
    viewStatus->setPanoramaSize(panorama.fileSize());
    imageViewer->setImage(panorama.image());
    tracker->show();
    zoomToFit();
    if (panorama.fullSize())
        tellReducedView();
    else if (wasReduced)
        statusBar()->clearMessage(); // it told of the reduced view before
}

void MainWindow::showPreview(const Panorama &preview)
{
    // The status bar tells the size of the panorama to come.
    panorama = preview;
    viewStatus->setPanoramaSize(panorama.fileSize());
    imageViewer->setImage(panorama.image());
    tracker->show();
    zoomToFit();
    updateActions();
}

ShownView MainWindow::shownView() const
{
    return ShownView{panorama, imageViewer->zoomFactor(),
                     QPoint(scrollArea->horizontalScrollBar()->value(), scrollArea->verticalScrollBar()->value())};
}

void MainWindow::restoreShownView(const ShownView &shown)
{
    if (panorama.image().cacheKey() == shown.panorama.image().cacheKey() && panorama.isNull() == shown.panorama.isNull())
        return; // nothing else was shown
    panorama = shown.panorama;
    viewStatus->setPanoramaSize(panorama.fileSize());
    imageViewer->setImage(panorama.image());
    if (panorama.isNull()) {
        tracker->hide();
        return;
    }
    imageViewer->setZoomFactor(shown.zoom);
    scrollArea->horizontalScrollBar()->setValue(shown.scroll.x());
    scrollArea->verticalScrollBar()->setValue(shown.scroll.y());
    placeTracker();
    if (panorama.fullSize())
        tellReducedView();
}

void MainWindow::tellReducedView()
{
    const QSize shown = panorama.image().size();
    const QRect full = panorama.shownInFullSize().toRect();
    if (!panorama.image().isNull())
        statusBar()->showMessage(tr("Showing %1 x %2 of the %3 x %4 panorama; Save As writes it at full size")
                                     .arg(shown.width())
                                     .arg(shown.height())
                                     .arg(full.width())
                                     .arg(full.height()));
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    placeTracker();
    QMainWindow::resizeEvent(event);
}
