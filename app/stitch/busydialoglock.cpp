#include "app/stitch/busydialoglock.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

BusyDialogLock *BusyDialogLock::install(QWidget *dialog)
{
    BusyDialogLock *lock = dialog->findChild<BusyDialogLock *>(QString(), Qt::FindDirectChildrenOnly);
    if (!lock) {
        lock = new BusyDialogLock(dialog);
        dialog->installEventFilter(lock);
    }
    return lock;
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
        emit cancelAsked();
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            emit cancelAsked();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
