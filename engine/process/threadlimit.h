#pragma once

namespace Engine {

// Applies OPENCV_FOR_THREADS_NUM, when set to a positive number, as the number of threads the
// stitching may use. The library reads that variable but, built on TBB as Debian's is, does not
// apply it; a user who sets it expects the stitch to keep to it. Call once, at the start of
// main().
void applyThreadLimit();

} // namespace Engine
