#include "cli/photojob.h"

#include "cli/console.h"
#include "cli/stitchcommand.h"
#include "engine/compose/spilledphotos.h"
#include "engine/input/filename.h"
#include "engine/input/imageconvert.h"
#include "engine/input/photoreader.h"
#include "engine/job/jobbudget.h"
#include "engine/metadata/colourplan.h"
#include "engine/process/sidebyside.h"
#include "engine/process/threadmemory.h"
#include "engine/registration/drawattempt.h"
#include "engine/stitcher/stitcherconfig.h"

#include <QImage>
#include <QLocale>

#include <opencv2/core/utility.hpp>
#include <opencv2/stitching.hpp>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

using namespace Engine;

namespace StitchCommand {

namespace PhotoJob {

namespace {

// Why a registration draw failed, for the progress line.
QString registrationFailure(int status)
{
    switch (status) {
    case cv::Stitcher::ERR_HOMOGRAPHY_EST_FAIL:
        return QStringLiteral("the cameras could not be estimated");
    case cv::Stitcher::ERR_CAMERA_PARAMS_ADJUST_FAIL:
        return QStringLiteral("the camera adjustment failed");
    case cv::Stitcher::ERR_NEED_MORE_IMGS:
        return QStringLiteral("too few photos match each other");
    default:
        return QStringLiteral("status %1").arg(status);
    }
}

// Tells of a registration draw that is followed by another.
std::function<void(const DrawAttempt &)> drawReporter(Console &console)
{
    return [&console](const DrawAttempt &attempt) {
        const QString outcome = attempt.status == cv::Stitcher::OK
                                    ? QStringLiteral(" joined %1 of %2 photos").arg(attempt.joined).arg(attempt.photos)
                                    : QStringLiteral(" failed (%1)").arg(registrationFailure(attempt.status));
        console.report("Registration with draw ", attempt.draw + 1, " of ", StitcherConfig::registrationDraws, outcome,
                       "; trying draw ", attempt.draw + 2, "...\n");
    };
}

// A memory limit larger than the system lets the process have: what it keeps to instead, and why.
void tellLowered(std::optional<qint64> memoryLimit, const MemoryBudget &budget, Console &console)
{
    if (!memoryLimit || budget.loweredBy() == SystemMemory::Bound::None)
        return;
    const QLocale c = QLocale::c();
    const char *const under = budget.loweredBy() == SystemMemory::Bound::AddressSpace
                                  ? "under its address-space limit (ulimit -v)"
                              : budget.loweredBy() == SystemMemory::Bound::ControlGroup
                                  ? "under the memory limit of its control group"
                                  : "of the memory the system has available";
    console.error("warning: --memory-limit ", c.formattedDataSize(*memoryLimit, 1),
                  " is more than the process can have: it keeps to the ", c.formattedDataSize(budget.bytes(), 1),
                  " left ", under, ".");
}

} // namespace

std::optional<JobPhotos> readPhotos(const QStringList &photos, const MemoryBudget &budget, Console &console,
                                    QVector<PhotoMetadata> &metadata)
{
    // The first photo alone, the others side by side, as many as the lean budget has room for
    // at the first one's size; each is told, weighed and kept or let go in order.
    QVector<QImage> decoded(photos.size());
    QVector<QSize> sizes(photos.size());
    QVector<bool> deep(photos.size());
    metadata.resize(photos.size());
    std::mutex mutex;
    std::condition_variable turn;
    int told = 0;
    bool failed = false;
    qint64 kept = 0;
    // The job tells its own reading; a stop asked for meanwhile is heard here.
    const JobProgress &progress = console.jobProgress();
    const auto readOne = [&](int i) {
        const QString &photo = photos.at(i);
        // A stop asked for is heard before each photo is read; each still takes its turn.
        PhotoReader::Result result;
        if (!progress.isCancelled())
            result = PhotoReader::read(photo);
        std::unique_lock<std::mutex> lock(mutex);
        turn.wait(lock, [&] { return told == i; });
        ++told;
        turn.notify_all();
        if (failed || progress.isCancelled())
            return false;
        if (!result.succeeded()) {
            console.error(PhotoReader::message(result, FileName::display(photo)));
            failed = true;
            return false;
        }
        console.report("Loaded ", FileName::display(photo), " (", result.image.width(), " x ", result.image.height(),
                       ")\n");
        metadata[i] = PhotoMetadata::fromFile(photo, result.image.colorSpace());
        if (result.profileIgnored || metadata[i].profileIgnored)
            console.error("warning: the colour profile of ", FileName::display(photo),
                          " cannot be read and was ignored; its colours are taken as sRGB.");
        sizes[i] = result.image.size();
        deep[i] = hasDeepChannels(result.image);
        kept += result.image.sizeInBytes();
        if (JobBudget::keepsDecoded(kept, budget))
            decoded[i] = result.image;
        return true;
    };
    if (photos.isEmpty() || !readOne(0))
        return std::nullopt;
    const int sideBySide = JobBudget::convertedSideBySide(sizes.first(), true, false, photos.size() - 1,
                                                          cv::getNumThreads(), JobBudget::lean(budget), deep.first());
    if (!runSideBySide(photos.size() - 1, sideBySide, [&](int i) { return readOne(i + 1); }))
        return std::nullopt;
    return JobPhotos::fromFiles(photos, sizes, decoded, deep);
}

std::optional<int> checkTemporaryFolder(const QStringList &photos, const MemoryBudget &budget, Console &console)
{
    // At the job's figure: a set with one deep photo holds every photo at 16 bits.
    std::vector<QSize> sizes;
    bool deep = false;
    for (const QString &photo : photos) {
        const PhotoReader::Header header = PhotoReader::header(photo);
        sizes.push_back(header.size.expandedTo(QSize(0, 0)));
        deep = deep || header.deep;
    }
    const qint64 photosBytes = JobBudget::photoBytes(sizes, deep);
    if (!JobBudget::spillsPhotos(photosBytes, budget))
        return std::nullopt;
    const WriteFailure problem = SpilledPhotos::folderProblem(photosBytes);
    if (!problem.failed())
        return std::nullopt;
    StitchResult refused;
    refused.outcome = StitchResult::Outcome::TemporaryFolder;
    refused.message = problem.reason();
    console.error(failureMessage(refused));
    return CannotWrite;
}

std::optional<Loaded> load(const QStringList &photos, std::optional<qint64> memoryLimit, Console &console, int &ended)
{
    Loaded loaded;
    loaded.budget = MemoryBudget::forPhotosToRead(memoryLimit);
    tellLowered(memoryLimit, loaded.budget, console);
    // What the threads' heaps would keep of the memory freed counts against a limit too.
    if (memoryLimit)
        ThreadMemory::keepLittleFree();
    if (const std::optional<int> refused = checkTemporaryFolder(photos, loaded.budget, console)) {
        ended = *refused;
        return std::nullopt;
    }
    std::optional<JobPhotos> sources = readPhotos(photos, loaded.budget, console, loaded.metadata);
    if (!sources) {
        ended = console.stopped() ? Stopped : UsageError;
        return std::nullopt;
    }
    loaded.sources = std::move(*sources);
    return loaded;
}

StitchOptions options(const MemoryBudget &budget, Console &console,
                      const std::function<void(cv::Stitcher &)> &adjustStitcher)
{
    StitchOptions options;
    options.adjustStitcher = adjustStitcher;
    options.budget = budget;
    options.largePanorama = StitchOptions::LargePanorama::ComposeLater;
    options.anotherDraw = drawReporter(console);
    options.progress = &console.jobProgress();
    return options;
}

void tellConverted(const StitchResult &result, const QStringList &photos, const QVector<PhotoMetadata> &metadata,
                   Console &console)
{
    for (const int photo : result.converted)
        console.report("Converted the colours of ", FileName::display(photos.value(photo)), " from ",
                       ColourPlan::name(metadata.value(photo).colourSpace), " to ",
                       ColourPlan::name(result.metadata.colourSpace), ", the first photo's colour space.\n");
}

QString libraryDetail(const StitchResult &result)
{
    return result.outcome == StitchResult::Outcome::LibraryError ? QStringLiteral(" (%1)").arg(result.message)
                                                                  : QString();
}

QStringList photosAt(const QVector<int> &positions, const QStringList &photos)
{
    QStringList named;
    for (const int position : positions)
        named << FileName::display(photos.value(position));
    return named;
}

} // namespace PhotoJob

} // namespace StitchCommand
