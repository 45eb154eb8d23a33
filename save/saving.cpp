// Save As, the unsaved-changes question and the stored JPEG quality.
#include "app/mainwindow.h"

#include "engine/imagefile/imagefile.h"
#include "engine/qualitysetting.h"
#include "save/qualitydlg.h"
#include "save/savefilters.h"
#include "view/imageviewer.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>

using namespace Engine;

bool MainWindow::save()
{
    return saveFile(windowFilePath(), 0);
}

// Returns false when either dialog is cancelled or the write fails, which maybeSave() passes on to
// its caller.
bool MainWindow::saveAs()
{
    const QString currentPath = windowFilePath();
    // Goes in as the preselected filter and comes back as the one the user chose.
    QString selectedFilter = SaveFilters::preselected(currentPath);
    const QString fileName = QFileDialog::getSaveFileName(this, tr("Save As"), currentPath,
                                                          SaveFilters::filterString(), &selectedFilter);
    if (fileName.isEmpty())
        return false;

    // The chosen filter, not the suffix, brings up the quality dialog: a name ending in .png under
    // the JPEG filter still asks.
    if (selectedFilter == SaveFilters::jpeg()) {
        if (!qualityDlg->exec())
            return false;
        defaultQuality = qualityDlg->slider->value();
    }

    // The suffix decides the format; the slider's value goes along whatever the filter was.
    return saveFile(fileName, qualityDlg->slider->value());
}

bool MainWindow::saveFile(const QString &fileName, int quality)
{
    const QImage *image = imageViewer->image();
    // The one write that can lose the existing file is taken only when the user says so.
    if (image && ImageFile::writesInPlace(fileName)
        && QMessageBox::question(this, QString(), ImageFile::inPlaceWarning(fileName) + QLatin1Char('\n') + tr("Overwrite it?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return false;
    Engine::WriteFailure failure;
    if (!image)
        failure.cause = Engine::WriteFailure::Cause::NoPicture;
    if (!image || !Engine::ImageFile::write(*image, fileName, quality, panoramaMetadata.blocks(image->size()), &failure)) {
        // The reason (no space left, a read-only file, ...) under the message.
        QMessageBox box(QMessageBox::Warning, QString(), ImageFile::cannotWriteMessage(fileName), QMessageBox::Ok,
                        this);
        box.setInformativeText(failure.reason());
        box.exec();
        return false;
    }

    setCurrentFile(fileName);
    statusBar()->showMessage(tr("File saved"), 2000);
    return true;
}

void MainWindow::setCurrentFile(const QString &fileName)
{
    setWindowModified(false);
    // canonicalFilePath() resolves links and is empty for a file that does not exist, so the file
    // must be written before this.
    setWindowFilePath(QFileInfo(fileName).canonicalFilePath());
}

// True means the caller may go on: nothing was modified, the user chose No, or the save succeeded.
// Yes followed by a cancelled Save As gives false.
bool MainWindow::maybeSave()
{
    if (!isWindowModified())
        return true;

    // Three buttons of our own texts, in this order, Yes the default and Cancel the escape.
    QMessageBox box(QMessageBox::Question, QString(),
                    tr("The image has been modified.\nDo you want to save your changes?"),
                    QMessageBox::NoButton, this);
    QPushButton *yesButton = box.addButton(tr("Yes"), QMessageBox::ActionRole);
    QPushButton *noButton = box.addButton(tr("No"), QMessageBox::ActionRole);
    QPushButton *cancelButton = box.addButton(tr("Cancel"), QMessageBox::ActionRole);
    box.setDefaultButton(yesButton);
    // All three buttons have the same role, so Qt could not work out by itself which one Escape
    // stands for.
    box.setEscapeButton(cancelButton);
    box.exec();

    if (box.clickedButton() == yesButton)
        return saveAs();
    return box.clickedButton() == noButton;
}

void MainWindow::readSettings()
{
    QSettings settings;
    defaultQuality = QualitySetting::read(settings);
    // saveAs() takes the quality from the slider, so the slider has to start at the stored value
    // too.
    qualityDlg->slider->setValue(defaultQuality);
}

void MainWindow::writeSettings()
{
    QSettings settings;
    // Stores the accepted quality, not the slider's position, which a cancelled dialog may have
    // moved.
    QualitySetting::write(settings, defaultQuality);
}
