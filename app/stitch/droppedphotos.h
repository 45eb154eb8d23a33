#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// What a drop onto the window brings to the source list: each local file as it comes, and in
// place of each folder its photos, picked by their suffix (Engine::PhotoFormats::isPhotoName()) in
// name order, its subfolders left alone. Places that are not local files are passed over.
namespace DroppedPhotos {

struct Expanded
{
    QStringList files;        // to be read, in this order
    QStringList emptyFolders; // folders in the drop without a photo in them
};

Expanded expand(const QList<QUrl> &urls);

// The photos of folder by name, as a file manager sorts them: IMG_2 before IMG_10.
QStringList photosOf(const QString &folder);

// Whether name a comes before name b in that order: numbers by their value, letters regardless
// of case, in any locale.
bool beforeInNameOrder(const QString &a, const QString &b);

} // namespace DroppedPhotos
