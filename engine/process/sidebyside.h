#pragma once

#include <functional>

namespace Engine {

// Runs job(0) .. job(count - 1) on up to workers threads at once (the calling thread among them),
// each index once, started in ascending order; once a job returns false no further one is
// started. False when any returned false. A job that throws ends the program's work the same
// way: the first exception is thrown again here once every thread has stopped.
bool runSideBySide(int count, int workers, const std::function<bool(int)> &job);

} // namespace Engine
