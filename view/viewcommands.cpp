// The view and crop commands of the main window. (Being built.)
#include "app/mainwindow.h"

#include "view/imageviewer.h"
#include "view/recttracker.h"

#include <QResizeEvent>

void MainWindow::zoomIn() {}
void MainWindow::zoomOut() {}
void MainWindow::normalSize() {}
void MainWindow::zoomToFit() {}
void MainWindow::crop() {}
void MainWindow::zoomFactorChanged(float) {}
void MainWindow::rectChanged(const QRect &) {}
void MainWindow::centerView() {}
void MainWindow::placeTracker() {}

void MainWindow::hideTrackerForStitch()
{
    tracker->hide();
}

void MainWindow::showPanorama(QImage *panorama)
{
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
