#pragma once

#include <functional>

namespace cv {
class Stitcher;
}

namespace StitchCommand {

class Console;
struct Request;

// --all: every panorama of the request's photos written to its numbered name, in order of its
// first photo. Tells on the standard output which photos went into which file and which joined
// nothing. Returns the exit code.
int writeEveryPanorama(const Request &request, Console &console,
                       const std::function<void(cv::Stitcher &)> &adjustStitcher);

} // namespace StitchCommand
