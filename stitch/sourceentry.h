#pragma once

#include <QImage>
#include <QListWidgetItem>
#include <QVariant>

// A source list entry owns the full-size picture it lists, kept as a void* in its user-data
// role; null for no entry or no picture.
inline QImage *sourceEntryImage(const QListWidgetItem *item)
{
    return item ? static_cast<QImage *>(qvariant_cast<void *>(item->data(Qt::UserRole))) : nullptr;
}
