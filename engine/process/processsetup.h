#pragma once

namespace Engine {

// What every process of the program sets up before it does anything else: the app, the
// command line, the benchmarks and the tests (initTestEnvironment()) alike.
namespace ProcessSetup {

// Whether the allocator is tuned for stitching (tuneAllocatorForStitching()), as the program
// runs; the benchmarks' library side keeps the C library's defaults.
enum class Allocator { Tuned, Defaults };

// A write past a file size limit (ulimit -f) fails with its reason and its temporary is removed,
// instead of SIGXFSZ ending the process halfway; a write interrupted by Ctrl+C or a kill leaves
// no temporary behind (SignalCleanup); the allocator as asked, its heaps bounded under an
// address-space limit (ThreadMemory::boundHeaps()); the thread limit the user set
// (applyThreadLimit()); the application's names and version, so that the stored settings are
// its own (AppIdentity); the largest photo the image reader takes (PhotoLimits). Call once, at
// the start of main(), as soon as the application object is made.
void apply(Allocator allocator = Allocator::Tuned);

} // namespace ProcessSetup

} // namespace Engine
