#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

// Draws a source list entry as a column: its check box and thumbnail, and its file name under
// them, shortened in the middle where the list is too narrow for it. A list narrower than a
// thumbnail shows the thumbnails smaller rather than cutting them off.
class SourceEntryDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Draws the entries of view, and has it lay them out again whenever its width changes.
    explicit SourceEntryDelegate(QAbstractItemView *view);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QObject *viewport; // the view's, whose width the entries follow
};
