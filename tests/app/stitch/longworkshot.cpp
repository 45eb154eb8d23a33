// Shows a long stitch in the window on a real display and takes screenshots of the screen along
// the way: the busy dialog with its stage, bar and Cancel; the preview marked in the status bar
// while the panorama is composed; the panorama; the Surface choice composing another surface,
// and its panorama. Not a test; run by hand under a virtual display:
//
//   xvfb-run -a -s '-screen 0 1280x800x24' ./build/bin/longworkshot OUTDIR SURFACE PHOTO...
//
// SURFACE is the one switched to after the first stitch. The job is held at each moment while
// the screen is taken (ImageMagick's import), then let go; the shots are OUTDIR/NN-name.png.
#include "app/mainwindow.h"
#include "app/startup.h"
#include "common/mainwindowaccess.h"
#include "common/modalanswerer.h"
#include "common/testsupport.h"
#include "engine/job/jobprogress.h"
#include "app/stitch/stitcherdlg.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QSemaphore>
#include <QStatusBar>
#include <QTest>
#include <QTextStream>

#include <functional>

using namespace Engine;

namespace {

QTextStream out(stdout);

// Holds the job at the first report that wanted() takes, until let go.
class Hold
{
public:
    explicit Hold(std::function<bool(const JobProgress::Report &)> wanted) : wanted(std::move(wanted)) {}
    void operator()(const JobProgress::Report &report)
    {
        if (held || !wanted(report))
            return;
        held = true;
        reached.release();
        go.tryAcquire(1, 600000);
    }
    bool waitReached(MainWindowTestAccess &access)
    {
        while (!reached.tryAcquire(1, 20)) {
            QCoreApplication::processEvents();
            if (!access.isStitching())
                return false;
        }
        return true;
    }
    void release() { go.release(); }

private:
    std::function<bool(const JobProgress::Report &)> wanted;
    bool held = false;
    QSemaphore reached;
    QSemaphore go;
};

void shoot(const QString &dir, int number, const QString &name, QMainWindow &window)
{
    QTest::qWait(800); // the queued reports and a repaint
    const QString file = QStringLiteral("%1/%2-%3.png").arg(dir).arg(number, 2, 10, QLatin1Char('0')).arg(name);
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    out << "shot " << file << " (status bar: " << window.statusBar()->currentMessage() << ")\n";
    out.flush();
}

void waitEnd(MainWindowTestAccess &access)
{
    while (access.isStitching())
        QTest::qWait(100);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    initTestEnvironment();
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 4) {
        out << "usage: longworkshot OUTDIR SURFACE PHOTO...\n";
        return 2;
    }
    const QString dir = args.at(0);
    QFile styleFile(QStringLiteral(":/style.css"));
    if (styleFile.open(QIODevice::ReadOnly))
        app.setStyleSheet(Startup::styleSheetFromBytes(styleFile.readAll()));

    MainWindow window;
    MainWindowTestAccess access(&window);
    window.resize(1240, 740);
    window.move(10, 10);
    window.show();
    for (const QString &photo : args.mid(2)) {
        if (!access.addImageFile(photo)) {
            out << "cannot add " << photo << '\n';
            return 2;
        }
    }
    // The list's commands and hint follow its entries, as after Add Images.
    access.imageList()->item(0)->setCheckState(Qt::Unchecked);
    access.imageList()->item(0)->setCheckState(Qt::Checked);
    ModalAnswerer answerer({ModalAnswerer::on<StitcherDlg>([](StitcherDlg *dialog) { dialog->accept(); }),
                            ModalAnswerer::on<QMessageBox>([](QMessageBox *box) {
                                out << "warning: " << box->text() << '\n';
                                box->accept();
                            })},
                           3600 * 1000);

    bool sawPreview = false;
    Hold features([](const JobProgress::Report &r) { return r.stage == JobStage::FindingFeatures && 2 * r.done >= r.total; });
    Hold composing([&](const JobProgress::Report &r) {
        sawPreview = sawPreview || r.preview;
        return r.stage == JobStage::Composing && sawPreview && !r.preview;
    });
    access.reportHook() = [&](const JobProgress::Report &r) {
        features(r);
        composing(r);
    };
    access.stitch();
    if (features.waitReached(access))
        shoot(dir, 1, QStringLiteral("busy"), window);
    features.release();
    if (composing.waitReached(access))
        shoot(dir, 2, QStringLiteral("preview"), window);
    composing.release();
    waitEnd(access);
    shoot(dir, 3, QStringLiteral("panorama"), window);

    sawPreview = false;
    Hold switching([&](const JobProgress::Report &r) {
        sawPreview = sawPreview || r.preview;
        return r.stage == JobStage::Composing && sawPreview && !r.preview;
    });
    access.reportHook() = std::ref(switching);
    QComboBox *choice = access.surfaceChoice()->findChild<QComboBox *>();
    // As the user's choice leaves the combo box: on the surface chosen.
    choice->setCurrentIndex(choice->findData(args.at(1)));
    emit choice->activated(choice->currentIndex());
    if (switching.waitReached(access))
        shoot(dir, 4, QStringLiteral("switching"), window);
    switching.release();
    waitEnd(access);
    shoot(dir, 5, QStringLiteral("switched"), window);
    access.reportHook() = nullptr;
    return 0;
}
