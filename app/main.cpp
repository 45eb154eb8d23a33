#include "app/mainwindow.h"
#include "app/startup.h"
#include "engine/process/processsetup.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLocale>
#include <QTranslator>

using namespace Engine;

int main(int argc, char *argv[])
{
    // The bundle also registers itself during static initialisation; a second registration is ignored.
    Q_INIT_RESOURCE(vistamosaicer);

    const bool scalingSet = Startup::scaleOnRequestOnly();
    QApplication app(argc, argv);
    Startup::forgetScalingRequest(scalingSet);
    ProcessSetup::apply();
#ifndef Q_OS_WIN
    // Windows takes the window icon from the executable's icon resource.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/img/app-icon.png")));
#endif

    // The toolkit's own texts (its file dialogs, the buttons of its message boxes) come from its
    // catalogue beside the program's.
    QTranslator toolkitTranslator;
    QTranslator translator;
    Startup::installTranslators(toolkitTranslator, translator, QLocale::system().name());

    // Deletes itself when closed.
    auto *window = new MainWindow;

    QFile styleFile(QStringLiteral(":/style.css"));
    if (styleFile.open(QIODevice::ReadOnly))
        app.setStyleSheet(Startup::styleSheetFromBytes(styleFile.readAll()));
    else
        app.setStyleSheet(QString());

    window->showNormal();
    return app.exec();
}
