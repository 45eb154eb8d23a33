#include "app/mainwindow.h"

#include "app/aboutdlg.h"
#include "app/productlinks.h"
#include "save/qualitydlg.h"
#include "stitch/sourceentry.h"
#include "stitch/stitcherdlg.h"
#include "stitch/stitcherthread.h"
#include "view/draggablescrollarea.h"
#include "view/imageviewer.h"
#include "view/recttracker.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDockWidget>
#include <QIcon>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

MainWindow::MainWindow()
    : QMainWindow(nullptr)
{
    createWidgets();

    const QStringList pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty())
        setWindowFilePath(pictures.first());
}

MainWindow::~MainWindow()
{
    freeSourceImages();
    // Closing is refused while a stitch runs, so this wait returns at once; the worker holds a
    // pointer back to this window and must not outlive it.
    thread->wait();
    delete thread;
}

void MainWindow::createWidgets()
{
    resultImage = nullptr;

    thread = new StitcherThread(this);
    connect(thread, &QThread::finished, this, &MainWindow::stitchingFinished);
    connect(this, &MainWindow::progress, this, &MainWindow::threadProgress);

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

    imageList = new QListWidget(this);
    imageList->setIconSize(sourceThumbnailSize);
    imageList->setSelectionMode(QAbstractItemView::SingleSelection);
    imageList->setFlow(QListView::TopToBottom);

    setMinimumSize(800, 600);
    setCentralWidget(scrollArea);

    imagesDock = new QDockWidget(tr("Images"), this);
    imagesDock->setMinimumWidth(300);
    imagesDock->setMaximumWidth(300);
    imagesDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    imagesDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    addDockWidget(Qt::LeftDockWidgetArea, imagesDock);
    imagesDock->setTitleBarWidget(new QWidget(this));
    imagesDock->setWidget(imageList);

    setAcceptDrops(true);

    createActions();
    createMenus();
    createToolBars();

    statusBar()->showMessage(tr("Ready"));

    readSettings();
}

namespace {

// An icon whose disabled look is a picture of its own instead of the toolkit's derived one.
QIcon commandIcon(const QString &normal, const QString &disabled = QString())
{
    QIcon icon(normal);
    if (!disabled.isEmpty())
        icon.addFile(disabled, QSize(), QIcon::Disabled, QIcon::Off);
    return icon;
}

} // namespace

void MainWindow::createActions()
{
    addAct = new QAction(commandIcon(QStringLiteral(":/img/add.png")), tr("Add Images"), this);
    addAct->setStatusTip(tr("Add images"));
    connect(addAct, &QAction::triggered, this, &MainWindow::addImage);

    removeAct = new QAction(commandIcon(QStringLiteral(":/img/remove.png")), tr("Remove Selected Image"), this);
    removeAct->setStatusTip(tr("Remove selected file from the list"));
    connect(removeAct, &QAction::triggered, this, &MainWindow::removeImage);

    clearAct = new QAction(commandIcon(QStringLiteral(":/img/clear.png"), QStringLiteral(":/img/clear-disabled.png")),
                           tr("Clear List"), this);
    clearAct->setStatusTip(tr("Remove all files from the list"));
    connect(clearAct, &QAction::triggered, this, &MainWindow::clearList);

    saveAsAct = new QAction(commandIcon(QStringLiteral(":/img/save.png"), QStringLiteral(":/img/save-disabled.png")),
                            tr("Save &As..."), this);
    saveAsAct->setShortcuts(QKeySequence::SaveAs);
    saveAsAct->setStatusTip(tr("Save the image under a new name"));
    saveAsAct->setEnabled(false);
    connect(saveAsAct, &QAction::triggered, this, &MainWindow::saveAs);

    exitAct = new QAction(tr("E&xit"), this);
    exitAct->setShortcuts(QKeySequence::Quit);
    exitAct->setStatusTip(tr("Exit the application"));
    connect(exitAct, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    stitchAct = new QAction(commandIcon(QStringLiteral(":/img/run.png"), QStringLiteral(":/img/run-disabled.png")),
                            tr("&Stitch"), this);
    stitchAct->setStatusTip(tr("Stitch"));
    stitchAct->setEnabled(false);
    connect(stitchAct, &QAction::triggered, this, &MainWindow::stitch);

    cropAct = new QAction(commandIcon(QStringLiteral(":/img/crop.png"), QStringLiteral(":/img/crop-disabled.png")),
                          tr("Crop"), this);
    cropAct->setStatusTip(tr("Crop"));
    cropAct->setEnabled(false);
    connect(cropAct, &QAction::triggered, this, &MainWindow::crop);

    autoCropAct = new QAction(commandIcon(QStringLiteral(":/img/auto-crop.png"), QStringLiteral(":/img/auto-crop-disabled.png")),
                              tr("Auto Crop"), this);
    autoCropAct->setStatusTip(tr("Fit the crop rectangle inside the picture"));
    autoCropAct->setEnabled(false);
    connect(autoCropAct, &QAction::triggered, this, &MainWindow::autoCrop);

    zoomInAct = new QAction(commandIcon(QStringLiteral(":/img/zoom-in.png"), QStringLiteral(":/img/zoom-in-disabled.png")),
                            tr("&Zoom In"), this);
    zoomInAct->setShortcuts(QKeySequence::ZoomIn);
    zoomInAct->setStatusTip(tr("Zoom In"));
    zoomInAct->setEnabled(false);
    connect(zoomInAct, &QAction::triggered, this, &MainWindow::zoomIn);

    normalSizeAct = new QAction(commandIcon(QStringLiteral(":/img/normal-view.png"),
                                            QStringLiteral(":/img/normal-view-disabled.png")),
                                tr("&Normal View"), this);
    normalSizeAct->setStatusTip(tr("Normal View"));
    normalSizeAct->setEnabled(false);
    connect(normalSizeAct, &QAction::triggered, this, &MainWindow::normalSize);

    zoomOutAct = new QAction(commandIcon(QStringLiteral(":/img/zoom-out.png"), QStringLiteral(":/img/zoom-out-disabled.png")),
                             tr("&Zoom Out"), this);
    zoomOutAct->setShortcuts(QKeySequence::ZoomOut);
    zoomOutAct->setStatusTip(tr("Zoom Out"));
    zoomOutAct->setEnabled(false);
    connect(zoomOutAct, &QAction::triggered, this, &MainWindow::zoomOut);

    zoomToFitAct = new QAction(commandIcon(QStringLiteral(":/img/zoom-to-fit.png"),
                                           QStringLiteral(":/img/zoom-to-fit-disabled.png")),
                               tr("&Zoom to Fit"), this);
    zoomToFitAct->setStatusTip(tr("Zoom to Fit"));
    zoomToFitAct->setEnabled(false);
    connect(zoomToFitAct, &QAction::triggered, this, &MainWindow::zoomToFit);

    aboutAct = new QAction(commandIcon(QStringLiteral(":/img/information.png")), tr("&About"), this);
    aboutAct->setStatusTip(tr("Show the application's About box"));
    connect(aboutAct, &QAction::triggered, this, &MainWindow::about);

    helpAct = new QAction(commandIcon(QStringLiteral(":/img/help.png")), tr("&Help"), this);
    helpAct->setShortcuts(QKeySequence::HelpContents);
    helpAct->setStatusTip(tr("Show the application's Help"));
    connect(helpAct, &QAction::triggered, this, &MainWindow::help);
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

    for (QToolBar *toolBar : {fileToolBar, editToolBar, viewToolBar, helpToolBar})
        toolBar->setMovable(false);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The worker still reads the window's state: a close waits until the stitch has ended.
    if (stitching) {
        event->ignore();
        return;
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
    aboutDlg->setModal(true);
    aboutDlg->show();
}

void MainWindow::help()
{
    QDesktopServices::openUrl(QUrl(ProductLinks::tutorialsPage(), QUrl::TolerantMode));
}
