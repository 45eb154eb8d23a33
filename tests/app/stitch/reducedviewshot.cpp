// Shows the window with a panorama too large for a memory budget on a real display and takes a
// screenshot of the screen: what a user sees of a reduced view. Not a test; run by hand under a
// virtual display:
//
//   xvfb-run -a -s '-screen 0 1280x800x24' ./build/bin/reducedviewshot BUDGET SHOT.png PHOTO...
//
// BUDGET is the job's memory budget as --memory-limit takes it ("1.5G"). Prints the status bar's
// text and writes the screen with ImageMagick's import.
#include "app/mainwindow.h"
#include "app/startup.h"
#include "common/mainwindowaccess.h"
#include "common/modalanswerer.h"
#include "common/testsupport.h"
#include "engine/job/memorysize.h"
#include "app/stitch/stitcherdlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QStatusBar>
#include <QTest>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    initTestEnvironment();
    QTextStream out(stdout);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const std::optional<qint64> budget = Engine::MemorySize::parse(args.value(0));
    if (args.size() < 3 || !budget) {
        out << "usage: reducedviewshot BUDGET SHOT.png PHOTO...\n";
        return 2;
    }
    QFile styleFile(QStringLiteral(":/style.css"));
    if (styleFile.open(QIODevice::ReadOnly))
        app.setStyleSheet(Startup::styleSheetFromBytes(styleFile.readAll()));

    MainWindow window;
    MainWindowTestAccess access(&window);
    window.resize(1240, 740);
    window.move(10, 10);
    window.show();
    access.stitchBudget() = Engine::MemoryBudget::limit(*budget);
    for (const QString &photo : args.mid(2)) {
        if (!access.addImageFile(photo)) {
            out << "cannot add " << photo << '\n';
            return 2;
        }
    }

    // The stitcher's dialog is accepted as it stands; a warning at the end is printed.
    ModalAnswerer answerer({ModalAnswerer::on<StitcherDlg>([](StitcherDlg *dialog) { dialog->accept(); }),
                            ModalAnswerer::on<QMessageBox>([&out](QMessageBox *box) {
                                out << "warning: " << box->text() << '\n';
                                box->accept();
                            })},
                           3600 * 1000);
    QElapsedTimer timer;
    timer.start();
    access.stitch();
    while (access.isStitching())
        QTest::qWait(200);
    out << "stitched in " << timer.elapsed() / 1000.0 << " s\n"
        << "status bar: " << window.statusBar()->currentMessage() << '\n';
    out.flush();

    QTest::qWait(2000);
    const int status = QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), args.value(1)});
    return status == 0 ? 0 : 3;
}
