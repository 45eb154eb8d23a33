#pragma once

#include <QListWidget>

// The source list's widget: its entries are dragged into another order within it, never carried
// out of it. A drag carries no data of the entries (their pictures and metadata cannot be put into
// a stream, and the list moves the entries themselves when they are dropped).
class SourceListWidget : public QListWidget
{
    Q_OBJECT

public:
    using QListWidget::QListWidget;

protected:
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;
#else
    QMimeData *mimeData(const QList<QListWidgetItem *> items) const override;
#endif
};
