#include "engine/process/systemmemory.h"

#include "engine/process/threadmemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/resource.h>

#include <algorithm>
#include <limits>

namespace Engine {

namespace SystemMemory {

namespace {

constexpr qint64 unknown = -1;

QByteArray contents(const QString &fileName)
{
    QFile file(fileName);
    // Kernel files report no size: read what comes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value after "key" in a file of "key value" lines (kB with unit "kB" when kilobytes says so).
qint64 field(const QByteArray &text, const QByteArray &key, qint64 unit = 1)
{
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && (words[0] == key || words[0] == key + ':')) {
            bool ok = false;
            const qint64 value = words[1].toLongLong(&ok);
            return ok ? value * unit : unknown;
        }
    }
    return unknown;
}

qint64 number(const QByteArray &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : unknown;
}

// A limit file's number; "max" and the huge values cgroup v1 uses for none are no limit.
qint64 limitIn(const QByteArray &text)
{
    constexpr qint64 noLimit = qint64(1) << 60;
    const qint64 value = number(text);
    return value < noLimit ? value : unknown;
}

qint64 smallest(qint64 a, qint64 b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return std::min(a, b);
}

// room, or bytes under bound where that is less.
void lower(Room &room, qint64 bytes, Bound bound)
{
    if (bytes >= 0 && (room.bytes < 0 || bytes < room.bytes))
        room = Room{bytes, bound};
}

qint64 physicalAvailable()
{
    return field(contents(QStringLiteral("/proc/meminfo")), "MemAvailable", 1024);
}

// The room under the address-space limit, less what the threads of a stitch will reserve.
qint64 addressSpaceLeft()
{
    const qint64 limit = addressSpaceLimit();
    if (limit < 0)
        return unknown;
    const qint64 used = field(contents(QStringLiteral("/proc/self/status")), "VmSize", 1024);
    if (used < 0)
        return unknown;
    return std::max<qint64>(0, limit - used - ThreadMemory::addressSpaceReserve());
}

// Room under one group's limit: the limit less what it holds, not counting the file cache the
// kernel drops first.
qint64 groupRoom(const QString &folder, const char *limitFile, const char *usageFile, const QByteArray &cacheKey)
{
    const qint64 limit = limitIn(contents(folder + QLatin1String(limitFile)));
    if (limit < 0)
        return unknown;
    const qint64 usage = std::max<qint64>(0, number(contents(folder + QLatin1String(usageFile))));
    const qint64 cache = std::max<qint64>(0, field(contents(folder + QStringLiteral("/memory.stat")), cacheKey));
    return std::max<qint64>(0, limit - std::max<qint64>(0, usage - cache));
}

// The process's group and all above it, as far as they are visible: inside a container the
// group's path may name folders that the container's view starts below.
qint64 controlGroupRoom()
{
    qint64 room = unknown;
    for (const QByteArray &line : contents(QStringLiteral("/proc/self/cgroup")).split('\n')) {
        const QList<QByteArray> parts = line.split(':');
        if (parts.size() < 3)
            continue;
        const bool unified = parts[0] == "0" && parts[1].isEmpty();
        const bool memory = parts[1].split(',').contains("memory");
        if (!unified && !memory)
            continue;
        const QStringList roots = unified ? QStringList{QStringLiteral("/sys/fs/cgroup"), QStringLiteral("/sys/fs/cgroup/unified")}
                                          : QStringList{QStringLiteral("/sys/fs/cgroup/memory")};
        QString path = QString::fromLocal8Bit(parts.mid(2).join(':'));
        for (;;) {
            for (const QString &root : roots) {
                const QString folder = root + (path == QLatin1String("/") ? QString() : path);
                room = smallest(room, unified ? groupRoom(folder, "/memory.max", "/memory.current", "inactive_file")
                                              : groupRoom(folder, "/memory.limit_in_bytes", "/memory.usage_in_bytes",
                                                          "total_inactive_file"));
            }
            if (path.isEmpty() || path == QLatin1String("/"))
                break;
            path.truncate(std::max<qsizetype>(0, path.lastIndexOf(QLatin1Char('/'))));
            if (path.isEmpty())
                path = QStringLiteral("/");
        }
    }
    return room;
}

} // namespace

Room room()
{
    Room room;
    lower(room, physicalAvailable(), Bound::Physical);
    lower(room, addressSpaceLeft(), Bound::AddressSpace);
    lower(room, controlGroupRoom(), Bound::ControlGroup);
    return room;
}

qint64 available()
{
    return room().bytes;
}

qint64 addressSpaceLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
        || limit.rlim_cur >= rlim_t(std::numeric_limits<qint64>::max()))
        return unknown;
    return qint64(limit.rlim_cur);
}

} // namespace SystemMemory

} // namespace Engine
