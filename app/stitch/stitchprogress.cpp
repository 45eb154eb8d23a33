// A stitch under way in the main window: its stage and share done, Cancel (the busy dialog's
// button, Escape, closing the window), and its preview, shown while the panorama is composed.
#include "app/mainwindow.h"

#include "app/stitch/stitchstatus.h"
#include "app/stitch/surfacechoice.h"

#include <QAbstractButton>
#include <QAction>
#include <QListWidget>
#include <QProgressDialog>
#include <QShortcut>
#include <QStatusBar>

using namespace Engine;

void MainWindow::createStitchControls()
{
    // The busy dialog's Cancel (and its Escape) asks the stitch to stop; the dialog stays until
    // it has, so its own reset on canceled() goes.
    disconnect(progressDlg, &QProgressDialog::canceled, progressDlg, nullptr);
    connect(progressDlg, &QProgressDialog::canceled, this, &MainWindow::cancelStitch);

    stitchStatus = new StitchStatus(this);
    statusBar()->addPermanentWidget(stitchStatus);
    connect(stitchStatus, &StitchStatus::cancelClicked, this, &MainWindow::cancelStitch);

    cancelShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancelShortcut->setEnabled(false);
    connect(cancelShortcut, &QShortcut::activated, this, &MainWindow::cancelStitch);

    // Beside the view's size and zoom, under the view it changes.
    surfaceChoice = new SurfaceChoice(this);
    statusBar()->addPermanentWidget(surfaceChoice);
    connect(surfaceChoice, &SurfaceChoice::surfaceChosen, this, &MainWindow::switchSurface);
    for (auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(imageList->model(), changed, this, &MainWindow::updateSurfaceChoice);
    connect(imageList->model(), &QAbstractItemModel::rowsMoved, this, &MainWindow::updateSurfaceChoice);
    connect(imageList->model(), &QAbstractItemModel::dataChanged, this, &MainWindow::updateSurfaceChoice);
    connect(imageList->model(), &QAbstractItemModel::modelReset, this, &MainWindow::updateSurfaceChoice);
    updateSurfaceChoice();
}

void MainWindow::setStitchRunning(bool running)
{
    stitchUnderWay = running;
    cancelShortcut->setEnabled(running);
    // Stitch All follows Stitch; the source list may change meanwhile, the stitch has its copies.
    if (running) {
        stitchAct->setEnabled(false);
        saveAsAct->setEnabled(false);
        surfaceChoice->setEnabled(false);
    } else {
        sourceListChanged();
    }
}

void MainWindow::stageChanged(const QString &stage)
{
    if (!stitcher->isCancelling())
        progressDlg->setLabelText(tr("Stitching...") + QLatin1Char('\n') + stage);
    stitchStatus->setStage(stage);
}

void MainWindow::cancelStitch()
{
    if (!stitcher->isRunning() || stitcher->isCancelling())
        return;
    stitcher->cancel();
    // Said where the stitch is shown, until it has stopped (within a second).
    progressDlg->setLabelText(tr("Stitching...") + QLatin1Char('\n') + tr("Cancelling..."));
    if (auto *cancel = progressDlg->findChild<QAbstractButton *>())
        cancel->setEnabled(false);
    stitchStatus->setCancelling();
}

void MainWindow::previewArrived(const Panorama &preview)
{
    // The window is free while the panorama is composed: the status bar tells how far it is.
    const bool busy = progressDlg->isVisible();
    const int percent = progressDlg->value();
    progressDlg->reset();
    if (busy)
        stitchStatus->begin(percent);
    stitchStatus->setPreview(true);
    showPreview(preview);
}
