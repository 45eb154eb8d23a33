#include "engine/metadata/camerafocal.h"

#include <algorithm>
#include <cmath>

namespace Engine {

namespace {

// The diagonal of the 36 x 24 mm frame the 35 mm equivalent refers to.
const double frameDiagonalMm = std::hypot(36.0, 24.0);

} // namespace

double CameraFocal::pixels(QSize upright) const
{
    if (upright.isEmpty())
        return 0;
    if (equivalent35mm > 0)
        return equivalent35mm / frameDiagonalMm * std::hypot(double(upright.width()), double(upright.height()));
    if (millimetres > 0 && planePixelsPerMm > 0) {
        // The sensor's resolution is of the pixels as stored; a photo made smaller since has
        // fewer of them.
        const int storedWidth = quarterTurned ? upright.height() : upright.width();
        const double scale = recorded.width() > 0 ? double(storedWidth) / recorded.width() : 1.0;
        return millimetres * planePixelsPerMm * scale;
    }
    return 0;
}

QString CameraFocal::lensKey(QSize upright) const
{
    if (pixels(upright) <= 0)
        return QString();
    const int longSide = std::max(upright.width(), upright.height());
    const int shortSide = std::min(upright.width(), upright.height());
    return QStringLiteral("%1|%2|%3|%4x%5")
        .arg(camera)
        .arg(millimetres, 0, 'g', 6)
        .arg(equivalent35mm, 0, 'g', 6)
        .arg(longSide)
        .arg(shortSide);
}

} // namespace Engine
