#pragma once

#include <QColorSpace>
#include <QImage>
#include <QString>
#include <QVector>

namespace Engine {

// How the photos' colours meet in one panorama. A photo without a profile is sRGB. When every
// photo is in the same space, the panorama is in it and no pixel is touched; when they differ,
// the photos in another space than the first photo's are converted to the first photo's before
// stitching, and the panorama is in that.
//
// Two spaces are the same when they mean the same colours: QColorSpace's equality, which
// compares the primaries, the white point and the transfer curves (the named spaces by name),
// not the profiles' bytes. Two files' differently worded profiles of Display P3 are one space,
// and so are a photo without a profile and one with an sRGB profile: converting between them
// would change nothing but rounding. The panorama carries the first photo's own profile.
//
// The panorama is a colour picture: only a profile of RGB colours describes it. A grey photo's
// grey profile (which the toolkit reads as a space of made-up primaries) describes its one
// channel, whose greys are taken as sRGB's; it neither gives the panorama its space nor makes
// the other photos be converted.
struct ColourPlan
{
    QColorSpace space;      // the panorama's: the first photo's; invalid when it has no profile
    QVector<int> converted; // positions of the photos converted to space before stitching

    bool needsConversion() const { return !converted.isEmpty(); }

    // The plan for photos in these spaces, in the order they are stitched (invalid: no profile).
    static ColourPlan of(const QVector<QColorSpace> &photoSpaces);

    // The space a photo's pixels are in: its profile's, or sRGB without one or with a profile
    // of other than RGB colours.
    static QColorSpace effective(const QColorSpace &space);
    // Whether space is a space of RGB colours (its profile's colour space is RGB).
    static bool isRgb(const QColorSpace &space);
    static bool sameSpace(const QColorSpace &a, const QColorSpace &b);

    // photo's pixels, in the space from (invalid: sRGB), converted to the space to (invalid:
    // sRGB), as 32-bit pixels (with alpha when photo has it; 64-bit ones, converted in 16-bit
    // precision, for a photo of more than 8 bits a channel). A photo already in to is returned
    // as it is, its pixels shared.
    static QImage convert(const QImage &photo, const QColorSpace &from, const QColorSpace &to);

    // The space's name for the user, the same with both toolkits: "sRGB", "Display P3",
    // "Adobe RGB", "ProPhoto RGB", "linear sRGB" for the spaces that are one of those, else the
    // profile's own description where the toolkit reads it, else "a custom profile".
    static QString name(const QColorSpace &space);
};

} // namespace Engine
