#pragma once

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

// Answers the modal dialogs a call opens, one handler per dialog in the order they appear.
// Arm it before the call. The busy dialog of a stitch is never answered: it is not the user's
// to close.
class ModalAnswerer : public QObject
{
public:
    using Handler = std::function<void(QWidget *)>;

    explicit ModalAnswerer(std::vector<Handler> handlers)
        : handlers(std::move(handlers))
    {
        connect(&timer, &QTimer::timeout, this, &ModalAnswerer::poll);
        timer.start(10);
    }

    // How many dialogs were answered so far.
    int answered() const { return int(next); }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == last || qobject_cast<QProgressDialog *>(modal))
            return;
        if (next >= handlers.size())
            return;
        last = modal;
        handlers[next++](modal);
        // A handler that failed halfway leaves its dialog open; closing it keeps the test from
        // waiting for ever.
        if (last && last->isVisible())
            last->close();
    }

    std::vector<Handler> handlers;
    size_t next = 0;
    QPointer<QWidget> last;
    QTimer timer;
};
