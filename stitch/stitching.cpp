// The stitching job of the main window. (Being built.)
#include "app/mainwindow.h"

void MainWindow::stitch() {}
void MainWindow::stitchImages() {}
void MainWindow::stitchingFinished() {}
void MainWindow::threadProgress(int) {}
void MainWindow::updateActions() {}
