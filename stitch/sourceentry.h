#pragma once

#include <QImage>
#include <QListWidgetItem>
#include <QSize>
#include <QVariant>

// The square a source list entry's thumbnail is scaled to fit, in pixels; the list's icon size.
constexpr QSize sourceThumbnailSize(256, 256);

// A source list entry owns the full-size picture it lists, kept as a void* in its user-data
// role; null for no entry or no picture.
inline QImage *sourceEntryImage(const QListWidgetItem *item)
{
    return item ? static_cast<QImage *>(qvariant_cast<void *>(item->data(Qt::UserRole))) : nullptr;
}
