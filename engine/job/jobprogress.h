#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

namespace Engine {

// The stages of a stitch, in the order they run. The window's stitch ends with composing; the
// command line's writes the file (while composing, for a panorama composed in bands).
enum class JobStage {
    ReadingPhotos,    // decoded and converted, one photo a step
    FindingFeatures,  // one photo a step
    Matching,         // one pair a step
    AdjustingCameras, // one group a step; checked at every iteration of the adjustment
    ExposureAndSeams, // one photo a step, then the gains and the seams
    Composing,        // one piece (tile or band) a step; the preview first where there is one
    Writing,          // one band a step
};

// Thrown at a check once the job was asked to stop; the job's own top level catches it and
// gives the Cancelled outcome, having let go of everything the stages held.
struct JobCancelled
{
};

// How far one job has come, and whether it is to stop: the one channel between a stitch and
// whoever runs it (the window, the command line and the tests alike).
//
// The job's stages say where they are (begin(), advance()); each change is told to the
// listener, on whichever thread the job works on at the time, one report at a time. The share
// of the whole job grows with every step and never goes back, also where a stage is entered
// again (another registration draw matches again). cancel() may come from any thread, and from
// a signal handler (cancelFlag()): the job stops at its next check, which every stage makes
// between its steps and inside its long ones.
class JobProgress
{
public:
    struct Report
    {
        JobStage stage = JobStage::ReadingPhotos;
        int done = 0;  // steps of the stage done
        int total = 0; // steps of the stage known so far
        double share = 0; // of the whole job, 0 to 1
        // Composing and writing: the band being finished (1 the first) of how many; 0 unknown.
        int band = 0;
        int bands = 0;
        bool preview = false; // composing the preview, before the panorama itself
    };
    using Listener = std::function<void(const Report &)>;

    JobProgress() = default;
    explicit JobProgress(Listener listener);
    JobProgress(const JobProgress &) = delete;
    JobProgress &operator=(const JobProgress &) = delete;

    // Asks the job to stop. Any thread; only a lock-free store, so a signal handler may do it.
    void cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }
    // What cancel() sets, for a signal handler to set.
    std::atomic<bool> &cancelFlag() noexcept { return cancelled_; }
    // Throws JobCancelled once cancel() was called.
    void check() const;

    // The job enters stage, of units steps; the stage it is in gets units more steps. Nothing
    // once cancelled: the stage's own checks stop it.
    void begin(JobStage stage, int units = 1);
    // Steps of the current stage done (any thread), then a check.
    void advance(int units = 1);
    // Steps done, without a check: for code that stops on isCancelled() rather than by throwing.
    void stepsDone(int units = 1);
    // Composing or writing: the band being finished.
    void setBand(int band, int bands);
    // Composing: whether it is the preview.
    void setPreview(bool preview);
    // The stage the work ends with (Writing unless told): the whole share is the stages' up to
    // it, so that its last step is 100 %. Before the first stage.
    void setLastStage(JobStage stage);
    // The whole work done.
    void finish();

    Report current() const;

    // What the user is told of a report: the stage in words, with its photos or band where the
    // stage has them ("Finding features (3 of 11)", "Composing band 2 of 5"). Main window texts
    // (translation context MainWindow); English where no translator is installed.
    static QString describe(const Report &report);
    // The share of work that ends with last at which a stage starts.
    static double stageStart(JobStage stage, JobStage last = JobStage::Writing);

private:
    void tell(); // with mutex_ held

    std::atomic<bool> cancelled_{false};
    Listener listener_;
    mutable std::mutex mutex_;
    Report current_;
    bool begun_ = false;
    JobStage last_ = JobStage::Writing;
    double from_ = -1; // where the stage's steps start counting after a preview; -1 its start
    // The part of the composing stage a preview stands for: it is composed at a screen's size.
    static constexpr double previewPart = 0.1;
};

// Calls progress->check() where there is a progress.
inline void checkCancelled(const JobProgress *progress)
{
    if (progress)
        progress->check();
}

} // namespace Engine
