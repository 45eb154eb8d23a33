// The stitching job of the main window: from the Stitch and Stitch All commands to the
// panoramas' arrival.
#include "app/mainwindow.h"

#include "engine/compose/fullsizepanorama.h"
#include "engine/imagefile/imagefile.h"
#include "engine/job/stitchjob.h"
#include "app/save/savefilters.h"
#include "app/stitch/busydialoglock.h"
#include "app/stitch/panoramanames.h"
#include "app/stitch/sourceentry.h"
#include "app/stitch/stitcherdlg.h"
#include "app/stitch/stitcherthread.h"
#include "app/view/imageviewer.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelection>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStatusBar>

#include <algorithm>

using namespace Engine;

namespace {

// A panorama too large to hold, composed at full size band by band straight into file.
bool writeFullSize(FullSizePanorama &panorama, const PanoramaMetadata &metadata, const QString &file, int quality,
                   WriteFailure &failure)
{
    ImageFileWriter::Options options;
    options.quality = quality;
    options.dotsPerMeterX = StitchResult::panoramaDotsPerMeter;
    options.dotsPerMeterY = StitchResult::panoramaDotsPerMeter;
    options.metadata = metadata.blocks(panorama.size());
    const std::unique_ptr<ImageFileWriter> writer = ImageFile::createWriter(file, options);
    if (!writer) {
        failure.cause = WriteFailure::Cause::UnknownFormat;
        return false;
    }
    if (panorama.compose(*writer))
        return true;
    failure = writer->failure();
    if (!failure.failed()) {
        failure.cause = WriteFailure::Cause::EncoderError;
        failure.detail = panorama.errorString();
    }
    return false;
}

} // namespace

void MainWindow::stitch()
{
    // One job at a time; the modal busy dialog normally keeps the command out of reach.
    if (stitching)
        return;

    if (stitcherDlg->exec() != QDialog::Accepted)
        return;

    stitchFolder.clear();
    startStitching();
}

void MainWindow::stitchAll()
{
    if (stitching)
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
    stitchFolder = folder;
    stitchSuffix = SaveFilters::preselectedFormat(windowFilePath()).suffixes.first();
    stitchQuality = defaultQuality;
    startStitching();
}

void MainWindow::startStitching()
{
    // The worker gets copies taken here, on the GUI thread: it reads no widget, and nothing
    // done to the list or the dialog while it runs can change what it stitches. The copies
    // share the pixels with the list's pictures.
    stitchSources.clear();
    stitchMetadata.clear();
    stitchEntries.clear();
    stitchFiles.clear();
    stitchSources.reserve(imageList->count());
    for (int row = 0; row < imageList->count(); ++row) {
        QListWidgetItem *item = imageList->item(row);
        if (const QImage *image = sourceEntryImage(item)) {
            stitchSources.append(*image);
            stitchMetadata.append(sourceEntryMetadata(item));
            stitchEntries.append(QPersistentModelIndex(imageList->model()->index(row, 0)));
            stitchFiles.append(sourceEntryPath(item));
        }
    }
    stitchSurface = stitcherDlg->warpSurface();
    // What the system has now, beside the photos the list already holds.
    stitchOptions.budget = stitchBudget ? *stitchBudget : MemoryBudget::besideHeld();
    stitchFailure.clear();
    stitching = true;

    progressDlg->setMinimum(0);
    progressDlg->setMaximum(0);
    progressDlg->setModal(true);
    BusyDialogLock::install(progressDlg);
    progressDlg->show();

    hideTrackerForStitch();
    imageViewer->setImage(nullptr);
    coverage = QImage(); // the panorama's mask, metadata and full size go with it
    panoramaMetadata = PanoramaMetadata();
    if (fullSizePanorama)
        statusBar()->clearMessage(); // it told of the reduced view
    fullSizePanorama.reset();

    thread->start(QThread::InheritPriority);
}

void MainWindow::stitchImages()
{
    resultImage = nullptr;
    resultCoverage = QImage();
    resultMetadata = PanoramaMetadata();
    resultFullSize.reset();
    stitchJoined.clear();
    if (!stitchFolder.isEmpty()) {
        stitchEveryPanorama();
        return;
    }

    const StitchResult result = runStitchJob(stitchSources, stitchMetadata, stitchSurface, stitchOptions);
    if (result.succeeded()) {
        resultImage = new QImage(result.panorama);
        resultCoverage = result.coverage;
        resultMetadata = result.metadata;
        resultFullSize = result.fullSize;
        stitchJoined = result.joined;
    } else {
        stitchFailure = failureMessage(result);
    }
}

void MainWindow::stitchEveryPanorama()
{
    stitchWritten.clear();
    stitchShownFile.clear();
    stitchWriteFailure.clear();
    stitchWriteReason.clear();

    const StitchAllResult all = runStitchAllJob(stitchSources, stitchMetadata, stitchSurface, stitchOptions);
    // The view shows the panorama of the most photos, the first of equals.
    const StitchAllResult::Group *shown = nullptr;
    for (const StitchAllResult::Group &group : all.groups) {
        if (group.result.succeeded() && (!shown || group.photos.size() > shown->photos.size()))
            shown = &group;
    }
    // Written on this thread too, so that the busy dialog stands for the whole run.
    for (const StitchAllResult::Group &group : all.groups) {
        const StitchResult &result = group.result;
        if (!result.succeeded())
            continue;
        stitchJoined += group.photos;
        const QString file = PanoramaNames::freeName(stitchFolder, stitchFiles.value(group.photos.first()), stitchSuffix);
        WriteFailure failure;
        if (result.fullSize ? writeFullSize(*result.fullSize, result.metadata, file, stitchQuality, failure)
                            : ImageFile::write(result.panorama, file, stitchQuality,
                                               result.metadata.blocks(result.panorama.size()), &failure)) {
            stitchWritten << file;
            if (&group == shown)
                stitchShownFile = file;
        } else if (stitchWriteFailure.isEmpty()) {
            stitchWriteFailure = ImageFile::cannotWriteMessage(file);
            stitchWriteReason = failure.reason();
        }
    }
    std::sort(stitchJoined.begin(), stitchJoined.end());

    if (shown) {
        resultImage = new QImage(shown->result.panorama);
        resultCoverage = shown->result.coverage;
        resultMetadata = shown->result.metadata;
        resultFullSize = shown->result.fullSize;
    } else {
        // No panorama: why the first group gave none, or why no photos joined.
        const auto failed = std::find_if(all.groups.begin(), all.groups.end(), [](const StitchAllResult::Group &group) {
            return !group.result.succeeded();
        });
        stitchFailure = failureMessage(failed != all.groups.end() ? failed->result : all.failure);
    }
}

void MainWindow::stitchingFinished()
{
    const bool panorama = resultImage != nullptr;
    if (panorama) {
        if (resultFullSize)
            showReducedPanorama(resultImage, resultCoverage, resultMetadata, resultFullSize);
        else
            showPanorama(resultImage, resultCoverage, resultMetadata);
        resultCoverage = QImage();
        resultMetadata = PanoramaMetadata();
        resultFullSize.reset();
        setWindowModified(true);
    } else {
        QMessageBox::warning(this, QString(), stitchFailure, QMessageBox::Ok, QMessageBox::NoButton);
    }
    if (!stitchFolder.isEmpty())
        finishStitchAll();

    updateActions();
    progressDlg->reset();

    // What was left out, from the copies before they go.
    QStringList leftOutNames;
    QVector<QPersistentModelIndex> leftOut;
    for (int source = 0; source < stitchFiles.size(); ++source) {
        if (!stitchJoined.contains(source)) {
            leftOutNames << QFileInfo(stitchFiles.at(source)).fileName();
            leftOut << stitchEntries.at(source);
        }
    }
    const QString message = leftOutMessage(stitchJoined.size(), stitchFiles.size(), leftOutNames);

    // The copies go; the list still holds its own pictures.
    stitchSources.clear();
    stitchMetadata.clear();
    stitchEntries.clear();
    stitchFiles.clear();
    stitchJoined.clear();
    stitching = false;

    if (panorama && !leftOut.isEmpty())
        tellLeftOut(message, leftOut);
}

void MainWindow::finishStitchAll()
{
    if (!stitchWritten.isEmpty())
        statusBar()->showMessage(tr("Panoramas written: %1, in %2")
                                     .arg(stitchWritten.size())
                                     .arg(QDir::toNativeSeparators(stitchFolder)));
    // The panorama shown is saved: Save As starts beside it, and closing asks nothing.
    if (!stitchShownFile.isEmpty())
        setCurrentFile(stitchShownFile);
    if (!stitchWriteFailure.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, QString(), stitchWriteFailure, QMessageBox::Ok, this);
        box.setInformativeText(stitchWriteReason);
        box.exec();
    }
    stitchWritten.clear();
    stitchShownFile.clear();
    stitchWriteFailure.clear();
    stitchWriteReason.clear();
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
    progressDlg->setValue(val);
}

void MainWindow::updateActions()
{
    const bool hasImage = imageViewer->image() != nullptr;
    for (QAction *action : {saveAsAct, cropAct, autoCropAct, zoomInAct, zoomOutAct, normalSizeAct, zoomToFitAct})
        action->setEnabled(hasImage);
}
