#include "engine/process/systemerror.h"

#include <cstring>

namespace Engine {

QString systemWords(int error)
{
    char buffer[256] = {};
    // The GNU strerror_r returns its text, which may or may not be the buffer.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

} // namespace Engine
