#include "cli/photojob.h"

#include "cli/console.h"
#include "cli/stitchcommand.h"
#include "engine/compose/spilledphotos.h"
#include "engine/input/filename.h"
#include "engine/input/photoreader.h"
#include "engine/job/jobbudget.h"
#include "engine/metadata/colourplan.h"
#include "engine/registration/drawattempt.h"
#include "engine/stitcher/stitcherconfig.h"

#include <QImage>

#include <opencv2/stitching.hpp>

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

} // namespace

std::optional<JobPhotos> readPhotos(const QStringList &photos, const MemoryBudget &budget, Console &console,
                                    QVector<PhotoMetadata> &metadata)
{
    QVector<QImage> decoded;
    QVector<QSize> sizes;
    qint64 kept = 0;
    for (const QString &photo : photos) {
        PhotoReader::Result read = PhotoReader::read(photo);
        if (!read.succeeded()) {
            console.error(PhotoReader::message(read, FileName::display(photo)));
            return std::nullopt;
        }
        console.report("Loaded ", FileName::display(photo), " (", read.image.width(), " x ", read.image.height(), ")\n");
        metadata << PhotoMetadata::fromFile(photo, read.image.colorSpace());
        if (read.profileIgnored || metadata.last().profileIgnored)
            console.error("warning: the colour profile of ", FileName::display(photo),
                          " cannot be read and was ignored; its colours are taken as sRGB.");
        sizes << read.image.size();
        kept += read.image.sizeInBytes();
        decoded << (JobBudget::keepsDecoded(kept, budget) ? read.image : QImage());
    }
    return JobPhotos::fromFiles(photos, sizes, decoded);
}

std::optional<int> checkTemporaryFolder(const QStringList &photos, const MemoryBudget &budget, Console &console)
{
    qint64 photosBytes = 0;
    for (const QString &photo : photos)
        photosBytes += JobBudget::photoBytes(PhotoReader::headerSize(photo).expandedTo(QSize(0, 0)));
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

StitchOptions options(const MemoryBudget &budget, Console &console,
                      const std::function<void(cv::Stitcher &)> &adjustStitcher)
{
    StitchOptions options;
    options.adjustStitcher = adjustStitcher;
    options.budget = budget;
    options.largePanorama = StitchOptions::LargePanorama::ComposeLater;
    options.anotherDraw = drawReporter(console);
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
