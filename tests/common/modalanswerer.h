#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

// Answers the modal dialogs that the code under test opens, one handler per dialog in the
// order they appear. Arm it before the call: the dialogs come up inside the call's own event
// loops, where a poll finds them. A dialog that its handler leaves open (a handler that failed
// halfway) is closed. A dialog no handler is left for is closed and fails the test once it has
// waited stuckAfter milliseconds, which leaves another answerer time to take it first: an
// answerer without handlers guards a whole test against a dialog that would hang it. The busy
// dialog of a stitch is never answered: it is not the user's to close.
class ModalAnswerer : public QObject
{
public:
    using Handler = std::function<void(QWidget *)>;

    explicit ModalAnswerer(std::vector<Handler> handlers = {}, int stuckAfter = 10000)
        : handlers(std::move(handlers))
        , stuckAfter(stuckAfter)
    {
        connect(&timer, &QTimer::timeout, this, &ModalAnswerer::poll);
        timer.start(10);
    }

    // A handler for a dialog of class Dialog; any other dialog in its place fails the test.
    template <typename Dialog>
    static Handler on(std::function<void(Dialog *)> act)
    {
        return [act](QWidget *modal) {
            auto *dialog = qobject_cast<Dialog *>(modal);
            QVERIFY2(dialog, qPrintable(QStringLiteral("expected a %1, found %2")
                                            .arg(QLatin1String(Dialog::staticMetaObject.className()),
                                                 describe(modal))));
            act(dialog);
        };
    }

    // How many dialogs were answered so far.
    int answered() const { return int(next); }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || qobject_cast<QProgressDialog *>(modal)) {
            waiting = nullptr;
            return;
        }
        if (next < handlers.size()) {
            const QPointer<QWidget> answering = modal;
            handlers[next++](modal);
            if (answering && answering->isVisible())
                close(answering);
            return;
        }
        if (modal != waiting) {
            waiting = modal;
            since.start();
            return;
        }
        if (since.elapsed() < stuckAfter)
            return;
        const QString what = describe(modal);
        close(modal);
        QFAIL(qPrintable(QStringLiteral("nobody answered %1").arg(what)));
    }

    static QString describe(QWidget *modal)
    {
        const auto *box = qobject_cast<QMessageBox *>(modal);
        return QStringLiteral("%1 \"%2\"").arg(QLatin1String(modal->metaObject()->className()),
                                               box ? box->text() : modal->windowTitle());
    }

    static void close(QWidget *modal)
    {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }

    std::vector<Handler> handlers;
    size_t next = 0;
    int stuckAfter;
    QPointer<QWidget> waiting; // the dialog no handler is left for, open since `since`
    QElapsedTimer since;
    QTimer timer;
};
