// Stitches photo files through the real main window (offscreen), as a user's Stitch would: the
// photos added to the list, the surface dialog accepted as it stands, the budget the window
// makes itself (the system's) unless --memory-limit gives one. Not a test; a driver for the
// robustness corpus and for runs under limits the tests cannot set up, such as
//
//   prlimit --as=4294967296 ./build/bin/windowstitch --save pano.jpg PHOTO...
//
// Prints what the window shows at the end (the status bar, or the warning of a failed stitch)
// as the command line prints its messages, "windowstitch: ..." for a failure. Exit 0 when a
// panorama is shown (and saved, with --save, through the window's own writing), 1 when the
// stitch gave none, 2 for a photo the list refused or bad arguments, 3 when saving failed.
#include "app/mainwindow.h"
#include "common/mainwindowaccess.h"
#include "common/modalanswerer.h"
#include "common/testsupport.h"
#include "engine/job/memorysize.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QTextStream>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initTestEnvironment();
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    std::optional<qint64> budget;
    QString saveAs;
    while (args.size() > 1 && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--memory-limit"))
            budget = Engine::MemorySize::parse(args.takeFirst());
        else if (option == QLatin1String("--save"))
            saveAs = args.takeFirst();
        else
            args.clear();
    }
    if (args.isEmpty()) {
        err << "usage: windowstitch [--memory-limit SIZE] [--save FILE] PHOTO...\n";
        return 2;
    }

    MainWindow window;
    MainWindowTestAccess access(&window);
    if (budget)
        access.stitchBudget() = Engine::MemoryBudget::limit(*budget);
    // The surface dialog is accepted as it stands; every message box is noted and closed.
    QStringList warnings;
    const ModalAnswerer::Handler answer = [&warnings](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            warnings << box->text() + (box->informativeText().isEmpty() ? QString() : QLatin1Char(' ') + box->informativeText());
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->accept();
    };
    ModalAnswerer answerer(std::vector<ModalAnswerer::Handler>(64, answer), 3600 * 1000);
    for (const QString &photo : std::as_const(args)) {
        if (!access.addImageFile(photo)) {
            err << "windowstitch: the list refused " << photo << '\n';
            return 2;
        }
    }
    QElapsedTimer timer;
    timer.start();
    access.stitch();
    while (access.isStitching())
        QTest::qWait(50);
    QTest::qWait(100); // the warning box of a failed stitch is shown after the worker ends
    err << "Stitched in " << timer.elapsed() / 1000.0 << " s.\n";
    if (access.panorama().isNull()) {
        err << "windowstitch: " << warnings.join(QLatin1Char(' ')) << '\n';
        return 1;
    }
    if (!saveAs.isEmpty()) {
        window.statusBar()->clearMessage();
        warnings.clear();
        const bool saved = access.saveFile(saveAs, access.defaultQuality());
        QTest::qWait(100);
        if (!saved) {
            err << "windowstitch: " << warnings.join(QLatin1Char(' ')) << '\n';
            return 3;
        }
    }
    err << "windowstitch: " << (warnings.isEmpty() ? window.statusBar()->currentMessage() : warnings.join(QLatin1Char(' ')))
        << '\n';
    return 0;
}
