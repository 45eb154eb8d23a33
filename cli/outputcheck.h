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
// written. Warns of an output written in place.
std::optional<int> checkFiles(const Request &request, Console &console);

// The exit code when an --all request's pattern or photos end the run: checkFiles() on every
// name the run may write (a panorama takes two photos at least).
std::optional<int> checkPattern(const Request &request, Console &console);

// The numberth output of an --all run: the pattern with its %d replaced by the number.
QString numberedOutput(const QString &pattern, int number);

} // namespace OutputCheck

} // namespace StitchCommand
