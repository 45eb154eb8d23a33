// The source list of the main window. (Being built.)
#include "app/mainwindow.h"

#include <QDragEnterEvent>
#include <QDropEvent>

void MainWindow::addImage() {}
bool MainWindow::addImageFile(const QString &) { return false; }
void MainWindow::removeImage() {}
void MainWindow::clearList() {}
void MainWindow::freeSourceImages() {}
void MainWindow::dragEnterEvent(QDragEnterEvent *event) { event->acceptProposedAction(); }
void MainWindow::dropEvent(QDropEvent *) {}
