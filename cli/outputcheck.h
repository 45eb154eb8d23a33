#pragma once

#include <QString>

#include <optional>

namespace StitchCommand {

class Console;
struct Request;

// The checks of a request's output and photos made before any photo is read, so that a long run
// cannot end in a name it cannot write.
namespace OutputCheck {

// ".jpg, .jpeg, .bmp or .png": the suffixes an output may end in.
QString suffixesInWords();

// The exit code when the request's output or photos end the run: no output or no photos, a
// name of no format written, an output that is one of the photos, or one that cannot be
// written. Warns of an output written in place and of a quality given for a format without one.
std::optional<int> checkFiles(const Request &request, Console &console);

// The exit code when an --all request's pattern or photos end the run: a pattern without %d,
// and checkFiles() on the first name; the later names the run may write (a panorama takes two
// photos at least) may be none of the photos, and a later name that cannot be written is told
// without ending the run, which may make one panorama.
std::optional<int> checkPattern(const Request &request, Console &console);

// The numberth output of an --all run: the pattern with each %d replaced by the number and each
// %% by a percent sign.
QString numberedOutput(const QString &pattern, int number);

} // namespace OutputCheck

} // namespace StitchCommand
