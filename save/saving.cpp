// Saving the panorama and the stored JPEG quality. (Being built.)
#include "app/mainwindow.h"

bool MainWindow::save() { return false; }
bool MainWindow::saveAs() { return false; }
bool MainWindow::saveFile(const QString &, int) { return false; }
void MainWindow::setCurrentFile(const QString &) {}
bool MainWindow::maybeSave() { return !isWindowModified(); }
void MainWindow::readSettings() {}
void MainWindow::writeSettings() {}
