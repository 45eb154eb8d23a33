#pragma once

#include "engine/imagefile/writefailure.h"
#include "engine/metadata/panoramametadata.h"
#include "engine/metadata/photometadata.h"
#include "engine/imagefile/qualitysetting.h"
#include "engine/job/stitchjob.h"

#include <QImage>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

class QAction;
class QCloseEvent;
class QDockWidget;
class QDragEnterEvent;
class QDropEvent;
class QListWidget;
class QMenu;
class QProgressDialog;
class QResizeEvent;
class QToolBar;

class AboutDlg;
class DraggableScrollArea;
class ImageViewer;
class QualityDlg;
class RectTracker;
class StitcherDlg;
class StitcherThread;

namespace Engine {
class FullSizePanorama;
}

// The program's one top-level window and the owner of everything the user works with.
//
// This header is the table of contents; each member function is defined in the folder of the
// subsystem that owns it (app/ and its subfolders, named below as stitch/, view/, save/):
//   app/         construction, commands, menus, tool bars, close handling, About and Help
//   app/stitch/  the source list slots, drag and drop, the stitching job
//   app/view/    the view and crop commands and the tracker placement
//   app/save/    Save and Save As, the unsaved-changes question, the stored JPEG quality
class MainWindow : public QMainWindow
{
    Q_OBJECT

    friend class StitcherThread;       // runs stitchImages() on the worker thread
    friend class MainWindowTestAccess; // the tests reach the private members through it

public:
    MainWindow();
    ~MainWindow() override;

signals:
    // Declared for progress reports of the stitching job; nothing emits it yet.
    void progress(int val);

private slots:
    bool save();                                  // save/
    bool saveAs();                                // save/
    void zoomIn();                                // view/
    void zoomOut();                               // view/
    void normalSize();                            // view/
    void zoomToFit();                             // view/
    void stitch();                                // stitch/
    void stitchAll();                             // stitch/
    void addImage();                              // stitch/
    void removeImage();                           // stitch/
    void clearList();                             // stitch/
    void crop();                                  // view/
    void autoCrop();                              // view/
    void zoomFactorChanged(float zoomFactor);     // view/
    void about();                                 // app/
    void help();                                  // app/
    void stitchingFinished();                     // stitch/
    void threadProgress(int val);                 // stitch/
    void rectChanged(const QRect &oldCorpus);     // view/

protected:
    void resizeEvent(QResizeEvent *event) override;         // view/
    void closeEvent(QCloseEvent *event) override;           // app/
    void dragEnterEvent(QDragEnterEvent *event) override;   // stitch/
    void dropEvent(QDropEvent *event) override;             // stitch/

private:
    // app/
    void createWidgets();
    void createActions();
    void createMenus();
    void createToolBars();

    // stitch/
    bool addImageFile(const QString &fileName);
    void startStitching(); // the busy dialog up, the view emptied, the worker started
    void stitchImages(); // worker thread
    void stitchEveryPanorama(); // worker thread, for Stitch All
    void finishStitchAll();
    // Names the photos a stitch left out (message) and makes their entries the list's selection.
    void tellLeftOut(const QString &message, const QVector<QPersistentModelIndex> &leftOut);
    void updateActions();
    void freeSourceImages();

    // view/
    void centerView();
    void placeTracker();                    // puts the tracker over cropRect, in viewer coordinates
    void hideTrackerForStitch();            // the view's part of starting a stitch
    // The view's part of a panorama's arrival; takes ownership of the panorama. Its coverage
    // mask (CoverageMask) may be null: nothing is known then, and Auto Crop keeps to the whole
    // picture. Its metadata goes into the files it is saved to.
    void showPanorama(QImage *panorama, const QImage &panoramaCoverage = QImage(),
                      const Engine::PanoramaMetadata &metadata = Engine::PanoramaMetadata());
    // The same for a panorama shown reduced: fullSize composes it at full size, for Save As.
    void showReducedPanorama(QImage *panorama, const QImage &panoramaCoverage, const Engine::PanoramaMetadata &metadata,
                             const std::shared_ptr<Engine::FullSizePanorama> &fullSize);
    void tellReducedView();                 // the status bar's account of a reduced view

    // save/
    bool saveFile(const QString &fileName, int quality);
    // Composes the part of the full-size panorama that the reduced view shows into the file,
    // band by band on a worker thread while the busy dialog is up. False when it fails (failure).
    bool saveFullSize(const QString &fileName, int quality, Engine::WriteFailure &failure);
    void setCurrentFile(const QString &fileName);
    bool maybeSave();
    void readSettings();
    void writeSettings();

    int defaultQuality = Engine::QualitySetting::defaultQuality; // JPEG quality in percent
    AboutDlg *aboutDlg = nullptr;
    QProgressDialog *progressDlg = nullptr;
    QualityDlg *qualityDlg = nullptr;
    StitcherDlg *stitcherDlg = nullptr;
    QListWidget *imageList = nullptr;
    QDockWidget *imagesDock = nullptr;
    RectTracker *tracker = nullptr;
    DraggableScrollArea *scrollArea = nullptr;
    ImageViewer *imageViewer = nullptr;
    QImage *resultImage = nullptr;          // the worker's hand-over slot; read by stitchingFinished()
    QImage resultCoverage;                  // the worker's hand-over of the panorama's coverage mask
    Engine::PanoramaMetadata resultMetadata; // and of its metadata
    QRect cropRect;                         // in panorama pixels, inclusive corners
    QImage coverage;                        // the shown panorama's coverage mask, cropped with it;
                                            // null while no panorama is shown
    Engine::PanoramaMetadata panoramaMetadata; // the shown panorama's colour space, EXIF and place on
                                               // the sphere, cropped with it; what Save As embeds
                                               // (of the full-size panorama, uncropped, in a reduced view)
    // A reduced view: the full-size panorama Save As composes, and the part of it the shown
    // picture stands for, in full-size pixels (cut by Crop). Null while the view shows a
    // panorama at full size.
    std::shared_ptr<Engine::FullSizePanorama> fullSizePanorama;
    QRectF shownInFullSize;
    std::shared_ptr<Engine::FullSizePanorama> resultFullSize; // the worker's hand-over of it
    StitcherThread *thread = nullptr;       // one worker, reused for every stitch

    QMenu *fileMenu = nullptr;
    QMenu *editMenu = nullptr;
    QMenu *viewMenu = nullptr;
    QMenu *helpMenu = nullptr;

    QToolBar *fileToolBar = nullptr;
    QToolBar *editToolBar = nullptr;
    QToolBar *viewToolBar = nullptr;
    QToolBar *helpToolBar = nullptr;

    QAction *saveAsAct = nullptr;
    QAction *exitAct = nullptr;
    QAction *zoomInAct = nullptr;
    QAction *zoomOutAct = nullptr;
    QAction *normalSizeAct = nullptr;
    QAction *zoomToFitAct = nullptr;
    QAction *stitchAct = nullptr;
    QAction *stitchAllAct = nullptr;
    QAction *cropAct = nullptr;
    QAction *autoCropAct = nullptr;
    QAction *addAct = nullptr;
    QAction *removeAct = nullptr;
    QAction *clearAct = nullptr;
    QAction *aboutAct = nullptr;
    QAction *helpAct = nullptr;

    // What a running stitch works on: copies taken on the GUI thread before the worker starts,
    // so the worker never reads a widget and nothing the user does can change them under it.
    QVector<QImage> stitchSources;
    QVector<Engine::PhotoMetadata> stitchMetadata; // one entry per source
    QVector<QPersistentModelIndex> stitchEntries;  // the list entry of each source
    QStringList stitchFiles;                       // the photo file of each source
    QString stitchSurface;
    Engine::StitchOptions stitchOptions; // given to the job, with the budget of the stitch running
    std::optional<Engine::MemoryBudget> stitchBudget; // a test's; otherwise the system's at each stitch
    // Stitch All: the folder the panoramas go to (empty for Stitch), their file suffix and JPEG
    // quality.
    QString stitchFolder;
    QString stitchSuffix;
    int stitchQuality = Engine::QualitySetting::defaultQuality;
    bool stitching = false;
    QString stitchFailure; // the worker's account of a stitch that gave no panorama
    QVector<int> stitchJoined; // the worker's hand-over: the sources in the panoramas made
    // Stitch All's hand-over: the files written, the file of the panorama handed over (empty
    // when it could not be written), and the first write that failed, with its reason.
    QStringList stitchWritten;
    QString stitchShownFile;
    QString stitchWriteFailure;
    QString stitchWriteReason;
};
