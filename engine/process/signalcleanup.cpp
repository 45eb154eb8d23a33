#include "engine/process/signalcleanup.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

#include <pthread.h>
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

// The running job's stop, and the signal that set it.
std::atomic<std::atomic<bool> *> stopFlag{nullptr};
std::atomic<int> stoppedBy{0};
static_assert(std::atomic<std::atomic<bool> *>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

// Removes the listed files and ends the process by signal, from its handler.
void endBy(int signal)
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

void removeListed(int signal)
{
    std::atomic<bool> *const flag = stopFlag.load();
    int none = 0;
    if (flag && signal != SIGQUIT && stoppedBy.compare_exchange_strong(none, signal)) {
        flag->store(true);
        return;
    }
    endBy(signal);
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

void stopOnSignal(std::atomic<bool> *flag)
{
    stopFlag.store(flag);
}

int stopSignal()
{
    return stoppedBy.load();
}

void endIfStopped()
{
    const int signal = stoppedBy.load();
    if (signal == 0)
        return;
    // The signal's handler must not take it again: blocked while the default is restored.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, signal);
    ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    struct sigaction ending {};
    ending.sa_handler = SIG_DFL;
    sigemptyset(&ending.sa_mask);
    ::sigaction(signal, &ending, nullptr);
    for (Slot &slot : listedFiles) {
        if (slot.state.load() == Listed)
            ::unlink(slot.path);
    }
    ::raise(signal);
    ::pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr); // it arrives here and ends the process
    ::_exit(128 + signal);
}

} // namespace SignalCleanup

} // namespace Engine
