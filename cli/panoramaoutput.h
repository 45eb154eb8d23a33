#pragma once

#include <QString>

namespace Engine {
struct StitchResult;
}

namespace StitchCommand {

class Console;
struct Request;

// Writes the panorama of a successful result to output, as the request says (cut to the
// largest covered rectangle with --crop auto, at its JPEG quality), all or nothing: the picture
// in memory at once, a panorama composed later band by band straight into the file. The exit
// code: Written, CannotStitch when nothing is covered to crop to, CannotWrite when the file
// cannot be written (its reason told).
int writePanorama(const Engine::StitchResult &result, const Request &request, const QString &output,
                  Console &console);

} // namespace StitchCommand
