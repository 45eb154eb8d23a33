// The view and crop commands of the main window, and the crop rectangle they share.
#include "app/mainwindow.h"

#include "engine/crop/coveragemask.h"
#include "engine/compose/fullsizepanorama.h"
#include "engine/crop/largestrectangle.h"
#include "app/view/draggablescrollarea.h"
#include "app/view/imageviewer.h"
#include "app/view/recttracker.h"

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
        const QRect kept = cropRect & image->rect();
        const QImage copy = image->copy(kept);
        if (!copy.isNull()) {
            // The mask is cut with the picture, so Auto Crop keeps working on the cropped one.
            coverage = coverage.size() == image->size() ? CoverageMask::cut(coverage, kept) : QImage();
            if (fullSizePanorama) {
                // The full-size part the kept pixels stand for; the metadata stays the full size's.
                const double factor = shownInFullSize.width() / image->width();
                shownInFullSize = QRectF(shownInFullSize.topLeft() + QPointF(kept.topLeft()) * factor,
                                         QSizeF(kept.size()) * factor);
            } else {
                panoramaMetadata = panoramaMetadata.cropped(kept); // the kept part's place on the sphere
            }
            imageViewer->setImage(new QImage(copy)); // deletes *image
            if (fullSizePanorama)
                tellReducedView();
        }
    }
    // Either way the tracker comes back around the whole (new) image, where it can be grabbed.
    cropRect = imageViewer->image()->rect();
    placeTracker();
    tracker->show();
}

void MainWindow::autoCrop()
{
    const QImage *image = imageViewer->image();
    if (!image)
        return;
    // Without a mask of this picture nothing is known to be empty: the whole picture fits.
    const QRect fitted = coverage.size() == image->size() ? largestCoveredRectangle(coverage) : image->rect();
    // A picture with no covered pixel at all has nothing to fit into: the rectangle stays.
    if (fitted.isNull())
        return;
    cropRect = fitted;
    placeTracker();
}

void MainWindow::placeTracker()
{
    tracker->setRect(imageViewer->imageToWidget(cropRect));
}

void MainWindow::hideTrackerForStitch()
{
    tracker->hide();
}

void MainWindow::showPanorama(QImage *panorama, const QImage &panoramaCoverage, const PanoramaMetadata &metadata)
{
    if (!panorama)
        return;
    cropRect = panorama->rect();
    coverage = panoramaCoverage;
    panoramaMetadata = metadata;
    fullSizePanorama.reset();
    imageViewer->setImage(panorama);
    tracker->show();
    zoomToFit();
}

void MainWindow::showReducedPanorama(QImage *panorama, const QImage &panoramaCoverage,
                                     const PanoramaMetadata &metadata,
                                     const std::shared_ptr<FullSizePanorama> &fullSize)
{
    if (!panorama)
        return;
    showPanorama(panorama, panoramaCoverage, metadata);
    fullSizePanorama = fullSize;
    shownInFullSize = QRectF(QPointF(0, 0), QSizeF(fullSize->size()));
    tellReducedView();
}

void MainWindow::tellReducedView()
{
    const QImage *image = imageViewer->image();
    const QRect full = shownInFullSize.toRect();
    if (image)
        statusBar()->showMessage(tr("Showing %1 x %2 of the %3 x %4 panorama; Save As writes it at full size")
                                     .arg(image->width())
                                     .arg(image->height())
                                     .arg(full.width())
                                     .arg(full.height()));
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    placeTracker();
    QMainWindow::resizeEvent(event);
}
