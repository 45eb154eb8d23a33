// The Stitch and Stitch All commands of the main window and the panoramas' arrival; the job
// itself runs in the StitchController.
#include "app/mainwindow.h"

#include "app/save/savefilters.h"
#include "app/stitch/busydialoglock.h"
#include "app/stitch/sourceentry.h"
#include "app/stitch/stitcherdlg.h"
#include "app/stitch/stitchstatus.h"
#include "app/stitch/surfacechoice.h"
#include "engine/stitcher/surfaces.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelection>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStatusBar>

#include <utility>

using namespace Engine;

namespace {

// The list's checked photos as the worker gets them, in list order: copies taken on the GUI
// thread, which share the pixels with the list's pictures.
void takeSources(const QListWidget &list, StitchController::Request &request)
{
    request.sources.reserve(list.count());
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem *item = list.item(row);
        if (!sourceEntryChecked(item))
            continue; // left out by the user, kept in the list
        if (const QImage *image = sourceEntryImage(item)) {
            request.sources.append(*image);
            request.metadata.append(sourceEntryMetadata(item));
            request.entries.append(QPersistentModelIndex(list.model()->index(row, 0)));
            request.files.append(sourceEntryPath(item));
        }
    }
}

} // namespace

void MainWindow::stitch()
{
    // One job at a time; the modal busy dialog normally keeps the command out of reach.
    if (stitcher->isRunning())
        return;

    if (stitcherDlg->exec() != QDialog::Accepted)
        return;

    startStitching(StitchController::Request());
}

void MainWindow::stitchAll()
{
    if (stitcher->isRunning())
        return;

    // The folder first: the surface dialog then starts the work, as it does for Stitch.
    const QFileInfo current(windowFilePath());
    const QString start = current.isDir() ? current.filePath() : current.path();
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Choose a Folder for the Panoramas"), start);
    if (folder.isEmpty())
        return;
    if (stitcherDlg->exec() != QDialog::Accepted)
        return;

    // Saved as Save As would save them without asking: its preselected format, the stored quality.
    StitchController::Request request;
    request.folder = folder;
    request.suffix = SaveFilters::preselectedFormat(windowFilePath()).suffixes.first();
    request.quality = defaultQuality;
    startStitching(std::move(request));
}

void MainWindow::startStitching(StitchController::Request request)
{
    // Nothing done to the list or the dialog while the worker runs can change what it stitches.
    takeSources(*imageList, request);
    // The dialog offers the surface table's keys alone; a surface switch names its own.
    if (!request.registration) {
        if (const Surface *chosen = Surfaces::find(stitcherDlg->warpSurface()))
            request.surface = chosen;
    }
    shownBeforeStitch = shownView();

    if (request.registration) {
        // Another surface: the window stays free, the panorama shown until the new one's preview.
        stitchStatus->begin(0);
    } else {
        progressDlg->setLabelText(tr("Stitching..."));
        progressDlg->setCancelButtonText(tr("Cancel"));
        if (auto *cancel = progressDlg->findChild<QAbstractButton *>())
            cancel->setEnabled(true); // a stitch cancelled before left it off
        progressDlg->setMinimum(0);
        progressDlg->setMaximum(100);
        threadProgress(0);
        progressDlg->setModal(true);
        connect(BusyDialogLock::install(progressDlg), &BusyDialogLock::cancelAsked, this, &MainWindow::cancelStitch,
                Qt::UniqueConnection);
        progressDlg->show();
        hideTrackerForStitch();
    }
    stitcher->start(std::move(request));
    setStitchRunning(true);
}

void MainWindow::switchSurface(const QString &surface)
{
    const Surface *chosen = Surfaces::find(surface);
    StitchController::Request request; // startStitching() takes the list's photos
    request.registration = keptRegistration();
    if (stitcher->isRunning() || !request.registration || !chosen || surface == stitcher->keptSurface()) {
        updateSurfaceChoice();
        return;
    }
    // The next Stitch offers the surface chosen here.
    stitcherDlg->setWarpSurface(surface);
    request.surface = chosen;
    startStitching(std::move(request));
}

std::shared_ptr<const Engine::KeptRegistration> MainWindow::keptRegistration() const
{
    StitchController::Request listed;
    takeSources(*imageList, listed);
    return stitcher->registrationFor(listed.sources);
}

void MainWindow::updateSurfaceChoice()
{
    // Photos added, removed, reordered, left out or taken in: the next Stitch registers them anew.
    const bool kept = bool(keptRegistration());
    if (!kept)
        stitcher->dropRegistration();
    surfaceChoice->setEnabled(kept && !stitchUnderWay && !panorama.isNull());
    surfaceChoice->setSurface(kept ? stitcher->keptSurface() : stitcherDlg->warpSurface());
}

void MainWindow::stitchingFinished(const StitchController::Outcome &outcome)
{
    const bool arrived = !outcome.panorama.isNull();
    stitchStatus->end();
    if (arrived) {
        // What was done to the preview (a crop, the crop rectangle) is done to the panorama.
        showPanorama(panorama.isPreview() ? panorama.carriedOnto(outcome.panorama) : outcome.panorama);
        setWindowModified(true);
        panoramaFirstPhoto = outcome.firstPhoto;
    } else {
        // The panorama shown before is back, with its crop rectangle, its view and its modified mark.
        restoreShownView(shownBeforeStitch);
        restoreViewAfterStitch();
        if (!outcome.cancelled && !closeAfterStitch)
            QMessageBox::warning(this, QString(), outcome.failure, QMessageBox::Ok, QMessageBox::NoButton);
    }
    shownBeforeStitch = ShownView();
    if (!outcome.folder.isEmpty())
        finishStitchAll(outcome);

    setStitchRunning(false);
    updateActions();
    progressDlg->reset();
    updateSurfaceChoice();
    if (closeAfterStitch) {
        // Closed as the user asked, the unsaved-changes question still to come.
        closeAfterStitch = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }

    if (arrived && !outcome.leftOut.isEmpty())
        tellLeftOut(outcome.leftOutMessage, outcome.leftOut);
}

void MainWindow::finishStitchAll(const StitchController::Outcome &outcome)
{
    if (!outcome.written.isEmpty())
        statusBar()->showMessage(tr("Panoramas written: %1, in %2")
                                     .arg(outcome.written.size())
                                     .arg(QDir::toNativeSeparators(outcome.folder)));
    // The panorama shown is saved: Save As starts beside it, and closing asks nothing.
    if (!outcome.shownFile.isEmpty())
        setCurrentFile(outcome.shownFile);
    if (!outcome.writeFailure.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, QString(), outcome.writeFailure, QMessageBox::Ok, this);
        box.setInformativeText(outcome.writeReason);
        box.exec();
    }
}

void MainWindow::tellLeftOut(const QString &message, const QVector<QPersistentModelIndex> &leftOut)
{
    // The left-out entries become the selection, so that Remove Selected Image takes them all
    // at once; entries removed while the stitch ran are gone from it.
    QItemSelection selection;
    for (const QPersistentModelIndex &entry : leftOut) {
        if (entry.isValid())
            selection.select(entry, entry);
    }
    imageList->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!selection.isEmpty())
        imageList->selectionModel()->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);

    // A box rather than the status bar: the first status tip the pointer passes over would wipe a
    // status bar message, and a photo missing from the panorama is worth the one click.
    QMessageBox::information(this, QString(), message, QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::threadProgress(int val)
{
    // The dialog's bar itself: its setValue() would process events, and show a hidden dialog.
    if (auto *bar = progressDlg->findChild<QProgressBar *>())
        bar->setValue(val);
    stitchStatus->setProgress(val);
}

void MainWindow::updateActions()
{
    const bool hasImage = !panorama.isNull();
    for (QAction *action : {saveAsAct, cropAct, autoCropAct, zoomInAct, zoomOutAct, normalSizeAct, zoomToFitAct})
        action->setEnabled(hasImage);
    // Nothing is saved while a stitch runs (Escape stops it meanwhile), nor a preview, whose
    // panorama is being composed.
    saveAsAct->setEnabled(hasImage && !panorama.isPreview() && !stitchUnderWay);
}
