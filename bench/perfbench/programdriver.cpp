#include "programdriver.h"

#include "harness.h"

#include "app/mainwindow.h"
#include "common/modalanswerer.h"
#include "app/stitch/stitchcontroller.h"
#include "app/stitch/stitcherdlg.h"
#include "app/view/imageviewer.h"

#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>

namespace PerfBench {

ProgramDriver::ProgramDriver()
    : window(new MainWindow)
    , access(window.get())
{
    if (access.stitcherDlg()->warpSurface() != defaultSurface())
        qFatal("the surface dialog no longer starts on \"%s\"", qPrintable(defaultSurface()));
}

bool ProgramDriver::addFiles(const QStringList &files)
{
    for (const QString &file : files) {
        if (!access.addImageFile(file))
            return false;
    }
    return true;
}

double ProgramDriver::stitch(const QImage **panorama)
{
    Clock::time_point start;
    double ms = -1.0;
    bool arrived = false;
    QEventLoop loop;
    // Connected after the main window's own connection, so this runs right after
    // stitchingFinished().
    const auto arrival = [&](const StitchController::Outcome &outcome) {
        ms = msSince(start);
        arrived = !outcome.panorama.isNull();
        loop.quit();
    };
    const QMetaObject::Connection done = QObject::connect(access.stitcher(), &StitchController::finished, &loop, arrival);
    // The surface dialog is accepted as soon as it shows; a failed stitch ends with a warning
    // box, noted and closed instead of waiting for a user.
    ModalAnswerer answerer({
        [&start](QWidget *dialog) {
            start = Clock::now();
            static_cast<QDialog *>(dialog)->accept();
        },
        [this](QWidget *dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(dialog))
                warnings << box->text();
        },
    });
    access.stitch();
    if (access.isStitching())
        loop.exec();
    QObject::disconnect(done);
    // A failed stitch leaves the panorama shown before.
    if (panorama)
        *panorama = arrived ? access.imageViewer()->image() : nullptr;
    return ms;
}

} // namespace PerfBench
