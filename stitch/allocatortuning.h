#pragma once

// Keeps the memory that a stitch frees mapped for the next allocations instead of handing it
// back to the system at once.
//
// The stitcher allocates and frees buffers of a few megabytes by the hundred. With the C
// library's adaptive defaults, freed blocks of the worker thread's heap are often returned to
// the system and touched afresh a moment later; every fresh page is a page fault, and tens of
// thousands of them per stitch cost a tenth of its time on a virtual machine. Fixed limits keep
// blocks of up to 32 MB in the heap and give memory back only beyond 64 MB of free space at
// its end. Larger blocks (full-size pictures, the panorama) are still mapped and unmapped
// one by one. Call once, first thing in main(); does nothing where the C library has no
// such settings.
void tuneAllocatorForStitching();
