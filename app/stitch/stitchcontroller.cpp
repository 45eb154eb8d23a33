#include "app/stitch/stitchcontroller.h"

#include "engine/imagefile/imagefile.h"
#include "engine/job/panoramafile.h"
#include "app/save/savefilters.h"
#include "app/stitch/panoramanames.h"
#include "app/stitch/stitcherthread.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

using namespace Engine;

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
    joined.clear();
    outcome = Outcome();
    outcome.folder = request.folder;
    running = true;
    worker->start(QThread::InheritPriority);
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
    const StitchResult result = runStitchJob(JobPhotos::fromImages(request.sources), request.metadata, *request.surface,
                                             runOptions);
    if (result.succeeded()) {
        outcome.panorama = Panorama::fromResult(result);
        joined = result.joined;
        const auto first = std::min_element(joined.begin(), joined.end());
        outcome.firstPhoto = request.files.value(first != joined.end() ? *first : 0);
    } else {
        outcome.failure = failureMessage(result);
    }
}

void StitchController::stitchEveryPanorama()
{
    const StitchAllResult all = runStitchAllJob(JobPhotos::fromImages(request.sources), request.metadata, *request.surface,
                                                runOptions);
    // The view shows the panorama of the most photos, the first of equals.
    const StitchAllResult::Group *shown = nullptr;
    for (const StitchAllResult::Group &group : all.groups) {
        if (group.result.succeeded() && (!shown || group.photos.size() > shown->photos.size()))
            shown = &group;
    }
    writeEveryPanorama(all, shown);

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
        joined += group.photos;
        // In the photos' format where the program writes it.
        const QString photo = request.files.value(group.photos.first());
        const QString file = PanoramaNames::freeName(request.folder, photo, SaveFilters::panoramaSuffix(photo, request.suffix));
        WriteFailure failure;
        if (PanoramaFile::write(Panorama::fromResult(group.result), file, request.quality, failure)) {
            outcome.written << file;
            if (&group == shown)
                outcome.shownFile = file;
        } else if (outcome.writeFailure.isEmpty()) {
            outcome.writeFailure = ImageFile::cannotWriteMessage(file);
            outcome.writeReason = failure.reason();
        }
    }
    std::sort(joined.begin(), joined.end());
}

void StitchController::workerFinished()
{
    findLeftOut();
    // The copies go; the list still holds its own pictures.
    request = Request();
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
