#pragma once

#include "common/mainwindowaccess.h"

#include <QStringList>

#include <memory>

class MainWindow;
class QImage;

namespace PerfBench {

// Drives the real main window (offscreen): entries through addImageFile, the Stitch command
// with the surface dialog accepted at once, the worker, and the panorama's arrival.
class ProgramDriver
{
public:
    ProgramDriver();

    MainWindow *mainWindow() { return window.get(); }
    MainWindowTestAccess &mainWindowAccess() { return access; }

    bool addFiles(const QStringList &files);
    bool addFile(const QString &file) { return access.addImageFile(file); }
    void clearList() { access.clearList(); }

    // The Stitch command from the moment the surface dialog is accepted to the end of
    // stitchingFinished(): copies of the entries, the worker thread with conversions and
    // stitcher, the panorama's hand-over to the view. Milliseconds; the panorama shown, or
    // null after a failure.
    double stitch(const QImage **panorama);

    QStringList warnings; // of failed stitches

private:
    std::unique_ptr<MainWindow> window;
    MainWindowTestAccess access;
};

} // namespace PerfBench
