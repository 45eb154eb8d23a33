#pragma once

#include <QByteArray>

#include <sys/types.h>

namespace Engine {

// The files a write or a spill keeps while it is not done, made so that an interrupted process
// leaves none behind: unnamed files (O_TMPFILE) where the file system has them, which vanish
// with the process whatever ends it; hidden named files elsewhere, listed in SignalCleanup.
// Paths are encoded for the system; each function returns -1 or an error number with errno.
namespace TemporaryFiles {

// A new, empty file in folder without a name, open for writing (readToo: and reading). The
// descriptor, or -1 with errno set: EOPNOTSUPP (or what noUnnamedFiles() takes) where the file
// system or the kernel has no unnamed files, or naming one later is impossible (no /proc).
int createUnnamed(const QByteArray &folder, mode_t mode, bool readToo = false);
// Whether createUnnamed() failed only for want of unnamed files, so that a named file may do.
bool noUnnamedFiles(int error);
// Names the unnamed file open as descriptor path; 0, or the error number (EEXIST: taken).
int linkUnnamed(int descriptor, const QByteArray &path);

// A hidden name beside path: a dot, path's name cut to what the folder takes, a dot and six
// random characters.
QByteArray hiddenNameBeside(const QByteArray &path);
// A new, empty file under a hidden name beside path (in name), listed for removal on a signal
// (its slot in cleanupSlot). The descriptor, or -1 with errno set.
int createHidden(const QByteArray &path, mode_t mode, QByteArray *name, int *cleanupSlot);

// Whether unnamed files are made where the file system has them (the default); off, every
// folder is taken as one without them (the tests of the named way).
void setUnnamedFiles(bool allowed);

} // namespace TemporaryFiles

} // namespace Engine
