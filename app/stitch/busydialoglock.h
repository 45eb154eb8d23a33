#pragma once

#include <QObject>

class QWidget;

// Keeps a busy dialog up until the program hides it: Escape and close requests (the window
// manager's close button, Alt+F4) are swallowed, and told (cancelAsked()) for work that can
// stop. A dialog would otherwise reject itself and end its modality while the work it stands
// for still runs.
class BusyDialogLock : public QObject
{
    Q_OBJECT

public:
    // Installs one lock on dialog (a second call finds the first and does nothing); the lock.
    static BusyDialogLock *install(QWidget *dialog);

signals:
    // Escape or a close request came.
    void cancelAsked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit BusyDialogLock(QWidget *dialog);
};
