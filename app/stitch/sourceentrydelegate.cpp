#include "app/stitch/sourceentrydelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QResizeEvent>
#include <QStyle>

namespace {

// The width the view gives its entries, in its own pixels; 0 when the option has no view.
int viewWidth(const QStyleOptionViewItem &option)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    return view ? view->viewport()->width() : 0;
}

// What an entry needs beside its thumbnail: the check box and the margins around both.
int besideThumbnail(const QStyleOptionViewItem &option)
{
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, option.widget) + 1;
    const int check = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
    return check + 4 * margin;
}

} // namespace

SourceEntryDelegate::SourceEntryDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view), viewport(view->viewport())
{
    viewport->installEventFilter(this);
}

bool SourceEntryDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // A list laid out top to bottom is laid out again when its height changes, not its width;
    // the entries' sizes follow the width. (The view itself is not asked: the viewport has
    // events while the view is being destroyed.)
    if (watched == viewport && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->size().width() != resize->oldSize().width())
            emit sizeHintChanged(QModelIndex());
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void SourceEntryDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->decorationPosition = QStyleOptionViewItem::Top;
    option->displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
    // Cameras number their files at the end: the middle goes first.
    option->textElideMode = Qt::ElideMiddle;
    const int room = viewWidth(*option) - besideThumbnail(*option);
    if (room > 0 && option->decorationSize.width() > room)
        option->decorationSize.scale(room, option->decorationSize.height(), Qt::KeepAspectRatio);
}

QSize SourceEntryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // No wider than the list: a long name is shortened instead of widening the entry.
    const int width = viewWidth(option);
    if (width > 0)
        size.setWidth(qMin(size.width(), width));
    return size;
}
