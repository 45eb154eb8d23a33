#pragma once

namespace Engine {

// Keeps the memory that a stitch frees mapped for its next allocations instead of handing it
// back to the system at once.
//
// The stitcher allocates and frees buffers of a few megabytes by the hundred, on the worker
// thread and on the library's own threads. With the C library's adaptive defaults, freed
// blocks are often returned to the system and touched afresh a moment later; every fresh page
// is a page fault, and tens of thousands of them per stitch cost a tenth of its time on a
// virtual machine. Fixed limits keep blocks of up to 32 MB in the heaps and each heap's last
// 64 MB of free space mapped. Larger blocks (full-size pictures, the panorama) are still
// mapped and unmapped one by one. Call once, at the start of main(); does nothing where the C
// library has no such settings.
void tuneAllocatorForStitching();

// Gives the memory that the heaps hold free back to the system. The photos' features are
// worked out side by side on the library's threads, each in a heap of its own; the scale
// pyramids they leave free there (hundreds of megabytes) would otherwise stay resident beside
// what the composition allocates afterwards on the stitching thread. Does nothing where the C
// library has no such call.
void releaseFreedMemory();

} // namespace Engine
