#pragma once

#include "engine/imagefile/qualitysetting.h"
#include "engine/job/jobprogress.h"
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

#include <functional>
#include <memory>
#include <optional>

namespace Engine {
struct KeptRegistration;
}

class StitcherThread;

// Runs the window's stitches, one at a time, on its worker thread: it owns what a running stitch
// works on (copies the window takes on the GUI thread, so the worker never reads a widget and
// nothing the user does can change them under it) and what it gives, and hands the window a
// Panorama, or why there is none, once the worker has ended. On the way it tells the job's stage
// and share done, hands over a preview of the panorama, and stops the job when asked.
//
// It keeps the registration of the last panorama it made, with the photos it was made of, so
// that the same photos are composed onto another surface without being registered again
// (Request::registration); a list whose photos differ from those has none.
//
// Stitch All writes its panoramas on the worker too; it keeps no registration.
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
        // Set: the sources, the same photos as the registration's, composed onto surface
        // without registering them again (Engine::runRecomposeJob).
        std::shared_ptr<const Engine::KeptRegistration> registration;
    };

    // What it gave.
    struct Outcome
    {
        Engine::Panorama panorama; // to be shown; null when the stitch gave none
        QString firstPhoto;        // the file of its first photo in list order
        QString failure;           // why there is none
        bool cancelled = false;    // none because the stitch was stopped when asked (nothing to tell)
        QString surface;           // the surface it is composed onto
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
    // Whether cancel() was called for the running stitch.
    bool isCancelling() const { return running && progressChannel && progressChannel->isCancelled(); }

    // Starts the worker on request; does nothing while a stitch runs.
    void start(Request request);
    // Asks the running stitch to stop; it ends (finished(), Outcome::cancelled) within about a
    // second, having let go of its memory and files.
    void cancel();

    // The registration of the last panorama made, for sources that are the very photos it was
    // made of in the same order (sharing their pixels); null for any others.
    std::shared_ptr<const Engine::KeptRegistration> registrationFor(const QVector<QImage> &sources) const;
    // The surface of that panorama; empty when none is kept.
    QString keptSurface() const { return kept.registration ? kept.surface : QString(); }
    // Lets go of the registration kept: the list's photos changed.
    void dropRegistration() { kept = Kept(); }

    // The largest preview a stitch composes first (Engine::StitchOptions::previewPixels).
    qint64 &previewPixels() { return previewLimit; }

    StitcherThread *thread() const { return worker.get(); }

signals:
    // The running stitch's share done, in percent, and its stage in words (each time it changes).
    void progress(int val);
    void stageChanged(const QString &stage);
    // The panorama at a screen's size, once the cameras are known; the panorama itself follows.
    void previewReady(const Engine::Panorama &preview);
    // On the GUI thread, once the worker has ended; isRunning() until its receivers return.
    void finished(const StitchController::Outcome &outcome);

private:
    void run();                 // worker thread
    void stitchOne();           // worker thread, for Stitch
    void stitchEveryPanorama(); // worker thread, for Stitch All
    void writeEveryPanorama(const Engine::StitchAllResult &all, const Engine::StitchAllResult::Group *shown);
    void workerFinished();
    void findLeftOut();         // from the copies, before they go
    // The job's report, on the thread it came from: told to the window where it changed.
    void tell(const Engine::JobProgress::Report &report);

    // The registration of the last panorama, and what it was made of.
    struct Kept
    {
        std::shared_ptr<const Engine::KeptRegistration> registration;
        QVector<qint64> sources; // the photos' pixels (QImage::cacheKey()), in order
        QString surface;
    };

    std::optional<Engine::MemoryBudget> stitchBudget;
    qint64 previewLimit = Engine::StitchOptions::screenPixels;
    // Given each report of the job on its thread, before the window hears of it: the tests hold
    // the job at a stage with it.
    std::function<void(const Engine::JobProgress::Report &)> reportHook;
    std::unique_ptr<Engine::JobProgress> progressChannel; // the running stitch's
    int toldPercent = -1;       // what the window was last told (the job's threads)
    QString toldStage;
    Kept kept;
    Kept made;                  // what the running stitch keeps, once it made a panorama
    bool running = false;
    Request request;            // the running stitch's
    Engine::StitchOptions runOptions;
    QVector<int> joined;        // the sources in the panoramas made
    Outcome outcome;
    std::unique_ptr<StitcherThread> worker; // one, reused for every stitch
};
