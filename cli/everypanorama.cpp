#include "cli/everypanorama.h"

#include "cli/console.h"
#include "cli/outputcheck.h"
#include "cli/panoramaoutput.h"
#include "cli/photojob.h"
#include "cli/request.h"
#include "cli/stitchcommand.h"
#include "engine/input/filename.h"

#include <utility>

using namespace Engine;

namespace StitchCommand {

namespace {

// Runs the app's job for every panorama on the sources, which it lets go when it returns, and
// tells how the colours met and why a group gave no panorama.
StitchAllResult stitchEveryGroup(JobPhotos sources, const QVector<PhotoMetadata> &metadata, const Request &request,
                                 const MemoryBudget &budget, Console &console,
                                 const std::function<void(cv::Stitcher &)> &adjustStitcher)
{
    const int photoCount = sources.count();
    console.report("Stitching every panorama of ", photoCount, photoCount == 1 ? " photo" : " photos", " onto the ",
                   request.surface->key, " surface...\n");
    const StitchAllResult all = runStitchAllJob(std::move(sources), metadata, *request.surface,
                                                PhotoJob::options(budget, console, adjustStitcher));
    for (const StitchAllResult::Group &group : all.groups) {
        if (group.result.succeeded()) {
            PhotoJob::tellConverted(group.result, request.photos, metadata, console);
            break;
        }
    }
    for (const StitchAllResult::Group &group : all.groups) {
        if (!group.result.succeeded())
            console.error(PhotoJob::photosAt(group.photos, request.photos).join(QStringLiteral(", ")), ": ",
                          failureCause(group.result), PhotoJob::libraryDetail(group.result));
    }
    if (all.groups.isEmpty() && all.failure.outcome != StitchResult::Outcome::Cancelled)
        console.error(failureMessage(all.failure), PhotoJob::libraryDetail(all.failure));
    return all;
}

} // namespace

int writeEveryPanorama(const Request &request, Console &console,
                       const std::function<void(cv::Stitcher &)> &adjustStitcher)
{
    if (const std::optional<int> ended = OutputCheck::checkPattern(request, console))
        return *ended;

    int ended = Written;
    std::optional<PhotoJob::Loaded> loaded = PhotoJob::load(request.photos, request.memoryLimit, console, ended);
    if (!loaded)
        return ended;

    const StitchAllResult all = stitchEveryGroup(std::move(loaded->sources), loaded->metadata, request,
                                                 loaded->budget, console, adjustStitcher);
    if (console.stopped())
        return Stopped;
    int number = 0;
    int written = 0;
    bool writeFailed = false;
    for (const StitchAllResult::Group &group : all.groups) {
        if (!group.result.succeeded())
            continue;
        const QString output = OutputCheck::numberedOutput(request.output, number + 1);
        const int status = writePanorama(group.result, request, output, console);
        if (status == Stopped)
            return Stopped;
        // A panorama with nothing to crop to takes no number.
        if (status == CannotStitch)
            continue;
        ++number;
        if (status != Written) {
            writeFailed = true;
            continue;
        }
        ++written;
        console.out() << FileName::display(output) << ": " << PhotoJob::photosAt(group.photos, request.photos).join(QStringLiteral(", "))
                      << '\n';
    }
    // A group that gave no panorama is named with the reason, as a written one is with its file.
    for (const StitchAllResult::Group &group : all.groups) {
        if (!group.result.succeeded())
            console.out() << "not stitched: " << PhotoJob::photosAt(group.photos, request.photos).join(QStringLiteral(", "))
                          << " (" << failureCause(group.result) << ")\n";
    }
    if (!all.unjoined.isEmpty())
        console.out() << "joined nothing: " << PhotoJob::photosAt(all.unjoined, request.photos).join(QStringLiteral(", "))
                      << '\n';
    console.out().flush();
    // A panorama that could not be written is lost work, whatever else was written.
    if (writeFailed || all.failure.outcome == StitchResult::Outcome::TemporaryFolder)
        return CannotWrite;
    return written > 0 ? Written : CannotStitch;
}

} // namespace StitchCommand
