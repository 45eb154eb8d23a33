#include "app/stitch/stitcherthread.h"

#include <utility>

StitcherThread::StitcherThread(std::function<void()> task)
    : task(std::move(task))
{
}

void StitcherThread::run()
{
    task();
}
