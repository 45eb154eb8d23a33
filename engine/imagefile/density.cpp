/*
 * Rounds dots per metre to whole dots per inch or centimetre, keeping the unit with the smaller
 * rounding error summed over both axes.
 */
#include "engine/imagefile/density.h"

#include <QtGlobal>

namespace Engine {

Density Density::of(int dotsPerMeterX, int dotsPerMeterY)
{
    Density density;
    if (dotsPerMeterX <= 0 && dotsPerMeterY <= 0)
        return density;
    const qreal inchX = dotsPerMeterX * 2.54 / 100.;
    const qreal inchY = dotsPerMeterY * 2.54 / 100.;
    const qreal offInch = qAbs(inchX - qRound(inchX)) + qAbs(inchY - qRound(inchY));
    // The factor 2.54 puts this error in dots per inch too: 11800 on both axes is off by 0.56 in
    // inches, 0 here, giving 118.
    const qreal offCentimetre =
        (qAbs(dotsPerMeterX / 100. - qRound(dotsPerMeterX / 100.)) + qAbs(dotsPerMeterY / 100. - qRound(dotsPerMeterY / 100.)))
        * 2.54;
    // A tie goes to centimetres.
    if (offInch < offCentimetre) {
        density.unit = Unit::Inch;
        density.x = qRound(inchX);
        density.y = qRound(inchY);
    } else {
        density.unit = Unit::Centimetre;
        density.x = (dotsPerMeterX + 50) / 100;
        density.y = (dotsPerMeterY + 50) / 100;
    }
    return density;
}

} // namespace Engine
