// The source list of the main window: adding, removing and dropping photographs, and what the
// list's state enables.
#include "app/mainwindow.h"

#include "engine/metadata/photometadata.h"
#include "engine/input/photoformats.h"
#include "engine/input/photoreader.h"
#include "app/stitch/droppedphotos.h"
#include "app/stitch/sourceentry.h"
#include "app/stitch/sourceentrydelegate.h"
#include "app/stitch/sourcelistwidget.h"
#include "app/view/imageviewer.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

#include <utility>

using namespace Engine;

namespace {

// The most refusals a message lists in its text; more go under its details, so that the box
// stays on a small screen.
constexpr int refusalsListed = 4;

// A list entry for the photo in fileName, or null with *refusal saying why it cannot be read.
QListWidgetItem *newSourceEntry(const QString &fileName, QString *refusal)
{
    // Upright, checked for size and damage before it is decoded; only regular files are opened.
    PhotoReader::Result photo = PhotoReader::read(fileName);
    if (!photo.succeeded()) {
        *refusal = PhotoReader::message(photo, fileName);
        return nullptr;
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
    item->setData(Qt::DisplayRole, QFileInfo(fileName).fileName());
    const QString description = MainWindow::tr("%1\n%2 x %3 pixels")
                                    .arg(QDir::toNativeSeparators(fileName), QString::number(image->width()),
                                         QString::number(image->height()));
    item->setData(Qt::ToolTipRole, description);
    item->setData(Qt::AccessibleTextRole, description);
    // Moved within the list, never a place to drop onto.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    return item;
}

// Adds an entry for each of the files in turn, with the wait cursor; returns the refusals of
// those it could not add.
QStringList addEntries(QListWidget *list, const QStringList &files)
{
    QStringList refusals;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    for (const QString &file : files) {
        QString refusal;
        if (QListWidgetItem *item = newSourceEntry(file, &refusal))
            list->insertItem(list->count(), item);
        else
            refusals << refusal;
    }
    QGuiApplication::restoreOverrideCursor();
    return refusals;
}

// One warning for everything a command could not add, each named once, under the heading when
// there is more than one.
void tellRefused(QWidget *parent, const QString &heading, const QStringList &refusals)
{
    if (refusals.isEmpty())
        return;
    if (refusals.size() == 1) {
        QMessageBox::warning(parent, QString(), refusals.first(), QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QString(), heading, QMessageBox::Ok, parent);
    const QString list = refusals.join(QLatin1Char('\n'));
    if (refusals.size() <= refusalsListed)
        box.setInformativeText(list);
    else
        box.setDetailedText(list);
    box.exec();
}

} // namespace

void MainWindow::createSourceList()
{
    imageList = new SourceListWidget(this);
    imageList->setIconSize(sourceThumbnailSize);
    // Several entries at once: a stitch selects those it left out, Delete removes them.
    imageList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    imageList->setFlow(QListView::TopToBottom);
    // The order is the stitching order: entries are dragged into place. Files dropped from
    // elsewhere are the window's (dropEvent).
    imageList->setDragDropMode(QAbstractItemView::InternalMove);
    imageList->setDefaultDropAction(Qt::MoveAction);
    // Names and thumbnails follow the list's width: no scrolling sideways.
    imageList->setItemDelegate(new SourceEntryDelegate(imageList));
    imageList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(imageList, &QListWidget::itemChanged, this, &MainWindow::sourceListChanged);
}

void MainWindow::addImage()
{
    const QStringList fileNames = QFileDialog::getOpenFileNames(this, tr("Open Image"), windowFilePath(),
                                                                PhotoFormats::dialogFilter());
    if (fileNames.isEmpty())
        return;

    QStringList files;
    for (const QString &fileName : fileNames) {
        if (!fileName.isEmpty())
            files << fileName;
    }
    const QStringList refusals = addEntries(imageList, files);
    sourceListChanged();
    tellRefused(this, tr("Some of the chosen files could not be added:"), refusals);
}

bool MainWindow::addImageFile(const QString &fileName)
{
    QString refusal;
    QListWidgetItem *item = newSourceEntry(fileName, &refusal);
    if (!item) {
        QMessageBox::warning(this, QString(), refusal, QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    imageList->insertItem(imageList->count(), item);
    return true;
}

void MainWindow::addDroppedPhotos(const QList<QUrl> &urls)
{
    const DroppedPhotos::Expanded drop = DroppedPhotos::expand(urls);
    QStringList refusals = addEntries(imageList, drop.files);
    for (const QString &folder : drop.emptyFolders)
        refusals << tr("The folder %1 holds no photos.").arg(QDir::toNativeSeparators(folder));

    sourceListChanged();
    tellRefused(this, tr("Some of the dropped files could not be added:"), refusals);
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

    sourceListChanged();
}

void MainWindow::clearList()
{
    freeSourceImages();
    imageList->clear();
    sourceListChanged();
}

void MainWindow::freeSourceImages()
{
    // Only the pictures go; the caller clears the list (or the list is being destroyed) right
    // after, so no entry is used again.
    for (int row = 0; row < imageList->count(); ++row)
        delete sourceEntryImage(imageList->item(row));
}

void MainWindow::sourceListChanged()
{
    int checked = 0;
    for (int row = 0; row < imageList->count(); ++row) {
        if (sourceEntryChecked(imageList->item(row)))
            ++checked;
    }
    // Stitch All follows Stitch; neither starts while a stitch runs.
    stitchAct->setEnabled(checked > 1 && !stitchUnderWay);
    imageViewer->setPlaceholderText(imageList->count() == 0 ? tr("Add photos with Add Images or drop them here")
                                                            : QString());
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
    event->acceptProposedAction();
    // Read once the drop has ended: the program the photos come from is not kept waiting while
    // they are read or a refusal is shown.
    QMetaObject::invokeMethod(this, [this, urls] { addDroppedPhotos(urls); }, Qt::QueuedConnection);
}
