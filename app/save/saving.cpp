// Save As, the unsaved-changes question and the stored JPEG quality.
#include "app/mainwindow.h"

#include "engine/job/panoramafile.h"
#include "engine/imagefile/imagefile.h"
#include "engine/imagefile/qualitysetting.h"
#include "engine/job/stitchjob.h"
#include "app/stitch/busydialoglock.h"
#include "app/save/qualitydlg.h"
#include "app/save/saveasdialog.h"
#include "app/save/savefilters.h"
#include "app/stitch/panoramanames.h"
#include "app/stitch/sourceentry.h"

#include <QDockWidget>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
#include <QEventLoop>
#include <QThread>

#include <memory>

using namespace Engine;

bool MainWindow::save()
{
    return saveFile(windowFilePath(), 0);
}

bool MainWindow::saveAs()
{
    // A panorama not written yet is proposed beside its first photo, named after it and in its
    // format; once written, its file.
    QString startPath = windowFilePath();
    if (!panoramaFirstPhoto.isEmpty()) {
        const QString suffix =
            SaveFilters::panoramaSuffix(panoramaFirstPhoto, SaveFilters::preselectedFormat(startPath).suffixes.first());
        startPath = PanoramaNames::freeName(QFileInfo(panoramaFirstPhoto).path(), panoramaFirstPhoto, suffix);
    }
    QString selectedFilter = SaveFilters::preselected(startPath);
    const QString fileName = SaveAsDialog::ask(this, tr("Save As"), startPath, &selectedFilter);
    if (fileName.isEmpty())
        return false;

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
    const bool shown = !panorama.isNull();
    // The one write that can lose the existing file is taken only when the user says so.
    if (shown && ImageFile::writesInPlace(fileName)
        && QMessageBox::question(this, QString(), ImageFile::inPlaceWarning(fileName) + QLatin1Char('\n') + tr("Overwrite it?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return false;
    Engine::WriteFailure failure;
    if (!shown)
        failure.cause = Engine::WriteFailure::Cause::NoPicture;
    const bool written = shown
                         && (panorama.fullSize() ? saveFullSize(fileName, quality, failure)
                                                 : PanoramaFile::write(panorama, fileName, quality, failure));
    if (!written) {
        // The reason (no space left, a read-only file, ...) under the message.
        QMessageBox box(QMessageBox::Warning, QString(), ImageFile::cannotWriteMessage(fileName), QMessageBox::Ok,
                        this);
        box.setInformativeText(failure.reason());
        box.exec();
        return false;
    }

    setCurrentFile(fileName);
    statusBar()->showMessage(tr("File saved"), 2000);
    // The file is sound, but a colour profile larger than its format carries was left out.
    const QString profileLeftOut = ImageFile::profileWarning(fileName, panorama.fileMetadata());
    if (!profileLeftOut.isEmpty())
        QMessageBox::warning(this, QString(), profileLeftOut, QMessageBox::Ok, QMessageBox::NoButton);
    return true;
}

bool MainWindow::saveFullSize(const QString &fileName, int quality, Engine::WriteFailure &failure)
{
    // Composing the full-size pixels the shown part stands for takes a while: on a worker, with
    // the busy dialog up and the window waiting.
    bool written = false;
    const Engine::Panorama saved = panorama;
    // Within what the process has now, where that is less than when the panorama was made.
    const MemoryBudget now = MemoryBudget::besideHeld();
    QThread *worker =
        QThread::create([&] { written = PanoramaFile::write(saved, fileName, quality, failure, nullptr, now); });
    QEventLoop waiting;
    connect(worker, &QThread::finished, &waiting, &QEventLoop::quit);
    const QString stitchingLabel = progressDlg->labelText();
    progressDlg->setLabelText(tr("Saving..."));
    progressDlg->setMinimum(0);
    progressDlg->setMaximum(0);
    progressDlg->setModal(true);
    BusyDialogLock::install(progressDlg);
    progressDlg->show();
    worker->start();
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    progressDlg->reset();
    progressDlg->setLabelText(stitchingLabel);
    return written;
}

void MainWindow::setCurrentFile(const QString &fileName)
{
    panoramaFirstPhoto.clear();
    setWindowModified(false);
    setWindowFilePath(QFileInfo(fileName).canonicalFilePath());
}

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
    qualityDlg->slider->setValue(defaultQuality);
    bool stored = false;
    const int listWidth = settings.value(sourceListWidthKey).toInt(&stored);
    resizeDocks({imagesDock}, {stored && listWidth > 0 ? listWidth : sourceListDefaultWidth}, Qt::Horizontal);
}

void MainWindow::writeSettings()
{
    QSettings settings;
    QualitySetting::write(settings, defaultQuality);
    // A window never shown has no width of the user's to keep.
    if (isVisible())
        settings.setValue(sourceListWidthKey, imagesDock->width());
}
