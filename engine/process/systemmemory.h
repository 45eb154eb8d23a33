#pragma once

#include <QtGlobal>

namespace Engine {

// How much more memory this process can get before the system refuses it or kills it.
namespace SystemMemory {

// The smallest of: the physical memory the system reports available (MemAvailable: free
// memory and the caches it can drop), the room left under the process's address-space limit
// (RLIMIT_AS), and the room left under the memory limit of its control group and every group
// above it (cgroup v2 memory.max or v1 memory.limit_in_bytes, less the usage the kernel cannot
// reclaim). -1 when none of them can be read (not Linux).
qint64 available();

} // namespace SystemMemory

} // namespace Engine
