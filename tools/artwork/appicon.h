#pragma once

#include <QImage>

// The application picture (128 x 128 by default): two overlapping landscape photographs laced
// together along the seam, the front one with a curled corner.
namespace AppIcon {

QImage draw(int size = 128);

} // namespace AppIcon
