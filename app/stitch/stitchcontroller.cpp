#include "app/stitch/stitchcontroller.h"

#include "engine/imagefile/imagefile.h"
#include "engine/job/keptregistration.h"
#include "engine/job/panoramafile.h"
#include "app/save/savefilters.h"
#include "app/stitch/panoramanames.h"
#include "app/stitch/stitcherthread.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

using namespace Engine;

namespace {

// The photos' pixels, one key each, in order: the same keys mean the same pictures.
QVector<qint64> keysOf(const QVector<QImage> &sources)
{
    QVector<qint64> keys;
    for (const QImage &source : sources)
        keys << source.cacheKey();
    return keys;
}

} // namespace

StitchController::StitchController(QObject *parent)
    : QObject(parent)
    , worker(std::make_unique<StitcherThread>([this] { run(); }))
{
    connect(worker.get(), &QThread::finished, this, &StitchController::workerFinished);
}

StitchController::~StitchController()
{
    worker->wait();
}

void StitchController::start(Request stitch)
{
    if (running)
        return;
    request = std::move(stitch);
    runOptions = StitchOptions();
    runOptions.budget = stitchBudget ? *stitchBudget : MemoryBudget::besideHeld();
    progressChannel = std::make_unique<JobProgress>([this](const JobProgress::Report &report) { tell(report); });
    // A stitch ends with its panorama composed; Stitch All writes its panoramas after.
    progressChannel->setLastStage(request.folder.isEmpty() ? JobStage::Composing : JobStage::Writing);
    runOptions.progress = progressChannel.get();
    toldPercent = -1;
    toldStage.clear();
    if (request.folder.isEmpty()) {
        runOptions.previewPixels = previewLimit;
        runOptions.preview = [this](const Panorama &preview) {
            QMetaObject::invokeMethod(
                this,
                [this, preview] {
                    if (running && !isCancelling())
                        emit previewReady(preview);
                },
                Qt::QueuedConnection);
        };
    }
    joined.clear();
    outcome = Outcome();
    outcome.folder = request.folder;
    outcome.surface = QString::fromLatin1(request.surface->key);
    made = Kept();
    running = true;
    worker->start(QThread::InheritPriority);
}

void StitchController::cancel()
{
    if (running && progressChannel)
        progressChannel->cancel();
}

std::shared_ptr<const KeptRegistration> StitchController::registrationFor(const QVector<QImage> &sources) const
{
    return kept.registration && kept.sources == keysOf(sources) ? kept.registration : nullptr;
}

void StitchController::tell(const JobProgress::Report &report)
{
    // The job's threads tell one at a time (JobProgress); the window hears of changes only.
    const int percent = int(report.share * 100);
    const QString stage = JobProgress::describe(report);
    if (percent != toldPercent || stage != toldStage) {
        toldPercent = percent;
        toldStage = stage;
        QMetaObject::invokeMethod(
            this,
            [this, percent, stage] {
                if (!running)
                    return;
                emit progress(percent);
                emit stageChanged(stage);
            },
            Qt::QueuedConnection);
    }
    // After the window was told: a job held here shows the report it is held at.
    if (reportHook)
        reportHook(report);
}

void StitchController::run()
{
    if (request.folder.isEmpty())
        stitchOne();
    else
        stitchEveryPanorama();
}

void StitchController::stitchOne()
{
    const JobPhotos photos = JobPhotos::fromImages(request.sources);
    const StitchResult result =
        request.registration
            ? runRecomposeJob(photos, request.metadata, request.registration, *request.surface, runOptions)
            : runStitchJob(photos, request.metadata, *request.surface, runOptions);
    if (result.succeeded()) {
        outcome.panorama = Panorama::fromResult(result);
        joined = result.joined;
        const auto first = std::min_element(joined.begin(), joined.end());
        outcome.firstPhoto = request.files.value(first != joined.end() ? *first : 0);
        made = Kept{result.registration, keysOf(request.sources), QString::fromLatin1(request.surface->key)};
    } else {
        outcome.cancelled = result.outcome == StitchResult::Outcome::Cancelled;
        outcome.failure = failureMessage(result);
    }
}

void StitchController::stitchEveryPanorama()
{
    const StitchAllResult all = runStitchAllJob(JobPhotos::fromImages(request.sources), request.metadata, *request.surface,
                                                runOptions);
    if (all.failure.outcome == StitchResult::Outcome::Cancelled) {
        outcome.cancelled = true;
        return;
    }
    // The view shows the panorama of the most photos, the first of equals.
    const StitchAllResult::Group *shown = nullptr;
    for (const StitchAllResult::Group &group : all.groups) {
        if (group.result.succeeded() && (!shown || group.photos.size() > shown->photos.size()))
            shown = &group;
    }
    writeEveryPanorama(all, shown);
    // Stopped while writing: the panoramas written stay, nothing is shown.
    if (progressChannel->isCancelled()) {
        outcome.cancelled = true;
        return;
    }

    if (shown) {
        outcome.panorama = Panorama::fromResult(shown->result);
        outcome.firstPhoto = request.files.value(shown->photos.first());
    } else {
        // No panorama: why the first group gave none, or why no photos joined.
        const auto failed = std::find_if(all.groups.begin(), all.groups.end(), [](const StitchAllResult::Group &group) {
            return !group.result.succeeded();
        });
        outcome.failure = failureMessage(failed != all.groups.end() ? failed->result : all.failure);
    }
}

void StitchController::writeEveryPanorama(const StitchAllResult &all, const StitchAllResult::Group *shown)
{
    // Written on this thread too, so that the busy dialog stands for the whole run.
    for (const StitchAllResult::Group &group : all.groups) {
        if (!group.result.succeeded())
            continue;
        if (progressChannel->isCancelled())
            break;
        joined += group.photos;
        // In the photos' format where the program writes it.
        const QString photo = request.files.value(group.photos.first());
        const QString file = PanoramaNames::freeName(request.folder, photo, SaveFilters::panoramaSuffix(photo, request.suffix));
        WriteFailure failure;
        if (PanoramaFile::write(Panorama::fromResult(group.result), file, request.quality, failure,
                                progressChannel.get())) {
            outcome.written << file;
            if (&group == shown)
                outcome.shownFile = file;
        } else if (outcome.writeFailure.isEmpty() && !progressChannel->isCancelled()) {
            outcome.writeFailure = ImageFile::cannotWriteMessage(file);
            outcome.writeReason = failure.reason();
        }
    }
    std::sort(joined.begin(), joined.end());
}

void StitchController::workerFinished()
{
    findLeftOut();
    // The registration of the panorama shown from now on: a stitch that gave none leaves the one
    // before; Stitch All keeps none.
    if (made.registration || (!request.folder.isEmpty() && !outcome.panorama.isNull()))
        kept = made;
    made = Kept();
    // The copies go; the list still holds its own pictures.
    request = Request();
    runOptions = StitchOptions();
    progressChannel.reset();
    joined.clear();
    const Outcome result = std::move(outcome);
    outcome = Outcome();
    emit finished(result);
    running = false;
}

void StitchController::findLeftOut()
{
    if (outcome.panorama.isNull())
        return;
    QStringList names;
    for (int source = 0; source < request.files.size(); ++source) {
        if (!joined.contains(source)) {
            names << QFileInfo(request.files.at(source)).fileName();
            outcome.leftOut << request.entries.at(source);
        }
    }
    if (!outcome.leftOut.isEmpty())
        outcome.leftOutMessage = leftOutMessage(joined.size(), request.files.size(), names);
}
