#include "cli/console.h"

#include "cli/stitchcommand.h"

#include <QFile>

#include <unistd.h>

namespace StitchCommand {

Console::Console(const QString &program, QTextStream &out, QTextStream &err)
    : program_(program), out_(out), err_(err),
      jobProgress_([this](const Engine::JobProgress::Report &report) {
          progress(QStringLiteral("[%1%] %2")
                       .arg(int(report.share * 100), 3)
                       .arg(Engine::JobProgress::describe(report)));
      })
{
}

void Console::progress(const QString &line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!progressDrawn_ || line == progressLine_)
        return;
    // Back to the line's start, the new line, and what is left of a longer one erased.
    err_ << '\r' << line << "\x1b[K";
    err_.flush();
    progressLine_ = line;
}

void Console::endProgress()
{
    std::lock_guard<std::mutex> lock(mutex_);
    clearProgressLine();
}

void Console::clearProgressLine()
{
    if (progressLine_.isEmpty())
        return;
    err_ << "\r\x1b[K";
    err_.flush();
    progressLine_.clear();
}

bool Console::isTerminal(const QTextStream &stream)
{
    const auto *file = qobject_cast<const QFile *>(stream.device());
    return file && file->handle() >= 0 && ::isatty(file->handle());
}

int Console::usageError(const QString &message)
{
    report(program_, ": ", message, "\n\n", usage(program_));
    return UsageError;
}

} // namespace StitchCommand
