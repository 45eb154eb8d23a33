#pragma once

#include <QtGlobal>

namespace Engine {

// What a stitch's threads take of the process's address space beside the memory they allocate:
// each thread's stack, and under the GNU C library a heap (an arena) for each thread that
// allocates, up to a bound, which reserves 64 MB of address space when it is made (more heaps
// of 64 MB as it grows). Resident memory hardly notices either; an address-space limit (RLIMIT_AS,
// ulimit -v) counts all of it, and on a machine of many cores that is gigabytes.
namespace ThreadMemory {

// The address space one heap of the C library reserves (twice its largest mapped-block
// threshold on 64-bit systems).
constexpr qint64 heapReservation = qint64(64) << 20;

// The most heaps the allocator makes for threads: where the process has an address-space limit,
// as many as take an eighth of it (at least 2); the C library's own bound otherwise (8 a core);
// at most what MALLOC_ARENA_MAX says where it is set.
int heapLimit();

// Under a bound, blocks of at least this many bytes are mapped apart from the heaps, and a heap
// keeps at most keptFreeAtMost bytes free at its end (keepLittleFree()).
constexpr qint64 mappedApartFrom = qint64(1) << 20;
constexpr qint64 keptFreeAtMost = qint64(8) << 20;

// Where the C library has the settings: the memory a stage frees goes back to the system instead
// of staying with the heaps of the threads that used it, in place of the larger thresholds
// tuneAllocatorForStitching() sets for speed: a --memory-limit then bounds what the process
// holds. Call before a stitch starts.
void keepLittleFree();
// Where the process has an address-space limit and the C library has the settings: bounds the
// allocator's heaps to heapLimit() and keeps little free (keepLittleFree()); otherwise leaves the
// allocator as it is. Call once, at the start of main(), after the allocator's tuning and before
// any thread is started.
void boundHeaps();

// The stack of a new thread (the C library's default, from the stack limit).
qint64 stackBytes();

// The most threads a stitch runs at once on the library's thread count: the library's workers,
// as many of the job's own side by side, a writer and the stitch's own thread.
int stitchThreads();

// The address space the threads of a stitch about to start may still take: a heap for each
// (within heapLimit(); those made already are counted again, for the heap each may add as it
// grows) and the stacks of the threads not running yet.
qint64 addressSpaceReserve();

} // namespace ThreadMemory

} // namespace Engine
