// The stitching job of the main window: from the Stitch command to the panorama's arrival.
#include "app/mainwindow.h"

#include "engine/fullsizepanorama.h"
#include "engine/stitchjob.h"
#include "stitch/busydialoglock.h"
#include "stitch/sourceentry.h"
#include "stitch/stitcherdlg.h"
#include "stitch/stitcherthread.h"
#include "view/imageviewer.h"

#include <QAction>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStatusBar>

using namespace Engine;

void MainWindow::stitch()
{
    // One job at a time; the modal busy dialog normally keeps the command out of reach.
    if (stitching)
        return;

    if (stitcherDlg->exec() != QDialog::Accepted)
        return;

    // The worker gets copies taken here, on the GUI thread: it reads no widget, and nothing
    // done to the list or the dialog while it runs can change what it stitches. The copies
    // share the pixels with the list's pictures.
    stitchSources.clear();
    stitchMetadata.clear();
    stitchSources.reserve(imageList->count());
    for (int row = 0; row < imageList->count(); ++row) {
        if (const QImage *image = sourceEntryImage(imageList->item(row))) {
            stitchSources.append(*image);
            stitchMetadata.append(sourceEntryMetadata(imageList->item(row)));
        }
    }
    stitchSurface = stitcherDlg->warpSurface();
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

    const StitchResult result = runStitchJob(stitchSources, stitchMetadata, stitchSurface, stitchOptions);
    if (result.succeeded()) {
        resultImage = new QImage(result.panorama);
        resultCoverage = result.coverage;
        resultMetadata = result.metadata;
        resultFullSize = result.fullSize;
    } else {
        stitchFailure = failureMessage(result);
    }
}

void MainWindow::stitchingFinished()
{
    if (resultImage) {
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

    updateActions();
    progressDlg->reset();

    // The copies go; the list still holds its own pictures.
    stitchSources.clear();
    stitchMetadata.clear();
    stitching = false;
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
