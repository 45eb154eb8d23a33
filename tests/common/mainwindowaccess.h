#pragma once

#include "app/aboutdlg.h"
#include "app/mainwindow.h"
#include "app/save/qualitydlg.h"
#include "app/stitch/stitchcontroller.h"
#include "app/stitch/stitcherdlg.h"
#include "app/stitch/stitcherthread.h"
#include "app/stitch/stitchstatus.h"
#include "app/stitch/surfacechoice.h"
#include "app/view/draggablescrollarea.h"
#include "app/view/imageviewer.h"
#include "app/view/recttracker.h"

#include <QAction>

#include <functional>

// Reaches the main window's private members for the tests (a friend of MainWindow and of its
// StitchController).
class MainWindowTestAccess
{
public:
    // The window must not be null and must outlive this object, because each accessor dereferences
    // the pointer unchecked.
    explicit MainWindowTestAccess(MainWindow *window) : w(window) {}

    int &defaultQuality() { return w->defaultQuality; }
    AboutDlg *aboutDlg() { return w->aboutDlg; }
    QProgressDialog *progressDlg() { return w->progressDlg; }
    QualityDlg *qualityDlg() { return w->qualityDlg; }
    StitcherDlg *stitcherDlg() { return w->stitcherDlg; }
    QListWidget *imageList() { return w->imageList; }
    QDockWidget *imagesDock() { return w->imagesDock; }
    RectTracker *tracker() { return w->tracker; }
    DraggableScrollArea *scrollArea() { return w->scrollArea; }
    ImageViewer *imageViewer() { return w->imageViewer; }
    // The panorama shown and its parts.
    const Engine::Panorama &panorama() { return w->panorama; }
    QRect cropRect() { return w->panorama.cropRect(); }
    void setCropRect(const QRect &rect) { w->panorama.setCropRect(rect); } // as a drag leaves it
    const QImage &coverage() { return w->panorama.coverage(); }
    StitchController *stitcher() { return w->stitcher; }
    std::optional<Engine::MemoryBudget> &stitchBudget() { return w->stitcher->budget(); }
    StitcherThread *thread() { return w->stitcher->thread(); }
    QString &panoramaFirstPhoto() { return w->panoramaFirstPhoto; }
    StitchStatus *stitchStatus() { return w->stitchStatus; }
    SurfaceChoice *surfaceChoice() { return w->surfaceChoice; }
    // Called with each report of the running job on its thread (holding the job there holds it).
    std::function<void(const Engine::JobProgress::Report &)> &reportHook() { return w->stitcher->reportHook; }
    qint64 &previewPixels() { return w->stitcher->previewPixels(); }

    QMenu *fileMenu() { return w->fileMenu; }
    QMenu *editMenu() { return w->editMenu; }
    QMenu *viewMenu() { return w->viewMenu; }
    QMenu *helpMenu() { return w->helpMenu; }
    QToolBar *fileToolBar() { return w->fileToolBar; }
    QToolBar *editToolBar() { return w->editToolBar; }
    QToolBar *viewToolBar() { return w->viewToolBar; }
    QToolBar *helpToolBar() { return w->helpToolBar; }

    QAction *saveAsAct() { return w->saveAsAct; }
    QAction *exitAct() { return w->exitAct; }
    QAction *zoomInAct() { return w->zoomInAct; }
    QAction *zoomOutAct() { return w->zoomOutAct; }
    QAction *normalSizeAct() { return w->normalSizeAct; }
    QAction *zoomToFitAct() { return w->zoomToFitAct; }
    QAction *stitchAct() { return w->stitchAct; }
    QAction *stitchAllAct() { return w->stitchAllAct; }
    QAction *cropAct() { return w->cropAct; }
    QAction *autoCropAct() { return w->autoCropAct; }
    QAction *addAct() { return w->addAct; }
    QAction *removeAct() { return w->removeAct; }
    QAction *clearAct() { return w->clearAct; }
    QAction *aboutAct() { return w->aboutAct; }
    QAction *helpAct() { return w->helpAct; }

    bool addImageFile(const QString &fileName) { return w->addImageFile(fileName); }
    void clearList() { w->clearList(); }
    void stitch() { w->stitch(); }
    void stitchAll() { w->stitchAll(); }
    bool save() { return w->save(); }
    bool saveAs() { return w->saveAs(); }
    bool saveFile(const QString &fileName, int quality) { return w->saveFile(fileName, quality); }
    bool maybeSave() { return w->maybeSave(); }
    void readSettings() { w->readSettings(); }
    void writeSettings() { w->writeSettings(); }
    // A panorama at full size arriving as a stitch delivers it.
    void showPanorama(const QImage &pixels, const QImage &coverage = QImage(),
                      const Engine::PanoramaMetadata &metadata = Engine::PanoramaMetadata())
    {
        w->showPanorama(Engine::Panorama(pixels, coverage, metadata));
    }
    // The window as it starts, with no panorama.
    void clearPanorama()
    {
        w->panorama = Engine::Panorama();
        w->imageViewer->setImage(QImage());
    }
    void updateActions() { w->updateActions(); }
    void hideTrackerForStitch() { w->hideTrackerForStitch(); }
    void centerView() { w->centerView(); }
    void placeTracker() { w->placeTracker(); }
    bool isStitching() const { return w->stitcher->isRunning(); }
    void setStitching(bool on) { w->stitcher->running = on; }

private:
    // Not owned, and not cleared when the window is destroyed.
    MainWindow *w;
};
