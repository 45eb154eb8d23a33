// Loaded into the real program through QT_QPA_GENERIC_PLUGINS, while its application object is
// being built: notes each start-up step the moment it happens, one line each, in the file that
// VISTAMOSAICER_STARTUP_LOG names. The steps are the names being set, a translator being
// installed (with what it makes of the window's "Ready" and of the toolkit's file dialog's
// "Look in:"), the main window's construction, the application's style sheet and the window
// being shown, where start-up ends and the notes stop.
// With the window shown it notes what the program set up for it: the window's device pixel
// ratio, the scaling variable left in the environment and the image reader's allocation limit.

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QGenericPlugin>
#include <QImageReader>
#include <QWidget>

class StartupProbe : public QObject
{
public:
    StartupProbe()
        : log(qEnvironmentVariable("VISTAMOSAICER_STARTUP_LOG"))
    {
        log.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QCoreApplication *app = QCoreApplication::instance();
        connect(app, &QCoreApplication::applicationNameChanged, this,
                [this] { note(QStringLiteral("application name ") + QCoreApplication::applicationName()); });
        connect(app, &QCoreApplication::organizationNameChanged, this,
                [this] { note(QStringLiteral("organization name ") + QCoreApplication::organizationName()); });
        app->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (shown)
            return false;
        // Every widget is told when the application's style sheet is set; the first event
        // after it shows when that was.
        if (!styleSheetSeen && !qApp->styleSheet().isEmpty()) {
            styleSheetSeen = true;
            note(QStringLiteral("style sheet"));
        }
        if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange)
            note(QStringLiteral("translator: Ready reads ") + QCoreApplication::translate("MainWindow", "Ready")
                 + QStringLiteral(", the file dialog's Look in: reads ") + QCoreApplication::translate("QFileDialog", "Look in:"));
        // The first event a main window receives comes while its constructor runs.
        if (!windowSeen && watched->inherits("QMainWindow")) {
            windowSeen = true;
            note(QStringLiteral("main window"));
        }
        if (event->type() == QEvent::Show && watched->inherits("QMainWindow")) {
            shown = true;
            const auto *window = static_cast<QWidget *>(watched);
            note(window->windowState() == Qt::WindowNoState ? QStringLiteral("shown normal")
                                                            : QStringLiteral("shown, not normal"));
            note(QStringLiteral("device pixel ratio ") + QString::number(window->devicePixelRatioF()));
            const char *scaling = "QT_ENABLE_HIGHDPI_SCALING";
            note(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING ") +
                 (qEnvironmentVariableIsSet(scaling) ? qEnvironmentVariable(scaling) : QStringLiteral("unset")));
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
            note(QStringLiteral("image reader limit %1 MB").arg(QImageReader::allocationLimit()));
#else
            note(QStringLiteral("image reader limit none"));
#endif
        }
        return false;
    }

private:
    void note(const QString &step)
    {
        log.write(step.toUtf8() + '\n');
        log.flush();
    }

    QFile log;
    bool styleSheetSeen = false;
    bool windowSeen = false;
    bool shown = false;
};

class StartupProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "startupprobe.json")

public:
    // The application deletes the object when it goes.
    QObject *create(const QString &, const QString &) override { return new StartupProbe; }
};

#include "startupprobe.moc"
