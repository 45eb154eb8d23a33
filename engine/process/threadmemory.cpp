#include "engine/process/threadmemory.h"

#include "engine/process/systemmemory.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>

#include <opencv2/core.hpp>

#include <cstdlib> // defines __GLIBC__ for the C library in use

#include <pthread.h>
#include <sched.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>

namespace Engine {

namespace ThreadMemory {

namespace {

int cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
}

// The bound the user set for the C library, by MALLOC_ARENA_MAX or its tunable; 0 for none.
int userHeapLimit()
{
    bool isNumber = false;
    const int variable = qEnvironmentVariableIntValue("MALLOC_ARENA_MAX", &isNumber);
    if (isNumber && variable > 0)
        return variable;
    const QRegularExpressionMatch tunable = QRegularExpression(QStringLiteral("glibc\\.malloc\\.arena_max=(\\d+)"))
                                                .match(qEnvironmentVariable("GLIBC_TUNABLES"));
    return tunable.hasMatch() ? tunable.captured(1).toInt() : 0;
}

// The threads the process runs now.
int runningThreads()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return std::max(1, line.mid(8).trimmed().toInt());
    }
    return 1;
}

} // namespace

int heapLimit()
{
    int limit = 8 * cores();
    const qint64 addressSpace = SystemMemory::addressSpaceLimit();
    if (addressSpace > 0)
        limit = int(std::clamp<qint64>(addressSpace / (8 * heapReservation), 2, limit));
    const int user = userHeapLimit();
    return user > 0 ? std::min(limit, user) : limit;
}

void keepLittleFree()
{
#if defined(__GLIBC__)
    // A heap gives back only the free space at its end: the buffers of megabytes a stage frees
    // would stay with their heaps while the next stage maps its own. Mapped apart, each goes back
    // whole when it is freed; and what a heap keeps free at its end stays small.
    mallopt(M_MMAP_THRESHOLD, int(mappedApartFrom));
    mallopt(M_TRIM_THRESHOLD, int(keptFreeAtMost));
    mallopt(M_TOP_PAD, int(mappedApartFrom));
#endif
}

void boundHeaps()
{
    if (SystemMemory::addressSpaceLimit() <= 0)
        return;
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, heapLimit());
#endif
    keepLittleFree();
}

qint64 stackBytes()
{
    pthread_attr_t attributes;
    size_t bytes = 8 << 20;
    if (pthread_getattr_default_np(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &bytes);
        pthread_attr_destroy(&attributes);
    }
    return qint64(bytes);
}

int stitchThreads()
{
    return 2 * std::max(1, cv::getNumThreads()) + 2;
}

qint64 addressSpaceReserve()
{
    const int threads = stitchThreads();
    const int heaps = std::min(heapLimit(), threads);
    return heaps * heapReservation + std::max(0, threads - runningThreads()) * stackBytes();
}

} // namespace ThreadMemory

} // namespace Engine
