#pragma once

#include "engine/metadata/photometadata.h"

#include <QImage>
#include <QListWidgetItem>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QVariant>

Q_DECLARE_METATYPE(Engine::PhotoMetadata)

// The square a source list entry's thumbnail is scaled to fit, in pixels; the list's icon size.
constexpr QSize sourceThumbnailSize(256, 256);

// The source list's width at the first start, in pixels; the user's own width is kept in the
// settings under sourceListWidthKey.
constexpr int sourceListDefaultWidth = 300;
inline const QString sourceListWidthKey = QStringLiteral("SourceListWidth");

// A source list entry holds, besides its thumbnail (the decoration role), its file name (the
// display role), its path and size as tool tip and accessible text, and its check box (checked:
// the next stitch takes the photo):
//   Qt::UserRole            the full-size picture it lists, owned by the entry, as a void*
//   sourceEntryPathRole     the photo's file name, as it was added
//   sourceEntryMetadataRole the photo's colour space and EXIF (Engine::PhotoMetadata)
constexpr int sourceEntryPathRole = Qt::UserRole + 1;
constexpr int sourceEntryMetadataRole = Qt::UserRole + 2;

// The entry's picture; null for no entry or no picture.
inline QImage *sourceEntryImage(const QListWidgetItem *item)
{
    return item ? static_cast<QImage *>(qvariant_cast<void *>(item->data(Qt::UserRole))) : nullptr;
}

// The entry's photo file; empty for no entry or none recorded.
inline QString sourceEntryPath(const QListWidgetItem *item)
{
    return item ? item->data(sourceEntryPathRole).toString() : QString();
}

// The entry's photo metadata; an sRGB photo without EXIF for no entry or none recorded.
inline Engine::PhotoMetadata sourceEntryMetadata(const QListWidgetItem *item)
{
    return item ? qvariant_cast<Engine::PhotoMetadata>(item->data(sourceEntryMetadataRole)) : Engine::PhotoMetadata();
}

// Whether the next stitch takes the entry's photo.
inline bool sourceEntryChecked(const QListWidgetItem *item)
{
    return item && item->checkState() == Qt::Checked;
}
