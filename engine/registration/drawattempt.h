#pragma once

namespace Engine {

// A registration draw that the next one follows: it failed (the stitcher's status), or it
// joined only some of the photos.
struct DrawAttempt
{
    int draw = 0;   // 0 the first
    int status = 0; // cv::Stitcher::Status; OK when some photos were joined
    int joined = 0; // photos joined
    int photos = 0; // photos given
};

} // namespace Engine
