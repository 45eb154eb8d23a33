#pragma once

#include <QPoint>
#include <QSize>
#include <QtGlobal>

#include <vector>

namespace cv {
class Mat;
class Stitcher;
}

namespace Engine {

struct CompositionInput;

// The panorama that composing will make, known as soon as the photos are registered and before
// a single full-size pixel is warped: its size, what composing it will take from memory, and
// whether it is absurd for its photos.
struct CompositionPlan
{
    // Past this many times the photos' combined area, a panorama is not a view the photos could
    // show but the sign of a wrong registration or of a surface that cannot hold the field of
    // view (a plane stretched towards infinity). Real sets stay below 2 on every surface.
    static constexpr qint64 maxAreaPerPhotoArea = 16;

    qint64 width = 0;          // the panorama, in pixels (64 bits: runaway geometry overflows int)
    qint64 height = 0;
    int photos = 0;            // the photos composed (the registered group)
    qint64 photoPixels = 0;    // their combined area at the size they are composed at
    qint64 largestWarped = 0;  // the largest of them as warped onto the surface, in pixels
    double warperScale = 0;    // the surface's scale at the resolution composing works at
    QPoint corner;             // the panorama's top-left pixel on the surface, in those units
    bool sixteenBits = false;  // composed from photos of 16 bits a channel, into a 16-bit panorama

    // The plan of a stitcher whose estimateTransform() on images has just succeeded: each
    // registered photo's rectangle on the surface, computed the way composePanorama() will (the
    // work scale, the median focal length as the surface's scale, the compositing scale), and
    // the rectangle around them all, whose top-left corner is the blended panorama's.
    static CompositionPlan of(const cv::Stitcher &stitcher, const std::vector<cv::Mat> &images);
    // The same for a registration given as values, composed at composeScale of the full photos.
    static CompositionPlan of(const CompositionInput &input, double composeScale = 1);

    QSize size() const;        // invalid when either side does not fit an int
    qint64 pixels() const { return width * height; }

    // Far larger than the photos could cover (see maxAreaPerPhotoArea).
    bool isAbsurd() const;

    // The peak of memory that composing adds to what the process already holds, in bytes; see
    // the measurements in the implementation.
    qint64 memoryNeeded() const;
};

} // namespace Engine
