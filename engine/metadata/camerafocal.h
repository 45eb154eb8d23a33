#pragma once

#include <QSize>
#include <QString>

namespace Engine {

// What a photo's EXIF says of the focal length it was taken with, so that registration can
// start from the camera's own instead of guessing it from the photos' overlaps.
struct CameraFocal
{
    double millimetres = 0;         // FocalLength; 0 unknown
    double equivalent35mm = 0;      // FocalLengthIn35mmFilm; 0 unknown
    double planePixelsPerMm = 0;    // FocalPlaneXResolution in its unit, per millimetre; 0 unknown
    QSize recorded;                 // PixelX/YDimension as the camera stored the pixels; empty unknown
    bool quarterTurned = false;     // Orientation 5 to 8: the stored pixels are shown turned
    QString camera;                 // Make and Model

    // The focal length in pixels of the photo as it is shown, upright, at size upright; 0 when
    // the EXIF does not tell. From the 35 mm equivalent (over the diagonal of the frame, which
    // turning leaves alone), or else from the focal length and the sensor's pixels per
    // millimetre, scaled to the photo where it was made smaller than the camera recorded it.
    double pixels(QSize upright) const;

    // The same for photos of one camera and zoom setting at the same size, different otherwise:
    // what photos sharing one focal length have alike. Empty when pixels() is 0.
    QString lensKey(QSize upright) const;
};

} // namespace Engine
