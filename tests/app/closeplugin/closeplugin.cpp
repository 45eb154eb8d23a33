// Loaded into the real program through QT_QPA_GENERIC_PLUGINS: once the main window is shown,
// it sends the window the close request that the title bar's close button sends.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

class CloseWindowPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "closeplugin.json")

public:
    QObject *create(const QString &, const QString &) override
    {
        // The application deletes the objects its generic plugins create, so the timer has no parent.
        auto *timer = new QTimer;
        timer->setInterval(300);
        connect(timer, &QTimer::timeout, timer, [timer] {
            for (QWindow *window : QGuiApplication::topLevelWindows()) {
                if (window->isVisible() && window->isExposed()) {
                    timer->stop();
                    QCloseEvent event;
                    QCoreApplication::sendEvent(window, &event);
                    return;
                }
            }
        });
        timer->start();
        return timer;
    }
};

#include "closeplugin.moc"
