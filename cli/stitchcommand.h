#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace cv {
class Stitcher;
}

class QTextStream;

// The command-line stitcher: loads the photos, runs the app's own stitching job on them and
// writes the panorama the way Save As does (all or nothing).
namespace StitchCommand {

enum ExitCode {
    Written = 0,
    CannotStitch = 1, // the photos do not join, the library could not process them, or the
                      // panorama was refused before composing (absurd, or beyond the memory)
    UsageError = 2,   // bad arguments (an output that is one of the photos among them), or a
                      // photo that cannot be read
    CannotWrite = 3,  // the output file cannot be written (found before any photo is read)
    Stopped = 4,      // SIGINT, SIGTERM or SIGHUP stopped the run, which left nothing behind;
                      // main() then ends the process by that signal (SignalCleanup::endIfStopped())
};

QString usage(const QString &program);

// The command line as the system gives it to main(), each argument's bytes kept whole where they
// are no text in the locale's encoding (FileName::decode()), so that a file name reaches the
// file system unchanged. QCoreApplication::arguments() would turn such bytes into U+FFFD.
QStringList arguments(int argc, char *argv[]);

// arguments as QCoreApplication::arguments() gives them (the program first). Help and version
// go to out, progress (one line per step) and errors to err; where err is a terminal, the job's
// stage and share done too, on a line redrawn in place. The JPEG quality defaults to the
// app's stored quality, so a QCoreApplication with the app's names must exist.
// adjustStitcher, when set, is given the configured stitcher before the photos are registered
// (the tests swap a stage with it).
int run(const QStringList &arguments, QTextStream &out, QTextStream &err,
        const std::function<void(cv::Stitcher &)> &adjustStitcher = {});

} // namespace StitchCommand
