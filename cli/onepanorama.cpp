#include "cli/onepanorama.h"

#include "cli/console.h"
#include "cli/outputcheck.h"
#include "cli/panoramaoutput.h"
#include "cli/photojob.h"
#include "cli/request.h"
#include "cli/stitchcommand.h"
#include "engine/imagefile/imagefile.h"
#include "engine/stitcher/stitcherconfig.h"

#include <utility>

using namespace Engine;

namespace StitchCommand {

namespace {

// Runs the app's stitching job on the sources (the request's photos, with their metadata), which
// it lets go when it returns, and tells how the colours met, how registration went and why it
// failed.
StitchResult stitchPhotos(JobPhotos sources, const QVector<PhotoMetadata> &metadata, const Request &request,
                          const MemoryBudget &budget, Console &console,
                          const std::function<void(cv::Stitcher &)> &adjustStitcher)
{
    const int photoCount = sources.count();
    console.report("Stitching ", photoCount, photoCount == 1 ? " photo" : " photos", " onto the ", request.surface->key,
                   " surface...\n");
    StitchOptions options = PhotoJob::options(budget, console, adjustStitcher);
    // A size the output's format cannot hold is refused before composing; a crop may still
    // make it fit, and is checked once it is known.
    QString sizeProblem;
    if (!request.autoCrop) {
        options.beforeComposing = [&](const CompositionPlan &plan) {
            sizeProblem = ImageFile::sizeProblem(*ImageFile::formatOf(request.output), plan.width, plan.height);
            return sizeProblem.isEmpty();
        };
    }
    const StitchResult result = runStitchJob(std::move(sources), metadata, *request.surface, options);
    PhotoJob::tellConverted(result, request.photos, metadata, console);
    if (result.drawsTried > 1 && result.succeeded()) {
        const int joined = result.joined.size();
        const QString some =
            joined < photoCount ? QStringLiteral(" (%1 of %2 photos joined)").arg(joined).arg(photoCount) : QString();
        console.report("Registered with draw ", result.draw + 1, " of ", StitcherConfig::registrationDraws, some,
                       ".\n");
    }
    if (result.outcome == StitchResult::Outcome::Stopped)
        console.error(ImageFile::cannotWriteMessage(request.output), ' ', sizeProblem);
    else if (!result.succeeded() && result.outcome != StitchResult::Outcome::Cancelled)
        console.error(failureCause(result), PhotoJob::libraryDetail(result));
    return result;
}

// Names the photos the panorama left out on the standard output.
void tellLeftOut(const StitchResult &result, const QStringList &photos, Console &console)
{
    if (result.joined.size() >= photos.size())
        return;
    QVector<int> leftOut;
    for (int photo = 0; photo < photos.size(); ++photo) {
        if (!result.joined.contains(photo))
            leftOut << photo;
    }
    console.out() << leftOutMessage(result.joined.size(), photos.size(), PhotoJob::photosAt(leftOut, photos)) << '\n';
    console.out().flush();
}

} // namespace

int writeOnePanorama(const Request &request, Console &console,
                     const std::function<void(cv::Stitcher &)> &adjustStitcher)
{
    if (const std::optional<int> ended = OutputCheck::checkFiles(request, console))
        return *ended;

    int ended = Written;
    std::optional<PhotoJob::Loaded> loaded = PhotoJob::load(request.photos, request.memoryLimit, console, ended);
    if (!loaded)
        return ended;

    const StitchResult result = stitchPhotos(std::move(loaded->sources), loaded->metadata, request, loaded->budget,
                                             console, adjustStitcher);
    if (result.outcome == StitchResult::Outcome::Cancelled)
        return Stopped;
    if (result.outcome == StitchResult::Outcome::Stopped || result.outcome == StitchResult::Outcome::TemporaryFolder)
        return CannotWrite;
    if (!result.succeeded())
        return CannotStitch;
    tellLeftOut(result, request.photos, console);
    return writePanorama(result, request, request.output, console);
}

} // namespace StitchCommand
