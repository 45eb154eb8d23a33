#include "stitch/allocatortuning.h"

#include <cstdlib> // defines __GLIBC__ for the C library in use

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void tuneAllocatorForStitching()
{
#if defined(__GLIBC__)
    constexpr int mmapThreshold = 32 * 1024 * 1024; // the largest the library's adaptive limit would reach
    constexpr int trimThreshold = 2 * mmapThreshold; // likewise
    mallopt(M_MMAP_THRESHOLD, mmapThreshold);
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
#endif
}
