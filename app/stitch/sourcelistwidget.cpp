#include "app/stitch/sourcelistwidget.h"

#include <QMimeData>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
QMimeData *SourceListWidget::mimeData(const QList<QListWidgetItem *> &items) const
#else
QMimeData *SourceListWidget::mimeData(const QList<QListWidgetItem *> items) const
#endif
{
    if (items.isEmpty())
        return nullptr;
    // The type the list takes a drop of, empty: enough for the list to accept its own drop.
    auto *data = new QMimeData;
    data->setData(mimeTypes().value(0), QByteArray());
    return data;
}
