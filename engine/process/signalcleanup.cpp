#include "engine/process/signalcleanup.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace Engine {

namespace SignalCleanup {

namespace {

// A handler may only call what is safe in a signal handler: each slot holds its path in place,
// and its state says whether the path is whole.
enum State : int { Free, Filling, Listed };

struct Slot
{
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};

// More than the writes one process has in progress at once.
std::array<Slot, 32> listedFiles;

constexpr std::array<int, 4> cleanedSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void removeListed(int signal)
{
    for (Slot &slot : listedFiles) {
        if (slot.state.load() == Listed)
            ::unlink(slot.path);
    }
    // The signal's own ending: it is blocked while this runs and arrives on return.
    struct sigaction ending {};
    ending.sa_handler = SIG_DFL;
    sigemptyset(&ending.sa_mask);
    ::sigaction(signal, &ending, nullptr);
    ::raise(signal);
}

} // namespace

void install()
{
    for (const int signal : cleanedSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction cleaning {};
        cleaning.sa_handler = &removeListed;
        sigemptyset(&cleaning.sa_mask);
        for (const int other : cleanedSignals)
            sigaddset(&cleaning.sa_mask, other); // one cleanup at a time
        ::sigaction(signal, &cleaning, nullptr);
    }
}

int add(const QByteArray &path)
{
    if (path.isEmpty() || path.size() >= PATH_MAX)
        return -1;
    for (int index = 0; index < int(listedFiles.size()); ++index) {
        Slot &slot = listedFiles[size_t(index)];
        int expected = Free;
        if (!slot.state.compare_exchange_strong(expected, Filling))
            continue;
        std::memcpy(slot.path, path.constData(), size_t(path.size()) + 1);
        slot.state.store(Listed);
        return index;
    }
    return -1;
}

void forget(int slot)
{
    if (slot >= 0 && slot < int(listedFiles.size()))
        listedFiles[size_t(slot)].state.store(Free);
}

} // namespace SignalCleanup

} // namespace Engine
