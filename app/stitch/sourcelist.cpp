// The source list of the main window: adding, removing and dropping photographs.
#include "app/mainwindow.h"

#include "engine/metadata/photometadata.h"
#include "engine/input/photoformats.h"
#include "engine/input/photoreader.h"
#include "app/stitch/sourceentry.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

#include <utility>

using namespace Engine;

void MainWindow::addImage()
{
    const QStringList fileNames = QFileDialog::getOpenFileNames(this, tr("Open Image"), windowFilePath(),
                                                                PhotoFormats::dialogFilter());
    if (fileNames.isEmpty())
        return;

    for (const QString &fileName : fileNames) {
        if (!fileName.isEmpty())
            addImageFile(fileName);
    }

    stitchAct->setEnabled(imageList->count() > 1);
}

bool MainWindow::addImageFile(const QString &fileName)
{
    // Upright, checked for size and damage before it is decoded; only regular files are opened.
    PhotoReader::Result photo = PhotoReader::read(fileName);
    if (!photo.succeeded()) {
        QMessageBox::warning(this, QString(), PhotoReader::message(photo, fileName), QMessageBox::Ok,
                             QMessageBox::NoButton);
        return false;
    }
    // Read from the file's header, with the space the decoder found.
    const PhotoMetadata metadata = PhotoMetadata::fromFile(fileName, photo.image.colorSpace());
    auto *image = new QImage(std::move(photo.image));

    auto *item = new QListWidgetItem(nullptr, QListWidgetItem::Type);
    const QImage thumbnail = image->scaled(sourceThumbnailSize, Qt::KeepAspectRatio, Qt::FastTransformation);
    item->setData(Qt::DecorationRole, QIcon(QPixmap::fromImage(thumbnail)));
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(image)));
    item->setData(sourceEntryPathRole, fileName);
    item->setData(sourceEntryMetadataRole, QVariant::fromValue(metadata));
    imageList->insertItem(imageList->count(), item);
    return true;
}

void MainWindow::removeImage()
{
    // Every selected entry (a stitch selects those it left out), or the current one when none is.
    QList<QListWidgetItem *> chosen = imageList->selectedItems();
    if (chosen.isEmpty() && imageList->currentItem())
        chosen << imageList->currentItem();
    for (QListWidgetItem *entry : chosen) {
        if (QListWidgetItem *item = imageList->takeItem(imageList->row(entry))) {
            delete sourceEntryImage(item);
            delete item;
        }
    }

    stitchAct->setEnabled(imageList->count() > 1);
}

void MainWindow::clearList()
{
    freeSourceImages();
    imageList->clear();
}

void MainWindow::freeSourceImages()
{
    // Only the pictures go; the caller clears the list (or the list is being destroyed) right
    // after, so no entry is used again.
    for (int row = 0; row < imageList->count(); ++row)
        delete sourceEntryImage(imageList->item(row));
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    if (urls.isEmpty())
        return;

    const QString fileName = urls.first().toLocalFile();
    if (!fileName.isEmpty())
        addImageFile(fileName);
}
