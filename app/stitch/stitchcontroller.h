#pragma once

#include "engine/imagefile/qualitysetting.h"
#include "engine/job/memorybudget.h"
#include "engine/job/panorama.h"
#include "engine/job/stitchjob.h"
#include "engine/metadata/photometadata.h"
#include "engine/stitcher/surfaces.h"

#include <QImage>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

class StitcherThread;

// Runs the window's stitches, one at a time, on its worker thread: it owns what a running stitch
// works on (copies the window takes on the GUI thread, so the worker never reads a widget and
// nothing the user does can change them under it) and what it gives, and hands the window a
// Panorama, or why there is none, once the worker has ended.
class StitchController : public QObject
{
    Q_OBJECT

    friend class MainWindowTestAccess; // the tests mark a stitch as running without one

public:
    // What one stitch works on.
    struct Request
    {
        QVector<QImage> sources;                 // share the pixels with the list's pictures
        QVector<Engine::PhotoMetadata> metadata; // one entry per source
        QVector<QPersistentModelIndex> entries;  // the list entry of each source
        QStringList files;                       // the photo file of each source
        const Engine::Surface *surface = &Engine::Surfaces::defaultSurface(); // of the surface table
        // Stitch All: the folder the panoramas go to (empty for Stitch), the file suffix of those
        // whose photos' format the program does not write, and their JPEG quality.
        QString folder;
        QString suffix;
        int quality = Engine::QualitySetting::defaultQuality;
    };

    // What it gave.
    struct Outcome
    {
        Engine::Panorama panorama; // to be shown; null when the stitch gave none
        QString firstPhoto;        // the file of its first photo in list order
        QString failure;           // why there is none
        // The photos left out of the panoramas made (their list entries, entries removed
        // meanwhile invalid) and what the user is told of them; empty when all joined.
        QVector<QPersistentModelIndex> leftOut;
        QString leftOutMessage;
        // Stitch All: its folder, the files written, the file of the panorama shown (empty
        // when it could not be written), and the first write that failed, with its reason.
        QString folder;
        QStringList written;
        QString shownFile;
        QString writeFailure;
        QString writeReason;
    };

    explicit StitchController(QObject *parent = nullptr);
    // Waits for a running worker (the window refuses to close while one runs).
    ~StitchController() override;

    // The budget of every stitch: a test's; unset, what the system has as each stitch starts,
    // beside what the process already holds (the photos of the list and the panorama shown).
    std::optional<Engine::MemoryBudget> &budget() { return stitchBudget; }

    // From start() until finished() has been handled.
    bool isRunning() const { return running; }

    // Starts the worker on request; does nothing while a stitch runs.
    void start(Request request);

    StitcherThread *thread() const { return worker.get(); }

signals:
    // Declared for progress reports of the stitching job; nothing emits it yet.
    void progress(int val);
    // On the GUI thread, once the worker has ended; isRunning() until its receivers return.
    void finished(const StitchController::Outcome &outcome);

private:
    void run();                 // worker thread
    void stitchOne();           // worker thread, for Stitch
    void stitchEveryPanorama(); // worker thread, for Stitch All
    void writeEveryPanorama(const Engine::StitchAllResult &all, const Engine::StitchAllResult::Group *shown);
    void workerFinished();
    void findLeftOut();         // from the copies, before they go

    std::optional<Engine::MemoryBudget> stitchBudget;
    bool running = false;
    Request request;            // the running stitch's
    Engine::StitchOptions runOptions;
    QVector<int> joined;        // the sources in the panoramas made
    Outcome outcome;
    std::unique_ptr<StitcherThread> worker; // one, reused for every stitch
};
