#include "engine/input/photolimits.h"

#include <QImageReader>

namespace Engine {

namespace PhotoLimits {

void applyToImageReader()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QImageReader::setAllocationLimit(imageReaderAllocationLimitMb);
#endif
}

} // namespace PhotoLimits

} // namespace Engine
