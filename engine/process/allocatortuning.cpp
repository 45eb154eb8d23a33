#include "engine/process/allocatortuning.h"

#include <cstdlib> // defines __GLIBC__ for the C library in use

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Engine {

void tuneAllocatorForStitching()
{
#if defined(__GLIBC__)
    constexpr int mmapThreshold = 32 * 1024 * 1024; // the largest the library's adaptive limit would reach
    constexpr int keptFree = 2 * mmapThreshold;      // likewise for the trim limit
    mallopt(M_MMAP_THRESHOLD, mmapThreshold);
    // Free space at the end of a heap is given back only beyond this...
    mallopt(M_TRIM_THRESHOLD, keptFree);
    // ...and this much stays mapped when it is; it also keeps a thread's extra heaps from being
    // unmapped as soon as they fall empty.
    mallopt(M_TOP_PAD, keptFree);
#endif
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace Engine
