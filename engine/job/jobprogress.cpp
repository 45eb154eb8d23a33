#include "engine/job/jobprogress.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <utility>

namespace Engine {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "cancel() must be safe in a signal handler");

// Each stage's share of a whole job, in stage order, after the time the stages took on eleven
// photos of 24 megapixels (docs/performance.md); a job that skips a stage passes over its share.
constexpr std::array<double, 7> stageShares = {0.10, 0.12, 0.06, 0.04, 0.06, 0.52, 0.10};

const char *const readingText = QT_TRANSLATE_NOOP("MainWindow", "Reading photos (%1 of %2)");
const char *const featuresText = QT_TRANSLATE_NOOP("MainWindow", "Finding features (%1 of %2)");
const char *const matchingText = QT_TRANSLATE_NOOP("MainWindow", "Matching");
const char *const adjustingText = QT_TRANSLATE_NOOP("MainWindow", "Adjusting cameras");
const char *const seamsText = QT_TRANSLATE_NOOP("MainWindow", "Exposure and seams");
const char *const previewText = QT_TRANSLATE_NOOP("MainWindow", "Composing the preview");
const char *const composingText = QT_TRANSLATE_NOOP("MainWindow", "Composing");
const char *const bandText = QT_TRANSLATE_NOOP("MainWindow", "Composing band %1 of %2");
const char *const writingText = QT_TRANSLATE_NOOP("MainWindow", "Writing");
const char *const writingBandText = QT_TRANSLATE_NOOP("MainWindow", "Writing band %1 of %2");

QString text(const char *source)
{
    return QCoreApplication::translate("MainWindow", source);
}

QString counted(const char *source, int done, int total)
{
    return text(source).arg(std::min(done + 1, total)).arg(total);
}

} // namespace

JobProgress::JobProgress(Listener listener)
    : listener_(std::move(listener))
{
}

void JobProgress::check() const
{
    if (isCancelled())
        throw JobCancelled();
}

double JobProgress::stageStart(JobStage stage, JobStage last)
{
    double start = 0;
    double whole = 0;
    for (int s = 0; s <= int(last); ++s) {
        whole += stageShares[size_t(s)];
        if (s < int(stage))
            start += stageShares[size_t(s)];
    }
    return std::min(1.0, start / whole);
}

void JobProgress::begin(JobStage stage, int units)
{
    if (isCancelled())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (begun_ && stage == current_.stage) {
        current_.total += std::max(0, units);
    } else {
        current_ = Report{stage, 0, std::max(0, units), current_.share, 0, 0, current_.preview};
        begun_ = true;
        from_ = -1;
    }
    tell();
}

void JobProgress::advance(int units)
{
    stepsDone(units);
    check();
}

void JobProgress::stepsDone(int units)
{
    std::lock_guard<std::mutex> lock(mutex_);
    current_.done = std::min(current_.total, current_.done + units);
    tell();
}

void JobProgress::setBand(int band, int bands)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (band == current_.band && bands == current_.bands)
        return;
    current_.band = band;
    current_.bands = bands;
    tell();
}

void JobProgress::setPreview(bool preview)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The preview done, the stage's steps count the panorama itself, from the share reached.
    if (current_.preview && !preview) {
        current_.done = 0;
        current_.total = 0;
        from_ = current_.share;
    }
    current_.preview = preview;
    tell();
}

void JobProgress::setLastStage(JobStage stage)
{
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = stage;
}

void JobProgress::finish()
{
    std::lock_guard<std::mutex> lock(mutex_);
    current_.done = current_.total;
    current_.share = 1;
    current_.band = current_.bands;
    tell();
}

JobProgress::Report JobProgress::current() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

void JobProgress::tell()
{
    // The stage's own share, as far as its steps are done; never less than reached before.
    const double within = current_.total > 0 ? double(current_.done) / current_.total : 0;
    const double start = stageStart(current_.stage, last_);
    const double end = current_.stage < last_ ? stageStart(JobStage(int(current_.stage) + 1), last_) : 1.0;
    // A preview takes the first part of its stage, the panorama itself the rest.
    const double from = from_ >= 0 ? from_ : start;
    const double share = current_.preview ? start + (end - start) * previewPart * within : from + (end - from) * within;
    current_.share = std::min(1.0, std::max(current_.share, share));
    if (listener_)
        listener_(current_);
}

QString JobProgress::describe(const Report &report)
{
    switch (report.stage) {
    case JobStage::ReadingPhotos:
        return counted(readingText, report.done, report.total);
    case JobStage::FindingFeatures:
        return counted(featuresText, report.done, report.total);
    case JobStage::Matching:
        return text(matchingText);
    case JobStage::AdjustingCameras:
        return text(adjustingText);
    case JobStage::ExposureAndSeams:
        return text(seamsText);
    case JobStage::Composing:
        if (report.preview)
            return text(previewText);
        return report.bands > 0 ? text(bandText).arg(report.band).arg(report.bands) : text(composingText);
    case JobStage::Writing:
        return report.bands > 0 ? text(writingBandText).arg(report.band).arg(report.bands) : text(writingText);
    }
    return QString();
}

} // namespace Engine
