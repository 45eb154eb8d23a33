#pragma once

#include "engine/metadata/metadatablocks.h"

#include <QByteArray>
#include <QColorSpace>
#include <QPointF>
#include <QRect>
#include <QSize>

namespace Engine {

// A panorama's metadata, the one home of it: it travels with the panorama from the job to the
// window and the command line, is moved by a crop, and gives the blocks each written file embeds.
struct PanoramaMetadata
{
    // Where a panorama on the spherical surface lies on the whole sphere, in the panorama's
    // pixels. The surface maps a direction to u = scale * longitude, in [-pi scale, pi scale],
    // and v = scale * (pi - acos(y / r)), in [0, pi scale], 0 at the pole above (the camera's y
    // points down): the whole sphere is 2 pi scale wide and pi scale high, and a picture whose
    // top-left pixel lies at corner on the surface starts pi scale + corner.x() from the whole
    // sphere's left edge and corner.y() from its top.
    struct Sphere
    {
        double scale = 0; // the surface's scale at the resolution the panorama was composed at
        QPointF corner;   // the panorama's top-left pixel on the surface, in the same units

        bool isValid() const { return scale > 0; }
    };

    // The photo-sphere numbers of a picture: the whole sphere's size, and the picture's size
    // and place in it, in whole pixels.
    struct PhotoSphere
    {
        int fullWidth = 0;
        int fullHeight = 0;
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
    };

    QColorSpace colourSpace; // the pixels' space; invalid when the first photo had no profile (sRGB)
    QByteArray exif;         // the first joined photo's kept EXIF (PhotoMetadata::exif); empty for none
    Sphere sphere;           // valid only for a panorama on the spherical surface

    // The metadata of the picture cut to rect (in this panorama's pixels): the same but for
    // where it lies on the sphere.
    PanoramaMetadata cropped(const QRect &rect) const;
    // The metadata of the picture scaled by factor (a panorama composed or shown smaller).
    PanoramaMetadata scaled(double factor) const;

    // The photo-sphere numbers of the picture of size picture this metadata describes; all
    // zero without a sphere. The whole sphere is twice as wide as high; a picture that would
    // reach past its edges (rounding at 360 or 180 degrees) is kept inside them.
    PhotoSphere photoSphere(const QSize &picture) const;

    // What a file of the picture (of size picture) embeds: the colour profile's ICC bytes (none
    // without a profile), the EXIF of the first photo made the panorama's (its size, upright, no
    // thumbnail, this program as its software; none when the photo had none) and, on the
    // sphere, the photo-sphere XMP packet. Blocks that cannot be made are left out.
    MetadataBlocks blocks(const QSize &picture) const;
};

} // namespace Engine
