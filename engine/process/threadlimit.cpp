#include "engine/process/threadlimit.h"

#include <QtGlobal>

#include <opencv2/core.hpp>

namespace Engine {

void applyThreadLimit()
{
    bool isNumber = false;
    const int threads = qEnvironmentVariableIntValue("OPENCV_FOR_THREADS_NUM", &isNumber);
    if (isNumber && threads > 0)
        cv::setNumThreads(threads);
}

} // namespace Engine
