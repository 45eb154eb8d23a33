#pragma once

#include <QString>

#include <opencv2/core.hpp>

namespace Engine {

// Takes an image's rows from top to bottom, some rows at a time, so that a picture larger than
// memory can be made and written without ever being whole: the band composer writes into one,
// and a file writer or a picture in memory takes the rows.
class RowSink
{
public:
    virtual ~RowSink() = default;

    // Before the first rows: the size of the whole picture. False when it cannot be taken
    // (errorString() says why).
    virtual bool begin(int width, int height) = 0;
    // The next rows of the picture, CV_8UC3 in blue-green-red order (CV_16UC3 for a picture of
    // 16 bits a channel: every row of it), as wide as the picture.
    virtual bool write(const cv::Mat &rows) = 0;
    // After the last row: completes the picture. False when anything failed on the way.
    virtual bool finish() = 0;
    // Why the last call failed, for the user; empty while nothing failed.
    virtual QString errorString() const = 0;
};

} // namespace Engine
