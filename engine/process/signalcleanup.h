#pragma once

#include <QByteArray>

#include <atomic>

namespace Engine {

// Files that go when a signal ends the process: the named temporaries of a write in progress,
// where the file system takes no unnamed file. On SIGINT, SIGTERM, SIGHUP and SIGQUIT each file
// still listed is removed and the signal then ends the process as it would have (the same exit
// status to the shell). A signal the process was started ignoring (nohup, a background job)
// stays ignored. SIGKILL cannot be caught: only unnamed files survive it without a trace.
namespace SignalCleanup {

// Installs the handlers; call once, at the start of main().
void install();

// Lists path (encoded for the system) for removal; the slot to forget it by, or -1 when it
// cannot be listed (a path longer than the system takes, every slot in use).
int add(const QByteArray &path);
// Forgets the file of slot (-1: nothing), once it is removed or has its final name.
void forget(int slot);

// While a job that stops when asked runs (flag: what asks it, JobProgress::cancelFlag()): the
// first SIGINT, SIGTERM or SIGHUP sets flag instead, and the job stops at its next check and lets
// go of its files itself; endIfStopped() then ends the process by that signal. A second one ends
// the process at once, as without a job; so does SIGQUIT. Null: every signal ends it at once.
void stopOnSignal(std::atomic<bool> *flag);
// The signal that asked the job to stop; 0 for none.
int stopSignal();
// Ends the process by the signal that asked the job to stop, as that signal would have ended it
// (the listed files removed, the same exit status to the shell: 130 for SIGINT, 143 for
// SIGTERM); returns at once where no signal asked.
void endIfStopped();

} // namespace SignalCleanup

} // namespace Engine
