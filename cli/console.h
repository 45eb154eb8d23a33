#pragma once

#include <QString>
#include <QTextStream>

namespace StitchCommand {

// Where one run of the command tells what it does: what it wrote on the standard output, its
// progress (a line a step) and its errors on the error stream, each report flushed at once so
// that a step shows while the next runs.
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

private:
    QString program_;
    QTextStream &out_;
    QTextStream &err_;
};

} // namespace StitchCommand
