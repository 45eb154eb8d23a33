#pragma once

#include "engine/imagefile/qualitysetting.h"
#include "engine/imagefile/writefailure.h"
#include "engine/job/panorama.h"
#include "app/stitch/stitchcontroller.h"
#include "app/view/shownview.h"

#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QRect>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVector>

class QAction;
class QCloseEvent;
class QDockWidget;
class QDragEnterEvent;
class QDropEvent;
class QListWidget;
class QMenu;
class QProgressDialog;
class QResizeEvent;
class QShortcut;
class QToolBar;

class AboutDlg;
class DraggableScrollArea;
class ImageViewer;
class QualityDlg;
class RectTracker;
class StitcherDlg;
class StitchStatus;
class SurfaceChoice;
class ViewStatus;

// The program's one top-level window and the owner of everything the user works with.
//
// This header is the table of contents; each member function is defined in the folder of the
// subsystem that owns it (app/ and its subfolders, named below as stitch/, view/, save/):
//   app/         construction, commands, menus, tool bars, close handling, About and Help
//   app/stitch/  the source list slots, drag and drop, the Stitch commands and the panorama's
//                arrival (StitchController runs the job)
//   app/view/    the view and crop commands and the tracker placement
//   app/save/    Save and Save As, the unsaved-changes question, the stored JPEG quality
class MainWindow : public QMainWindow
{
    Q_OBJECT

    friend class MainWindowTestAccess; // the tests reach the private members through it

public:
    MainWindow();
    ~MainWindow() override;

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
    void stitchingFinished(const StitchController::Outcome &outcome); // stitch/
    void threadProgress(int val);                 // stitch/
    void stageChanged(const QString &stage);      // stitch/
    void previewArrived(const Engine::Panorama &preview); // stitch/
    void cancelStitch();                          // stitch/
    void switchSurface(const QString &surface);   // stitch/
    void rectChanged(const QRect &oldCorpus);     // view/

protected:
    void resizeEvent(QResizeEvent *event) override;         // view/
    void closeEvent(QCloseEvent *event) override;           // app/
    void dragEnterEvent(QDragEnterEvent *event) override;   // stitch/
    void dropEvent(QDropEvent *event) override;             // stitch/

private:
    // app/
    void createWidgets();
    void createView();
    void createActions();
    void createViewActions(); // the zoom commands, About and Help
    void createMenus();
    void createToolBars();

    // stitch/
    void createSourceList();
    // The busy dialog's Cancel, the status bar's account of a stitch, the Surface choice beside
    // the view's size and zoom, and Escape.
    void createStitchControls();
    bool addImageFile(const QString &fileName);
    // Adds the photos of a drop (files, and the photos of folders) and names in one warning
    // each it could not add.
    void addDroppedPhotos(const QList<QUrl> &urls);
    // Stitch by the checked entries, the empty view's hint by the entry count.
    void sourceListChanged();
    // The busy dialog up, the list's copies taken, the controller started; the panorama shown
    // stays until a new one arrives. A surface switch (request.registration set) goes on in the
    // status bar, the window free meanwhile.
    void startStitching(StitchController::Request request);
    // The commands that start or save, held back while a stitch runs (the busy dialog or, after
    // the preview, the status bar stands for it).
    void setStitchRunning(bool running);
    // The Surface choice: available where the list's photos are those of the panorama shown.
    void updateSurfaceChoice();
    // The registration kept of the photos the list would stitch now; null where they differ.
    std::shared_ptr<const Engine::KeptRegistration> keptRegistration() const;
    void finishStitchAll(const StitchController::Outcome &outcome);
    // Names the photos a stitch left out (message) and makes their entries the list's selection.
    void tellLeftOut(const QString &message, const QVector<QPersistentModelIndex> &leftOut);
    void updateActions();
    void freeSourceImages();

    // view/
    void centerView();
    void placeTracker();           // puts the tracker over the crop rectangle, in viewer coordinates
    void hideTrackerForStitch();   // the view's part of starting a stitch
    void restoreViewAfterStitch(); // and of one that gave no panorama: the panorama shown is back
    // The view's part of a panorama's arrival: it becomes the one shown, its crop rectangle the
    // whole picture, zoomed to fit; a reduced view says so in the status bar.
    void showPanorama(const Engine::Panorama &arrived);
    // The preview of the panorama being composed, shown as a panorama is (crop, zoom) until it comes.
    void showPreview(const Engine::Panorama &preview);
    ShownView shownView() const;
    // Back to what was shown, as it was shown.
    void restoreShownView(const ShownView &shown);
    void tellReducedView();        // the status bar's account of a reduced view

    // save/
    bool saveFile(const QString &fileName, int quality);
    // Composes the part of the full-size panorama that the reduced view stands for into the file,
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
    ViewStatus *viewStatus = nullptr;
    // The panorama shown, with its crop rectangle, coverage and metadata: what Save As writes.
    // Null while none is; the viewer shows its pixels.
    Engine::Panorama panorama;
    // The first photo of the panorama shown until the panorama is written: Save As proposes a
    // file beside it, named after it.
    QString panoramaFirstPhoto;
    StitchController *stitcher = nullptr;
    // The stitch going on after its preview, or a switch of surface: in the status bar.
    StitchStatus *stitchStatus = nullptr;
    SurfaceChoice *surfaceChoice = nullptr;
    QShortcut *cancelShortcut = nullptr; // Escape, while a stitch runs
    ShownView shownBeforeStitch;         // what a stitch that gives nothing brings back
    bool stitchUnderWay = false;         // from a stitch's start to the end of its arrival
    bool closeAfterStitch = false;       // the window closes once the stitch has stopped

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
};
