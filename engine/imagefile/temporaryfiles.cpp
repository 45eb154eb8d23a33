#include "engine/imagefile/temporaryfiles.h"

#include "engine/process/signalcleanup.h"

#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <unistd.h>

namespace Engine {

namespace TemporaryFiles {

namespace {

std::atomic<bool> unnamedFilesAllowed{true};

// The folder part of path: "." for a bare name, "/" for a name in the root.
QByteArray folderOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

} // namespace

int createUnnamed(const QByteArray &folder, mode_t mode, bool readToo)
{
    // The file is named through its link in /proc; without /proc it could never be named.
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    if (!procFds || !unnamedFilesAllowed.load()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(folder.constData(), O_TMPFILE | (readToo ? O_RDWR : O_WRONLY) | O_CLOEXEC, mode);
}

bool noUnnamedFiles(int error)
{
    // EISDIR and EINVAL: kernels and file systems older than O_TMPFILE.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

int linkUnnamed(int descriptor, const QByteArray &path)
{
    const QByteArray own = "/proc/self/fd/" + QByteArray::number(descriptor);
    return ::linkat(AT_FDCWD, own.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

QByteArray hiddenNameBeside(const QByteArray &path)
{
    const QByteArray folder = folderOf(path);
    long nameMax = ::pathconf(folder.constData(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    QByteArray base = path.mid(path.lastIndexOf('/') + 1);
    const int room = static_cast<int>(nameMax) - 8; // the dot before, the dot and six characters after
    if (base.size() > room) {
        base.truncate(qMax(room, 0));
        // Not in the middle of a UTF-8 character.
        while (!base.isEmpty() && (static_cast<uchar>(base.back()) & 0xC0) == 0x80)
            base.chop(1);
        if (!base.isEmpty() && (static_cast<uchar>(base.back()) & 0xC0) == 0xC0)
            base.chop(1);
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(6, Qt::Uninitialized);
    for (char &letter : suffix)
        letter = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return folder + "/." + base + '.' + suffix;
}

int createHidden(const QByteArray &path, mode_t mode, QByteArray *name, int *cleanupSlot)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = hiddenNameBeside(path);
        const int descriptor = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (descriptor >= 0) {
            *cleanupSlot = SignalCleanup::add(*name);
            return descriptor;
        }
        if (errno != EEXIST) {
            const int error = errno;
            name->clear();
            errno = error;
            return -1;
        }
    }
    name->clear();
    errno = EEXIST;
    return -1;
}

void setUnnamedFiles(bool allowed)
{
    unnamedFilesAllowed.store(allowed);
}

} // namespace TemporaryFiles

} // namespace Engine
