// Walks the window through a photographer's first steps on a real display and takes a
// screenshot of the screen at each: the empty window, a drop of a folder with a bad file, the
// list, a real drag within it (where xdotool is installed), the stitched panorama, a zoom with
// the wheel, the Save As dialog and its overwrite question, and a narrow list. Not a test; run
// by hand under a virtual display, in any language:
//
//   xvfb-run -a -s '-screen 0 1280x800x24' ./build/bin/windowshots OUTDIR
//   LANG=de_DE.UTF-8 LANGUAGE=de QT_SCALE_FACTOR=2 xvfb-run -a -s '-screen 0 1600x1000x24' ./build/bin/windowshots OUTDIR
//
// With a surface and folders after OUTDIR, it stitches each folder's photos onto that surface
// instead, chosen in the stitch dialog as a user chooses it, and shoots the panorama fitted to the
// window and at its actual size where the middle photos meet:
//
//   xvfb-run -a -s '-screen 0 1280x800x24' ./build/bin/windowshots OUTDIR --surface flat FOLDER...
//
// The window starts as the program starts it (translators, style sheet, size), with settings of
// its own. The shots are OUTDIR/NN-name.png (ImageMagick's import); the window's state at each
// step is printed.
#include "app/mainwindow.h"
#include "app/startup.h"
#include "common/mainwindowaccess.h"
#include "common/modalanswerer.h"
#include "common/photofixtures.h"
#include "common/stitchtestdata.h"
#include "common/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QToolTip>
#include <QTranslator>
#include <QUrl>

namespace {

QTextStream out(stdout);
QString shots;
int shotNumber = 0;

void shoot(const QString &name)
{
    QTest::qWait(700);
    const QString file = QStringLiteral("%1/%2-%3.png").arg(shots).arg(++shotNumber, 2, 10, QLatin1Char('0')).arg(name);
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    out << "shot " << file << '\n';
    out.flush();
}

void copy(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        out << "cannot copy " << from << '\n';
}

// A folder as a camera leaves it: three overlapping photos, an unrelated one, a damaged one and a
// note; and a loose damaged file beside it.
void makeTrip(const QString &root)
{
    QDir(root).mkpath(QStringLiteral("trip"));
    const QString trip = root + QStringLiteral("/trip/");
    copy(StitchTestData::weirPath(QStringLiteral("weir_1")), trip + QStringLiteral("IMG_0001.JPG"));
    copy(StitchTestData::weirPath(QStringLiteral("weir_2")), trip + QStringLiteral("IMG_0002.JPG"));
    copy(StitchTestData::weirPath(QStringLiteral("weir_3")), trip + QStringLiteral("IMG_0003.JPG"));
    copy(StitchTestData::weirPath(QStringLiteral("weir_noise")), trip + QStringLiteral("IMG_0010_a_long_name_from_the_phone.JPG"));
    QFile source(StitchTestData::weirPath(QStringLiteral("weir_1")));
    source.open(QIODevice::ReadOnly);
    const QByteArray jpeg = source.readAll();
    PhotoFixtures::writeFile(trip + QStringLiteral("IMG_0004.JPG"), PhotoFixtures::cut(jpeg, 0.4));
    PhotoFixtures::writeFile(trip + QStringLiteral("notes.txt"), "taken at the weir");
    PhotoFixtures::writeFile(root + QStringLiteral("/broken.jpg"), "not a picture");
}

void drop(MainWindow &window, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(window.width() / 2, window.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &dropped);
}

void describe(MainWindow &window, MainWindowTestAccess &access)
{
    const QRect frame = window.frameGeometry();
    const QRect screen = window.screen()->availableGeometry();
    out << "window " << frame.width() << "x" << frame.height() << "+" << frame.x() << "+" << frame.y() << " on "
        << screen.width() << "x" << screen.height() << (screen.contains(frame) ? " (inside)" : " (OUTSIDE)")
        << ", status bar " << (window.statusBar()->isVisible() ? "shown" : "hidden") << " at y "
        << window.statusBar()->mapTo(&window, QPoint(0, 0)).y() << ", list " << access.imagesDock()->width()
        << " wide, Stitch " << (access.stitchAct()->isEnabled() ? "enabled" : "disabled") << '\n';
    out.flush();
}

// Each folder's photos stitched onto the surface and shot fitted and at actual size.
void shootSurface(MainWindow &window, MainWindowTestAccess &access, const QString &surface, const QStringList &folders)
{
    ModalAnswerer choosing({ModalAnswerer::on<QDialog>([&](QDialog *dialog) {
                               if (auto *combo = dialog->findChild<QComboBox *>())
                                   combo->setCurrentIndex(combo->findData(surface));
                               dialog->accept();
                           })},
                           3600000);
    for (const QString &folder : folders) {
        access.clearList();
        drop(window, {QUrl::fromLocalFile(folder)});
        QTest::qWait(1500);
        access.stitch();
        while (access.isStitching())
            QTest::qWait(200);
        QTest::qWait(500);
        const QString name = QFileInfo(folder).fileName();
        out << name << ": " << access.imageList()->count() << " photos, status bar: "
            << window.statusBar()->currentMessage() << '\n';
        access.zoomToFitAct()->trigger();
        shoot(name + QStringLiteral("-fitted"));
        access.normalSizeAct()->trigger();
        QTest::qWait(300);
        for (QScrollBar *bar : {access.scrollArea()->horizontalScrollBar(), access.scrollArea()->verticalScrollBar()})
            bar->setValue((bar->minimum() + bar->maximum()) / 2);
        shoot(name + QStringLiteral("-actual-size"));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    const bool scalingSet = Startup::scaleOnRequestOnly();
    QApplication app(argc, argv);
    Startup::forgetScalingRequest(scalingSet);
    initTestEnvironment();
    shots = QCoreApplication::arguments().value(1);
    if (shots.isEmpty()) {
        out << "usage: windowshots OUTDIR\n";
        return 2;
    }
    QDir().mkpath(shots);
    const QString localeName = QLocale::system().name();
    QTranslator toolkit, program;
    Startup::installTranslators(toolkit, program, localeName);
    QFile styleFile(QStringLiteral(":/style.css"));
    if (styleFile.open(QIODevice::ReadOnly))
        app.setStyleSheet(Startup::styleSheetFromBytes(styleFile.readAll()));
    out << "locale " << localeName << '\n';

    QTemporaryDir photos;
    makeTrip(photos.path());
    auto *window = new MainWindow;
    MainWindowTestAccess access(window);
    window->showNormal();
    if (!QTest::qWaitForWindowExposed(window))
        out << "window not exposed\n";
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(2) == QLatin1String("--surface")) {
        shootSurface(*window, access, arguments.value(3), arguments.mid(4));
        window->setWindowModified(false);
        window->close();
        return 0;
    }
    describe(*window, access);
    shoot(QStringLiteral("first-start"));

    // Photos from a camera's folder, a loose damaged file and a note.
    ModalAnswerer refused({ModalAnswerer::on<QMessageBox>([](QMessageBox *box) {
        out << "warning: " << box->text() << " / " << box->informativeText() << '\n';
        shoot(QStringLiteral("drop-refused"));
        box->accept();
    })}, 60000);
    drop(*window, {QUrl::fromLocalFile(photos.filePath(QStringLiteral("trip"))),
                   QUrl::fromLocalFile(photos.filePath(QStringLiteral("broken.jpg"))),
                   QUrl::fromLocalFile(photos.filePath(QStringLiteral("trip/notes.txt")))});
    QTest::qWait(1500);
    QListWidget *list = access.imageList();
    out << "list:";
    for (int row = 0; row < list->count(); ++row)
        out << ' ' << list->item(row)->text();
    out << '\n';
    describe(*window, access);

    // The unrelated photo is left out, and its tool tip shown.
    if (QListWidgetItem *noise = list->item(list->count() - 1)) {
        noise->setCheckState(Qt::Unchecked);
        list->scrollToItem(noise);
        QTest::qWait(300);
        const QRect rect = list->visualItemRect(noise);
        QToolTip::showText(list->viewport()->mapToGlobal(rect.center()), noise->toolTip(), list->viewport());
    }
    describe(*window, access);
    shoot(QStringLiteral("list"));
    QToolTip::hideText();

    // With xdotool at hand, a real drag on the display: the second photo taken to the top.
    if (!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() && list->count() > 2) {
        list->scrollToTop();
        QTest::qWait(300);
        const qreal ratio = window->devicePixelRatioF();
        const auto onScreen = [&](const QPoint &p) { return QPointF(list->viewport()->mapToGlobal(p)) * ratio; };
        const QPointF from = onScreen(list->visualItemRect(list->item(1)).center());
        const QPointF to = onScreen(list->visualItemRect(list->item(0)).topLeft() + QPoint(60, 4));
        const auto at = [](const QPointF &p) { return QStringList{QString::number(qRound(p.x())), QString::number(qRound(p.y()))}; };
        // Pressed, moved past the drag distance in small steps, then to the top and let go.
        QStringList steps = QStringList{QStringLiteral("mousemove")} + at(from)
                            + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int step = 1; step <= 8; ++step) {
            steps << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove");
            steps += at(from + (to - from) * (step / 8.0));
        }
        steps += QStringList{QStringLiteral("sleep"), QStringLiteral("0.5"), QStringLiteral("mouseup"), QStringLiteral("1")};
        QProcess::startDetached(QStringLiteral("xdotool"), steps);
        QTest::qWait(3000);
        out << "after a drag of the second entry to the top:";
        for (int row = 0; row < list->count(); ++row)
            out << ' ' << list->item(row)->text();
        out << '\n';
        shoot(QStringLiteral("dragged"));
    }

    ModalAnswerer stitching({ModalAnswerer::on<QDialog>([](QDialog *dialog) { dialog->accept(); })}, 600000);
    access.stitch();
    while (access.isStitching())
        QTest::qWait(200);
    QTest::qWait(500);
    out << "status bar: " << window->statusBar()->currentMessage() << '\n';
    describe(*window, access);
    shoot(QStringLiteral("stitched"));

    // Three notches of Ctrl+wheel over the right part of the panorama.
    QWidget *viewport = access.scrollArea()->viewport();
    const QPointF at(viewport->width() * 0.75, viewport->height() * 0.5);
    for (int notch = 0; notch < 3; ++notch) {
        QWheelEvent wheel(at, QPointF(viewport->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
    }
    shoot(QStringLiteral("wheel-zoom"));

    // Save As where the photos are, then the question before replacing the first photo.
    ModalAnswerer saving({ModalAnswerer::on<QFileDialog>([&](QFileDialog *dialog) {
                              out << "save as: " << dialog->directory().path() << " / "
                                  << dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text() << " / "
                                  << dialog->selectedNameFilter() << '\n';
                              shoot(QStringLiteral("save-as"));
                              dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("IMG_0001.JPG"));
                              ModalAnswerer question({ModalAnswerer::on<QMessageBox>([](QMessageBox *box) {
                                  out << "question: " << box->text() << '\n';
                                  shoot(QStringLiteral("overwrite"));
                                  box->button(QMessageBox::No)->click();
                              })});
                              QMetaObject::invokeMethod(dialog, "accept");
                              QTest::qWait(2500);
                              dialog->reject();
                          })},
                          60000);
    access.saveAs();

    // The list narrowed by its separator.
    window->resizeDocks({access.imagesDock()}, {150}, Qt::Horizontal);
    QTest::qWait(300);
    describe(*window, access);
    shoot(QStringLiteral("narrow-list"));

    window->setWindowModified(false);
    window->close();
    return 0;
}
