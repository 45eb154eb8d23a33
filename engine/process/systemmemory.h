#pragma once

#include <QtGlobal>

namespace Engine {

// How much more memory this process can get before the system refuses it or kills it.
namespace SystemMemory {

// What bounds the memory the process can still get.
enum class Bound {
    None,         // nothing the process can read (not Linux)
    Physical,     // the memory the system has available
    AddressSpace, // the process's address-space limit (ulimit -v)
    ControlGroup, // the memory limit of its control group (a container's, a service's)
};

struct Room
{
    qint64 bytes = -1; // -1 for no bound known
    Bound bound = Bound::None;
};

// The smallest of: the physical memory the system reports available (MemAvailable: free
// memory and the caches it can drop), the room left under the process's address-space limit
// (RLIMIT_AS) less what the threads of a stitch will reserve of it
// (ThreadMemory::addressSpaceReserve()), and the room left under the memory limit of its control
// group and every group above it (cgroup v2 memory.max or v1 memory.limit_in_bytes, less the
// usage the kernel cannot reclaim); with what bounds it.
Room room();
// room().bytes: -1 when none of them can be read (not Linux).
qint64 available();

// The process's address-space limit in bytes; -1 for none.
qint64 addressSpaceLimit();

} // namespace SystemMemory

} // namespace Engine
