#pragma once

#include <QImage>

// The 128 x 128 application picture: two overlapping landscape photographs laced together
// along the seam, the front one with a curled corner.
namespace AppIcon {

QImage draw();

} // namespace AppIcon
