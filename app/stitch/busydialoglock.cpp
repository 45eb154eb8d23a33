#include "app/stitch/busydialoglock.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

void BusyDialogLock::install(QWidget *dialog)
{
    if (!dialog->findChild<BusyDialogLock *>(QString(), Qt::FindDirectChildrenOnly))
        dialog->installEventFilter(new BusyDialogLock(dialog));
}

BusyDialogLock::BusyDialogLock(QWidget *dialog)
    : QObject(dialog)
{
}

bool BusyDialogLock::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Close:
        event->ignore();
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
