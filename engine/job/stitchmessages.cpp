#include "engine/job/stitchmessages.h"

#include "engine/compose/spilledphotos.h"
#include "engine/job/stitchjob.h"

#include <QCoreApplication>
#include <QLocale>

#include <opencv2/stitching.hpp>

#include <algorithm>
#include <cmath>

namespace Engine {

namespace {

const char *const absurdText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot stitch: the panorama would be %1 x %2 pixels, far more than its %3 photos can cover. "
                  "Try another surface, or leave out the photo that does not fit.");
const char *const memoryText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot stitch: the panorama would be %1 x %2 pixels and needs %3 of memory, but only %4 is "
                  "available. Try another surface or fewer photos.");
const char *const photosMemoryText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot stitch: the photos need %1 of memory, but only %2 is available. Try fewer photos.");
const char *const libraryErrorText =
    QT_TRANSLATE_NOOP("MainWindow", "Cannot stitch, the images could not be processed.");
const char *const noMatchText = QT_TRANSLATE_NOOP("MainWindow", "Cannot stitch, not enough key points.");
const char *const temporaryFolderText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot stitch: the photos do not fit in memory, and the temporary folder %1 cannot take them. %2");
const char *const leftOutText = QT_TRANSLATE_NOOP("MainWindow", "%1 of %2 photos were joined; left out: %3");
const char *const adjustmentFailedText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot stitch: every registration draw (%1) failed in the camera adjustment.");
const char *const estimateFailedText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot stitch: every registration draw (%1) failed to estimate the cameras.");
const char *const tooFewMatchText =
    QT_TRANSLATE_NOOP("MainWindow", "Cannot stitch: too few of the photos match each other.");

// The status every draw failed with; OK when the draws failed differently (or none failed).
int commonDrawFailure(const QVector<int> &statuses)
{
    if (statuses.isEmpty() || statuses.first() == cv::Stitcher::OK)
        return cv::Stitcher::OK;
    for (const int status : statuses) {
        if (status != statuses.first())
            return cv::Stitcher::OK;
    }
    return statuses.first();
}

// A size as the user is shown it, to a tenth of its unit: rounded up for memory needed, so that
// a limit of the figure shown is enough, and down for memory available.
QString dataSize(qint64 bytes, bool up)
{
    double unit = 1;
    while (unit < double(qint64(1) << 50) && double(bytes) >= 1024 * unit)
        unit *= 1024;
    const double tenths = double(bytes) / (unit / 10);
    const double rounded = (up ? std::ceil(tenths) : std::floor(tenths)) * (unit / 10);
    return QLocale().formattedDataSize(qint64(up ? std::ceil(rounded) : std::floor(rounded)), 1);
}

} // namespace

QString tooLargeMessage(const StitchResult &result)
{
    const CompositionPlan &plan = result.plan;
    const qint64 needed = result.memoryNeeded >= 0 ? result.memoryNeeded : plan.memoryNeeded();
    const QString available = dataSize(std::max<qint64>(0, result.budget.bytes()), false);
    if (plan.photos == 0)
        return QCoreApplication::translate("MainWindow", photosMemoryText).arg(dataSize(needed, true), available);
    if (plan.isAbsurd())
        return QCoreApplication::translate("MainWindow", absurdText)
            .arg(QString::number(plan.width), QString::number(plan.height), QString::number(plan.photos));
    return QCoreApplication::translate("MainWindow", memoryText)
        .arg(QString::number(plan.width), QString::number(plan.height), dataSize(needed, true), available);
}

QString failureMessage(const StitchResult &result)
{
    switch (result.outcome) {
    case StitchResult::Outcome::TooLarge:
        return tooLargeMessage(result);
    case StitchResult::Outcome::LibraryError:
        return QCoreApplication::translate("MainWindow", libraryErrorText);
    case StitchResult::Outcome::TemporaryFolder:
        return QCoreApplication::translate("MainWindow", temporaryFolderText).arg(SpilledPhotos::folder(), result.message);
    case StitchResult::Outcome::Panorama:
    case StitchResult::Outcome::Stopped:
    case StitchResult::Outcome::Cancelled:
    case StitchResult::Outcome::StitcherStatus:
    case StitchResult::Outcome::UnknownSurface:
        break;
    }
    return QCoreApplication::translate("MainWindow", noMatchText);
}

QString failureCause(const StitchResult &result)
{
    if (result.outcome == StitchResult::Outcome::StitcherStatus) {
        const QString draws = QString::number(result.drawStatuses.size());
        switch (commonDrawFailure(result.drawStatuses)) {
        case cv::Stitcher::ERR_CAMERA_PARAMS_ADJUST_FAIL:
            return QCoreApplication::translate("MainWindow", adjustmentFailedText).arg(draws);
        case cv::Stitcher::ERR_HOMOGRAPHY_EST_FAIL:
            return QCoreApplication::translate("MainWindow", estimateFailedText).arg(draws);
        case cv::Stitcher::ERR_NEED_MORE_IMGS:
            // The photos were found and described; they do not overlap enough to be joined.
            return QCoreApplication::translate("MainWindow", tooFewMatchText);
        default:
            break;
        }
    }
    return failureMessage(result);
}

QString leftOutMessage(int joined, int photos, const QStringList &leftOut)
{
    return QCoreApplication::translate("MainWindow", leftOutText)
        .arg(QString::number(joined), QString::number(photos), leftOut.join(QStringLiteral(", ")));
}

} // namespace Engine
