#pragma once

#include "engine/job/jobprogress.h"

#include <QString>
#include <QTextStream>

#include <mutex>

namespace StitchCommand {

// Where one run of the command tells what it does: what it wrote on the standard output, its
// progress (a line a step) and its errors on the error stream, each report flushed at once so
// that a step shows while the next runs. Where the error stream is a terminal, the job's stage
// and share done are one more line, drawn over itself as the job goes on, that every report
// clears before it is written. Reports may come from the job's threads: one at a time. The
// run's JobProgress is here too, which draws that line and which a signal stops.
class Console
{
public:
    Console(const QString &program, QTextStream &out, QTextStream &err);

    // The program's name, as it begins every error line.
    const QString &program() const { return program_; }
    QTextStream &out() { return out_; }

    // One report on the error stream.
    template <typename... Parts>
    void report(const Parts &...parts)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        clearProgressLine();
        (err_ << ... << parts);
        err_.flush();
    }
    // An error line: the program's name, then the parts.
    template <typename... Parts>
    void error(const Parts &...parts)
    {
        report(program_, ": ", parts..., '\n');
    }
    // A usage error: the message and the usage after it. Returns UsageError.
    int usageError(const QString &message);

    // Whether the progress line is drawn: where the error stream is a terminal.
    void setProgressLine(bool drawn) { progressDrawn_ = drawn; }
    // The progress line, drawn over the last one; nothing where it is not drawn.
    void progress(const QString &line);
    // Clears the progress line, so that what follows begins at the line's start.
    void endProgress();

    // Whether stream writes to a terminal.
    static bool isTerminal(const QTextStream &stream);

    // The run's progress: the job's stages draw the progress line through it, and SIGINT or
    // SIGTERM asks it to stop (SignalCleanup::stopOnSignal()).
    Engine::JobProgress &jobProgress() { return jobProgress_; }
    bool stopped() const { return jobProgress_.isCancelled(); }

private:
    void clearProgressLine(); // with mutex_ held

    QString program_;
    QTextStream &out_;
    QTextStream &err_;
    std::mutex mutex_;
    bool progressDrawn_ = false;
    QString progressLine_; // the line shown; empty when none is
    Engine::JobProgress jobProgress_;
};

} // namespace StitchCommand
