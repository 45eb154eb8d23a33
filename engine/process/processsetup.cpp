#include "engine/process/processsetup.h"

#include "engine/input/photolimits.h"
#include "engine/process/allocatortuning.h"
#include "engine/process/appidentity.h"
#include "engine/process/signalcleanup.h"
#include "engine/process/threadlimit.h"
#include "engine/process/threadmemory.h"

#include <csignal>

namespace Engine {

namespace ProcessSetup {

void apply(Allocator allocator)
{
    std::signal(SIGXFSZ, SIG_IGN);
    SignalCleanup::install();
    if (allocator == Allocator::Tuned)
        tuneAllocatorForStitching();
    ThreadMemory::boundHeaps();
    applyThreadLimit();
    AppIdentity::apply();
    PhotoLimits::applyToImageReader();
}

} // namespace ProcessSetup

} // namespace Engine
