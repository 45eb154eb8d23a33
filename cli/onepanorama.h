#pragma once

#include <functional>

namespace cv {
class Stitcher;
}

namespace StitchCommand {

class Console;
struct Request;

// The command's usual run: the request's photos stitched into one panorama, written to its
// output. Those left out of the panorama are named on the standard output. Returns the exit code.
int writeOnePanorama(const Request &request, Console &console,
                     const std::function<void(cv::Stitcher &)> &adjustStitcher);

} // namespace StitchCommand
