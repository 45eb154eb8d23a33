#include "app/mainwindow.h"
#include "common/mainwindowaccess.h"
#include "common/modalanswerer.h"
#include "common/testsupport.h"
#include "engine/imagefile/qualitysetting.h"
#include "app/view/draggablescrollarea.h"
#include "app/view/imageviewer.h"
#include "app/view/recttracker.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

#include <functional>

using namespace Engine;

using ActionGetter = std::function<QAction *(MainWindowTestAccess &)>;
// Lets a getter be a column of the commands() table, as QtTest stores its cells by meta type.
Q_DECLARE_METATYPE(ActionGetter)
Q_DECLARE_METATYPE(QKeySequence::StandardKey)

namespace {

// A menu or tool bar as text: each action's text, "-" for a separator.
QStringList describe(const QList<QAction *> &actions)
{
    QStringList items;
    for (const QAction *action : actions)
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
}

// Compared premultiplied, as the icon engine stores them: going back to straight alpha rounds
// faint pixels differently depending on the processor's conversion routines.
QImage normalised(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first init(), so the environment is set up before any window is
    // constructed.
    void initTestCase() { initTestEnvironment(); }
    void init();
    void cleanup();

    void commands_data();
    void commands();
    void menus();
    void toolBars();
    void dockAndCentralArea();
    void windowProperties();
    void listWidthIsKept();
    void windowFitsTheScreen();
    void progressDialogStaysHidden();
    void closeDeletesWindow_data();
    void closeDeletesWindow();
    void closeAsksWhileStitching();
    void settingsWrittenBeforeQuestion_data();
    void settingsWrittenBeforeQuestion();

private:
    // Turns null when the window deletes itself on closing. The closing tests wait for that, and
    // cleanup() then deletes a null pointer, which does nothing; a plain pointer would be deleted
    // twice.
    QPointer<MainWindow> window;
};

void TestMainWindow::init()
{
    // On the heap because the window has Qt::WA_DeleteOnClose: closing it would otherwise delete
    // an object on the stack.
    window = new MainWindow;
}

void TestMainWindow::cleanup()
{
    delete window;
}

void TestMainWindow::commands_data()
{
    QTest::addColumn<ActionGetter>("action");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("statusTip");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("standardKey"); // QKeySequence::UnknownKey: none
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("disabledIcon");

    auto row = [](const char *name, ActionGetter getter, const char *text, const char *tip, bool enabled,
                  QKeySequence::StandardKey key, const char *icon, const char *disabledIcon) {
        QTest::newRow(name) << getter << QString::fromUtf8(text) << QString::fromUtf8(tip) << enabled
                            << int(key) << QString::fromUtf8(icon) << QString::fromUtf8(disabledIcon);
    };
    using A = MainWindowTestAccess;
    const auto none = QKeySequence::UnknownKey;
    row("add", &A::addAct, "Add Images", "Add images", true, none, ":/img/add.png", "");
    row("remove", &A::removeAct, "Remove Selected Image", "Remove selected file from the list", true,
        QKeySequence::Delete, ":/img/remove.png", "");
    row("clear", &A::clearAct, "Clear List", "Remove all files from the list", true, none, ":/img/clear.png",
        ":/img/clear-disabled.png");
    row("saveAs", &A::saveAsAct, "Save &As...", "Save the image under a new name", false, QKeySequence::SaveAs,
        ":/img/save.png", ":/img/save-disabled.png");
    row("exit", &A::exitAct, "E&xit", "Exit the application", true, QKeySequence::Quit, "", "");
    row("stitch", &A::stitchAct, "&Stitch", "Stitch", false, none, ":/img/run.png", ":/img/run-disabled.png");
    row("stitchAll", &A::stitchAllAct, "Stitch All", "Stitch every panorama of the list and save each into a folder",
        false, none, ":/img/run-all.png", ":/img/run-all-disabled.png");
    row("crop", &A::cropAct, "Crop", "Crop", false, none, ":/img/crop.png", ":/img/crop-disabled.png");
    row("autoCrop", &A::autoCropAct, "Auto Crop", "Fit the crop rectangle inside the picture", false, none,
        ":/img/auto-crop.png", ":/img/auto-crop-disabled.png");
    row("zoomIn", &A::zoomInAct, "&Zoom In", "Zoom In", false, QKeySequence::ZoomIn, ":/img/zoom-in.png",
        ":/img/zoom-in-disabled.png");
    row("normalSize", &A::normalSizeAct, "&Normal View", "Normal View", false, none, ":/img/normal-view.png",
        ":/img/normal-view-disabled.png");
    row("zoomOut", &A::zoomOutAct, "&Zoom Out", "Zoom Out", false, QKeySequence::ZoomOut, ":/img/zoom-out.png",
        ":/img/zoom-out-disabled.png");
    row("zoomToFit", &A::zoomToFitAct, "&Zoom to Fit", "Zoom to Fit", false, none, ":/img/zoom-to-fit.png",
        ":/img/zoom-to-fit-disabled.png");
    row("about", &A::aboutAct, "&About", "Show the application's About box", true, none, ":/img/information.png", "");
    row("help", &A::helpAct, "&Help", "Show the application's Help", true, QKeySequence::HelpContents,
        ":/img/help.png", "");
}

void TestMainWindow::commands()
{
    QFETCH(ActionGetter, action);
    QFETCH(QString, text);
    QFETCH(QString, statusTip);
    QFETCH(bool, enabled);
    QFETCH(int, standardKey);
    QFETCH(QString, icon);
    QFETCH(QString, disabledIcon);

    MainWindowTestAccess access(window);
    QAction *act = action(access);
    QVERIFY(act);
    QCOMPARE(act->parent(), window.data());
    QCOMPARE(act->text(), text);
    QCOMPARE(act->statusTip(), statusTip);
    // With no tool tip set, Qt derives one from the text without the mnemonic mark and the dots:
    // "Save &As..." gives "Save As".
    QCOMPARE(act->toolTip(), QString(text).remove(QLatin1Char('&')).remove(QStringLiteral("...")));
    QCOMPARE(act->isEnabled(), enabled);

    const auto key = QKeySequence::StandardKey(standardKey);
    // The whole list of bindings is compared, not just the first. It comes from Qt at run time,
    // since a standard key has different bindings, or none, depending on the platform.
    const QList<QKeySequence> bindings =
        key == QKeySequence::UnknownKey ? QList<QKeySequence>() : QKeySequence::keyBindings(key);
    QCOMPARE(act->shortcuts(), bindings);

    // An empty path in the table means that the action must have no icon at all, which also ends
    // the check.
    if (icon.isEmpty()) {
        QVERIFY(act->icon().isNull());
        return;
    }
    const QImage normal(icon);
    // Checked first: a missing resource gives a null image, and an action without an icon would
    // give one too, so the two would compare equal.
    QVERIFY2(!normal.isNull(), qPrintable(icon));
    // Asked for at the file's own size, so that no scaling alters the pixels.
    QCOMPARE(normalised(act->icon().pixmap(normal.size()).toImage()), normalised(normal));
    // An empty path here only skips the check; it does not demand that the action lacks a disabled
    // picture.
    if (!disabledIcon.isEmpty()) {
        const QImage disabled(disabledIcon);
        QVERIFY2(!disabled.isNull(), qPrintable(disabledIcon));
        QCOMPARE(normalised(act->icon().pixmap(disabled.size(), QIcon::Disabled, QIcon::Off).toImage()),
                 normalised(disabled));
    }
}

void TestMainWindow::menus()
{
    MainWindowTestAccess access(window);
    const QList<QAction *> barItems = window->menuBar()->actions();
    // Four menus and the separator that stands before Help, at index 3.
    QCOMPARE(barItems.size(), 5);
    QCOMPARE(barItems.at(0), access.fileMenu()->menuAction());
    QCOMPARE(barItems.at(1), access.editMenu()->menuAction());
    QCOMPARE(barItems.at(2), access.viewMenu()->menuAction());
    QVERIFY(barItems.at(3)->isSeparator());
    QCOMPARE(barItems.at(4), access.helpMenu()->menuAction());

    QCOMPARE(access.fileMenu()->title(), QStringLiteral("&File"));
    QCOMPARE(describe(access.fileMenu()->actions()), QStringList({"Save &As...", "-", "E&xit"}));
    QCOMPARE(access.editMenu()->title(), QStringLiteral("&Edit"));
    QCOMPARE(describe(access.editMenu()->actions()),
             QStringList({"Add Images", "Remove Selected Image", "Clear List", "-", "&Stitch", "Stitch All", "Crop",
                          "Auto Crop"}));
    QCOMPARE(access.viewMenu()->title(), QStringLiteral("&View"));
    QCOMPARE(describe(access.viewMenu()->actions()),
             QStringList({"&Zoom In", "&Zoom Out", "&Normal View", "-", "&Zoom to Fit"}));
    QCOMPARE(access.helpMenu()->title(), QStringLiteral("&Help"));
    QCOMPARE(describe(access.helpMenu()->actions()), QStringList({"&About", "&Help"}));

    // The menus share the tool bars' action objects.
    QCOMPARE(access.fileMenu()->actions().first(), access.saveAsAct());
    QCOMPARE(access.editMenu()->actions().last(), access.autoCropAct());
}

void TestMainWindow::toolBars()
{
    MainWindowTestAccess access(window);
    const QList<QToolBar *> toolBars = window->findChildren<QToolBar *>();
    // The search goes through all descendants, so a tool bar added anywhere in the window changes
    // this count.
    QCOMPARE(toolBars.size(), 4);

    // Runs in step with the titles below: entry i of one belongs to entry i of the other, so a new
    // tool bar needs an entry in both.
    const QList<QPair<QToolBar *, QStringList>> expected = {
        {access.fileToolBar(), {"Save &As..."}},
        {access.editToolBar(),
         {"Add Images", "Remove Selected Image", "Clear List", "&Stitch", "Stitch All", "Crop", "Auto Crop"}},
        {access.viewToolBar(), {"&Zoom In", "&Zoom Out", "&Normal View", "&Zoom to Fit"}},
        {access.helpToolBar(), {"&About", "&Help"}},
    };
    const QStringList titles = {"File", "Edit", "View", "Help"};
    // The positions compared below are settled only once the window has been laid out and shown.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // One less than the smallest expected x, so that a first tool bar starting at 0 passes the
    // test in the loop.
    int previousRight = -1;
    for (int i = 0; i < expected.size(); ++i) {
        QToolBar *toolBar = expected.at(i).first;
        QCOMPARE(toolBar->windowTitle(), titles.at(i));
        QCOMPARE(describe(toolBar->actions()), expected.at(i).second);
        QVERIFY(!toolBar->isMovable());
        QCOMPARE(window->toolBarArea(toolBar), Qt::TopToolBarArea);
        QVERIFY(!window->toolBarBreak(toolBar));
        // Side by side in one row, in creation order.
        QCOMPARE(toolBar->y(), access.fileToolBar()->y());
        // right() is the last pixel inside the bar, not the one after it: a bar at 0 that is 40
        // wide ends at 39, so the next may start at 40.
        QVERIFY(toolBar->x() > previousRight);
        previousRight = toolBar->geometry().right();
    }

    // The tool bar context menu lists the dock (disabled: it cannot be closed) and the four tool bars.
    QScopedPointer<QMenu> popup(window->createPopupMenu());
    QStringList entries;
    for (QAction *action : popup->actions()) {
        // Only the named entries count; the menu may also hold a separator between docks and tool
        // bars.
        if (!action->isSeparator())
            entries << action->text();
    }
    QCOMPARE(entries, QStringList({"Images", "File", "Edit", "View", "Help"}));
    QVERIFY(!popup->actions().first()->isEnabled());
}

void TestMainWindow::dockAndCentralArea()
{
    MainWindowTestAccess access(window);
    QDockWidget *dock = access.imagesDock();
    QCOMPARE(dock->windowTitle(), QStringLiteral("Images"));
    QCOMPARE(dock->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    QCOMPARE(dock->features(), QDockWidget::NoDockWidgetFeatures);
    QCOMPARE(window->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
    QVERIFY(dock->titleBarWidget());
    QCOMPARE(dock->titleBarWidget()->metaObject(), &QWidget::staticMetaObject);
    QCOMPARE(dock->widget(), access.imageList());

    QListWidget *list = access.imageList();
    QCOMPARE(list->iconSize(), QSize(256, 256));
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection); // a stitch selects what it left out
    QCOMPARE(list->flow(), QListView::TopToBottom);
    QCOMPARE(list->dragDropMode(), QAbstractItemView::InternalMove); // the order is the stitching order
    QCOMPARE(list->count(), 0);

    DraggableScrollArea *scrollArea = access.scrollArea();
    QCOMPARE(window->centralWidget(), scrollArea);
    QCOMPARE(scrollArea->widget(), access.imageViewer());
    QVERIFY(scrollArea->widgetResizable());
    QCOMPARE(scrollArea->backgroundRole(), QPalette::Dark);

    ImageViewer *viewer = access.imageViewer();
    QCOMPARE(viewer->backgroundRole(), QPalette::Base);
    QCOMPARE(viewer->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    QCOMPARE(viewer->sizePolicy().verticalPolicy(), QSizePolicy::Ignored);
    QVERIFY(!viewer->image());

    RectTracker *tracker = access.tracker();
    QCOMPARE(tracker->parentWidget(), viewer);
    QCOMPARE(tracker->handleSize, 8);
    QVERIFY(tracker->isHidden());

    QCOMPARE(access.aboutDlg()->parent(), window.data());
    QCOMPARE(access.qualityDlg()->parent(), window.data());
    QCOMPARE(access.stitcherDlg()->parent(), window.data());
    QVERIFY(access.thread());
    QVERIFY(!access.thread()->parent());
    QVERIFY(!access.thread()->isRunning());
    QVERIFY(access.cropRect().isNull());
}

// The list is as wide as the user leaves its separator, from one run to the next; 300 pixels at
// first.
void TestMainWindow::listWidthIsKept()
{
    MainWindowTestAccess access(window);
    window->resize(1000, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(access.imagesDock()->width(), 300);
    window->resizeDocks({access.imagesDock()}, {180}, Qt::Horizontal);
    QTRY_COMPARE(access.imagesDock()->width(), 180);
    window->close(); // deletes it

    window = new MainWindow;
    window->resize(1000, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(MainWindowTestAccess(window).imagesDock()->width(), 180);
}

// Shown as the program shows it, the window with its status bar fits the screen, at any scale
// (this test runs at QT_SCALE_FACTOR=2 too): its minimum is 800 x 600 where the screen has room.
void TestMainWindow::windowFitsTheScreen()
{
    window->showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QSize room = window->screen()->availableSize();
    QCOMPARE(window->minimumSize(), QSize(800, 600).boundedTo(room * 0.9));
    QVERIFY(QRect(QPoint(0, 0), room).contains(window->frameGeometry().translated(-window->screen()->availableGeometry().topLeft())));
    QVERIFY(window->statusBar()->isVisible());
    QVERIFY(window->rect().contains(window->statusBar()->geometry()));
}

void TestMainWindow::windowProperties()
{
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(window->acceptDrops());
    QVERIFY(!window->isWindowModified());
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Ready"));

    const QStringList pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    QVERIFY(!pictures.isEmpty());
    QCOMPARE(window->windowFilePath(), pictures.first());
    // The title comes from the file path, with the placeholder for the modified mark.
    QCOMPARE(window->windowTitle(), QFileInfo(pictures.first()).fileName() + QStringLiteral("[*]"));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowHandle()->title(), QFileInfo(pictures.first()).fileName());
}

void TestMainWindow::progressDialogStaysHidden()
{
    MainWindowTestAccess access(window);
    QProgressDialog *dialog = access.progressDlg();
    QCOMPARE(dialog->parent(), window.data());
    QCOMPARE(dialog->labelText(), QStringLiteral("Stitching..."));
    // Minimum and maximum both 0 make Qt draw a busy indicator instead of a percentage;
    // startStitching() sets the same range.
    QCOMPARE(dialog->minimum(), 0);
    QCOMPARE(dialog->maximum(), 0);
    // No button means no way to cancel a running stitch from the dialog.
    QVERIFY(dialog->findChildren<QPushButton *>().isEmpty());
    const Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::FramelessWindowHint;
    // Masked, because Qt may add flags of its own; only these have to be present.
    QCOMPARE(dialog->windowFlags() & flags, flags);

    // A progress dialog shows itself once its minimum duration has passed unless it was reset;
    // this one must wait for a stitch.
    window->show();
    // The extra half second lets the dialog's timer fire. With Qt's default duration of 4000 ms
    // the wait is 4500 ms; a shorter wait would pass even if the dialog were about to appear.
    QTest::qWait(dialog->minimumDuration() + 500);
    QVERIFY(!dialog->isVisible());
}

void TestMainWindow::closeDeletesWindow_data()
{
    QTest::addColumn<bool>("throughExit");
    QTest::newRow("close") << false;
    QTest::newRow("Exit") << true;
}

void TestMainWindow::closeDeletesWindow()
{
    QFETCH(bool, throughExit);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    if (throughExit)
        MainWindowTestAccess(window).exitAct()->trigger();
    else
        QVERIFY(window->close());
    // The window hides at once, but Qt defers its deletion to the event loop, so the next check
    // polls instead of looking a single time.
    QVERIFY(window->isHidden());
    QTRY_VERIFY(window.isNull());
}

// Closing while a stitch runs asks first; declined, the window and the stitch go on. (Stopping
// the stitch and closing: TestStitching::closingStopsTheStitchFirst.)
void TestMainWindow::closeAsksWhileStitching()
{
    MainWindowTestAccess access(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    access.setStitching(true);
    QString asked;
    {
        ModalAnswerer answerer({ModalAnswerer::on<QMessageBox>([&](QMessageBox *box) {
            asked = box->text();
            box->button(QMessageBox::No)->click();
        })});
        QVERIFY(!window->close());
        QCOMPARE(answerer.answered(), 1);
    }
    QCOMPARE(asked, QStringLiteral("A stitch is running. Stop it and close the window?"));
    QVERIFY(window->isVisible());
    QVERIFY(access.isStitching());
    access.setStitching(false);
    QVERIFY(window->close());
}

void TestMainWindow::settingsWrittenBeforeQuestion_data()
{
    // Shares the two rows, so the settings are checked for both ways of closing.
    closeDeletesWindow_data();
}

void TestMainWindow::settingsWrittenBeforeQuestion()
{
    QFETCH(bool, throughExit);
    MainWindowTestAccess access(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    access.showPanorama(QImage(40, 30, QImage::Format_RGB32));
    window->setWindowModified(true);
    access.defaultQuality() = 42;

    // Answer the unsaved-changes question with the given button, noting what the settings
    // held while it was asked.
    int storedDuringQuestion = -1;
    auto closeAnswering = [&](const QString &button) {
        ModalAnswerer answerer({ModalAnswerer::on<QMessageBox>([&storedDuringQuestion, button](QMessageBox *box) {
            QSettings settings;
            storedDuringQuestion = QualitySetting::read(settings);
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == button)
                    b->click();
            }
        })});
        if (throughExit)
            access.exitAct()->trigger();
        else
            window->close();
        QCOMPARE(answerer.answered(), 1);
    };

    closeAnswering(QStringLiteral("Cancel"));
    QCOMPARE(storedDuringQuestion, 42);
    QVERIFY(window);
    QVERIFY(window->isVisible());

    access.defaultQuality() = 57;
    closeAnswering(QStringLiteral("No"));
    QCOMPARE(storedDuringQuestion, 57);
    QTRY_VERIFY(window.isNull());
}

// Supplies the main function and the QApplication that the widgets need before they are built.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
