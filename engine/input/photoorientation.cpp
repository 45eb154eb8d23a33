#include "engine/input/photoorientation.h"

#include <QColorSpace>
#include <QTransform>

namespace Engine {

namespace PhotoOrientation {

bool swapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

QSize uprightSize(const QSize &stored, int orientation)
{
    return swapsSides(orientation) ? stored.transposed() : stored;
}

QImage upright(const QImage &stored, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return stored;
    // Each is a mirror image, a flip, or neither, followed by a quarter turn clockwise or none
    // (3 is both mirror and flip).
    const bool mirror = orientation == 2 || orientation == 3 || orientation == 7;
    const bool flip = orientation == 3 || orientation == 4 || orientation == 5;
    QImage image = (mirror || flip) ? stored.mirrored(mirror, flip) : stored;
    if (orientation == 6 || orientation == 5 || orientation == 7)
        image = image.transformed(QTransform().rotate(90));
    else if (orientation == 8)
        image = image.transformed(QTransform().rotate(270));
    image.setColorSpace(stored.colorSpace());
    return image;
}

} // namespace PhotoOrientation

} // namespace Engine
