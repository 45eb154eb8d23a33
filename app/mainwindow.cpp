#include "app/mainwindow.h"

#include "app/aboutdlg.h"
#include "app/productlinks.h"
#include "app/save/qualitydlg.h"
#include "app/stitch/sourceentry.h"
#include "app/stitch/stitcherdlg.h"
#include "app/view/draggablescrollarea.h"
#include "app/view/imageviewer.h"
#include "app/view/recttracker.h"
#include "app/view/viewstatus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDockWidget>
#include <QIcon>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

namespace {

// 800 x 600, or less on a screen with less room (a small screen, a large scale factor), so that
// the whole window, its status bar and its frame stay on the screen.
QSize minimumWindowSize(const QWidget *window)
{
    const QSize standard(800, 600);
    const QScreen *screen = window->screen();
    return screen ? standard.boundedTo(screen->availableSize() * 0.9) : standard;
}

} // namespace

MainWindow::MainWindow()
    : QMainWindow(nullptr)
{
    createWidgets();

    // The list can be empty, in which case the window has no file path at first. Until a title is
    // set, Qt derives the window title from this path.
    const QStringList pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty())
        setWindowFilePath(pictures.first());
}

MainWindow::~MainWindow()
{
    // Closing is refused while a stitch runs; the controller, a child, waits for its worker.
    // The list's changes concern the window no more as its children go.
    imageList->model()->disconnect(this);
    freeSourceImages();
}

void MainWindow::createWidgets()
{
    stitcher = new StitchController(this);
    connect(stitcher, &StitchController::finished, this, &MainWindow::stitchingFinished);
    connect(stitcher, &StitchController::progress, this, &MainWindow::threadProgress);
    connect(stitcher, &StitchController::stageChanged, this, &MainWindow::stageChanged);
    connect(stitcher, &StitchController::previewReady, this, &MainWindow::previewArrived);

    setAttribute(Qt::WA_DeleteOnClose);

    progressDlg = new QProgressDialog(tr("Stitching..."), tr("Cancel"), 0, 0, this,
                                      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                          | Qt::FramelessWindowHint);
    progressDlg->setCancelButton(nullptr);
    // A new progress dialog shows itself after its minimum duration even when no stitch runs;
    // resetting it stops that timer, so it appears only when a stitch shows it.
    progressDlg->reset();

    aboutDlg = new AboutDlg(this);
    qualityDlg = new QualityDlg(this);
    stitcherDlg = new StitcherDlg(this);

    createView();

    createSourceList();

    setMinimumSize(minimumWindowSize(this));
    setCentralWidget(scrollArea);

    // Its width follows the separator beside it, where the user leaves it (readSettings).
    imagesDock = new QDockWidget(tr("Images"), this);
    imagesDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    imagesDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    addDockWidget(Qt::LeftDockWidgetArea, imagesDock);
    imagesDock->setTitleBarWidget(new QWidget(this));
    imagesDock->setWidget(imageList);

    setAcceptDrops(true);

    createActions();
    createMenus();
    createToolBars();
    sourceListChanged();

    statusBar()->showMessage(tr("Ready"));
    viewStatus = new ViewStatus(imageViewer, this);
    createStitchControls();
    statusBar()->addPermanentWidget(viewStatus);

    readSettings();
}

void MainWindow::createView()
{
    // The viewer of the panorama, the crop tracker over it, and the scroll area around it (made
    // the central widget by createWidgets()).
    imageViewer = new ImageViewer;
    imageViewer->setBackgroundRole(QPalette::Base);
    imageViewer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    connect(imageViewer, &ImageViewer::zoomFactorChanged, this, &MainWindow::zoomFactorChanged);

    tracker = new RectTracker(imageViewer);
    tracker->handleSize = RectTracker::standardHandleSize;
    tracker->layoutHandles();
    connect(tracker, &RectTracker::rectChanged, this, &MainWindow::rectChanged);
    tracker->hide();

    scrollArea = new DraggableScrollArea;
    scrollArea->setBackgroundRole(QPalette::Dark);
    scrollArea->setWidget(imageViewer);
    scrollArea->setWidgetResizable(true);
}

namespace {

// An icon whose disabled look is a picture of its own instead of the toolkit's derived one.
QIcon commandIcon(const char *normal, const char *disabled = nullptr)
{
    QIcon icon(QString::fromLatin1(normal));
    // Without a second picture, as for Add Images, Qt greys the normal one itself. The empty size
    // lets the file's own size count.
    if (disabled)
        icon.addFile(QString::fromLatin1(disabled), QSize(), QIcon::Disabled, QIcon::Off);
    return icon;
}

constexpr auto none = QKeySequence::UnknownKey;

// Every command is set up in one order: text and icon, the platform's bindings of its standard
// key, status tip, connection; then (by the caller) the state it starts in, where it is disabled.
template <typename Receiver, typename Slot>
QAction *command(QObject *owner, const QString &text, const QIcon &icon, QKeySequence::StandardKey key,
                 const QString &statusTip, const Receiver *receiver, Slot slot)
{
    auto *action = new QAction(icon, text, owner);
    if (key != none)
        action->setShortcuts(key);
    action->setStatusTip(statusTip);
    QObject::connect(action, &QAction::triggered, receiver, slot);
    return action;
}

} // namespace

void MainWindow::createActions()
{
    addAct = command(this, tr("Add Images"), commandIcon(":/img/add.png"), none, tr("Add images"), this,
                     &MainWindow::addImage);
    removeAct = command(this, tr("Remove Selected Image"), commandIcon(":/img/remove.png"), none,
                        tr("Remove selected file from the list"), this, &MainWindow::removeImage);
    removeAct->setShortcuts(QKeySequence::Delete);
    clearAct = command(this, tr("Clear List"), commandIcon(":/img/clear.png", ":/img/clear-disabled.png"),
                       none, tr("Remove all files from the list"), this, &MainWindow::clearList);
    saveAsAct = command(this, tr("Save &As..."), commandIcon(":/img/save.png", ":/img/save-disabled.png"),
                        QKeySequence::SaveAs, tr("Save the image under a new name"), this, &MainWindow::saveAs);
    saveAsAct->setEnabled(false);
    exitAct = command(this, tr("E&xit"), QIcon(), QKeySequence::Quit, tr("Exit the application"), qApp,
                      &QApplication::closeAllWindows);
    stitchAct = command(this, tr("&Stitch"), commandIcon(":/img/run.png", ":/img/run-disabled.png"), none,
                        tr("Stitch"), this, &MainWindow::stitch);
    stitchAct->setEnabled(false);
    stitchAllAct = command(this, tr("Stitch All"), commandIcon(":/img/run-all.png", ":/img/run-all-disabled.png"),
                           none, tr("Stitch every panorama of the list and save each into a folder"), this,
                           &MainWindow::stitchAll);
    // Available whenever Stitch is, wherever that is decided.
    stitchAllAct->setEnabled(false);
    connect(stitchAct, &QAction::changed, stitchAllAct, [this] { stitchAllAct->setEnabled(stitchAct->isEnabled()); });
    cropAct = command(this, tr("Crop"), commandIcon(":/img/crop.png", ":/img/crop-disabled.png"), none, tr("Crop"),
                      this, &MainWindow::crop);
    cropAct->setEnabled(false);
    autoCropAct = command(this, tr("Auto Crop"),
                          commandIcon(":/img/auto-crop.png", ":/img/auto-crop-disabled.png"), none,
                          tr("Fit the crop rectangle inside the picture"), this, &MainWindow::autoCrop);
    autoCropAct->setEnabled(false);
    createViewActions();
}

void MainWindow::createViewActions()
{
    zoomInAct = command(this, tr("&Zoom In"), commandIcon(":/img/zoom-in.png", ":/img/zoom-in-disabled.png"),
                        QKeySequence::ZoomIn, tr("Zoom In"), this, &MainWindow::zoomIn);
    zoomInAct->setEnabled(false);
    normalSizeAct = command(this, tr("&Normal View"),
                            commandIcon(":/img/normal-view.png", ":/img/normal-view-disabled.png"), none,
                            tr("Normal View"), this, &MainWindow::normalSize);
    normalSizeAct->setEnabled(false);
    zoomOutAct = command(this, tr("&Zoom Out"), commandIcon(":/img/zoom-out.png", ":/img/zoom-out-disabled.png"),
                         QKeySequence::ZoomOut, tr("Zoom Out"), this, &MainWindow::zoomOut);
    zoomOutAct->setEnabled(false);
    zoomToFitAct = command(this, tr("&Zoom to Fit"),
                           commandIcon(":/img/zoom-to-fit.png", ":/img/zoom-to-fit-disabled.png"), none,
                           tr("Zoom to Fit"), this, &MainWindow::zoomToFit);
    zoomToFitAct->setEnabled(false);
    aboutAct = command(this, tr("&About"), commandIcon(":/img/information.png"), none,
                       tr("Show the application's About box"), this, &MainWindow::about);
    helpAct = command(this, tr("&Help"), commandIcon(":/img/help.png"), QKeySequence::HelpContents,
                      tr("Show the application's Help"), this, &MainWindow::help);
}

void MainWindow::createMenus()
{
    fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(saveAsAct);
    fileMenu->addSeparator();
    fileMenu->addAction(exitAct);

    editMenu = menuBar()->addMenu(tr("&Edit"));
    editMenu->addAction(addAct);
    editMenu->addAction(removeAct);
    editMenu->addAction(clearAct);
    editMenu->addSeparator();
    editMenu->addAction(stitchAct);
    editMenu->addAction(stitchAllAct);
    editMenu->addAction(cropAct);
    editMenu->addAction(autoCropAct);

    viewMenu = menuBar()->addMenu(tr("&View"));
    viewMenu->addAction(zoomInAct);
    viewMenu->addAction(zoomOutAct);
    viewMenu->addAction(normalSizeAct);
    viewMenu->addSeparator();
    viewMenu->addAction(zoomToFitAct);

    menuBar()->addSeparator();

    helpMenu = menuBar()->addMenu(tr("&Help"));
    helpMenu->addAction(aboutAct);
    helpMenu->addAction(helpAct);
}

void MainWindow::createToolBars()
{
    fileToolBar = addToolBar(tr("File"));
    fileToolBar->addAction(saveAsAct);

    editToolBar = addToolBar(tr("Edit"));
    editToolBar->addAction(addAct);
    editToolBar->addAction(removeAct);
    editToolBar->addAction(clearAct);
    editToolBar->addAction(stitchAct);
    editToolBar->addAction(stitchAllAct);
    editToolBar->addAction(cropAct);
    editToolBar->addAction(autoCropAct);

    viewToolBar = addToolBar(tr("View"));
    viewToolBar->addAction(zoomInAct);
    viewToolBar->addAction(zoomOutAct);
    viewToolBar->addAction(normalSizeAct);
    viewToolBar->addAction(zoomToFitAct);

    helpToolBar = addToolBar(tr("Help"));
    helpToolBar->addAction(aboutAct);
    helpToolBar->addAction(helpAct);

    // Fixed tool bars keep the order in which they were added above.
    for (QToolBar *toolBar : {fileToolBar, editToolBar, viewToolBar, helpToolBar})
        toolBar->setMovable(false);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A stitch is stopped first, when the user says so; the window closes once it has.
    if (stitcher->isRunning()) {
        if (closeAfterStitch
            || QMessageBox::question(this, QString(), tr("A stitch is running. Stop it and close the window?"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        if (stitcher->isRunning()) { // it may have ended while the question was asked
            closeAfterStitch = true;
            cancelStitch();
            event->ignore();
            return;
        }
    }

    // The quality is stored on every close attempt, a cancelled one too.
    writeSettings();
    if (maybeSave())
        event->accept();
    else
        event->ignore();
}

void MainWindow::about()
{
    // Modality is set before show() because a change on a visible dialog takes effect only once it
    // is hidden and shown again. Unlike exec(), show() returns at once.
    aboutDlg->setModal(true);
    aboutDlg->show();
}

void MainWindow::help()
{
    // The address arrives as readable text, in which a space in the installation path can stand
    // unencoded; tolerant parsing accepts that and encodes it.
    QDesktopServices::openUrl(QUrl(ProductLinks::tutorialsPage(), QUrl::TolerantMode));
}
