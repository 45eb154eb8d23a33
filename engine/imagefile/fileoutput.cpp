#include "engine/imagefile/fileoutput.h"

#include "engine/input/filename.h"
#include "engine/imagefile/temporaryfiles.h"
#include "engine/process/signalcleanup.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Engine {

namespace {

using Cause = WriteFailure::Cause;

// As many links as the system follows (its ELOOP limit).
constexpr int maxLinkDepth = 40;

WriteFailure failure(Cause cause, const QString &detail = QString())
{
    WriteFailure result;
    result.cause = cause;
    result.detail = detail;
    return result;
}

// A path of the system's, as the user is shown it.
QString decoded(const QByteArray &path)
{
    return FileName::display(FileName::decode(path));
}

// The folder part of an encoded path: "." for a bare name, "/" for a name in the root.
QByteArray folderOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

bool writableByThisUser(const QByteArray &path, int *error)
{
    // The effective user, the one whose rights open() uses.
    if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) == 0)
        return true;
    *error = errno;
    return false;
}

// The first part of path, from the left, that exists but is not a folder.
QByteArray firstNonFolder(const QByteArray &path)
{
    int from = path.startsWith('/') ? 1 : 0;
    for (;;) {
        const int slash = path.indexOf('/', from);
        if (slash < 0)
            return path;
        const QByteArray part = path.left(slash);
        struct stat info {};
        if (::stat(part.constData(), &info) == 0 && !S_ISDIR(info.st_mode))
            return part;
        from = slash + 1;
    }
}

// Where a write of a name goes, found without changing anything: the name with its symbolic
// links followed, and whether a regular file is there.
struct Destination
{
    QByteArray path;
    bool exists = false;
    mode_t mode = 0;
    WriteFailure failure;
};

// Follows the symbolic link at destination.path (lstat's info) one step; false with the failure
// where it cannot be read or leads too deep.
bool followLink(Destination &destination, const struct stat &info, int depth)
{
    if (depth == maxLinkDepth) {
        destination.failure = WriteFailure::fromSystemError(ELOOP);
        return false;
    }
    QByteArray target(static_cast<int>(qMax<off_t>(info.st_size, 0)) + PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(destination.path.constData(), target.data(), target.size());
    if (length < 0) {
        destination.failure = WriteFailure::fromSystemError(errno);
        return false;
    }
    target.truncate(static_cast<int>(length));
    // A relative target is relative to the link's folder.
    destination.path = target.startsWith('/') ? target : folderOf(destination.path) + '/' + target;
    return true;
}

// destination.path is there (lstat's info, no link): a regular file this user may write.
void existingFile(Destination &destination, const struct stat &info)
{
    if (!S_ISREG(info.st_mode)) {
        destination.failure = failure(Cause::NotAFile);
        return;
    }
    destination.exists = true;
    destination.mode = info.st_mode;
    int error = 0;
    if (!writableByThisUser(destination.path, &error))
        destination.failure = error == EROFS ? WriteFailure::fromSystemError(EROFS) : failure(Cause::ReadOnlyFile);
}

// Nothing is at destination.path (lstat's error): a new file, in a folder that is there. A link
// that leads nowhere (depth past 0) is refused: replacing it with a file would lose the link,
// and making its target could write anywhere the link points.
void missingFile(Destination &destination, int error, int depth, const QString &fileName)
{
    if (error == ENOTDIR) {
        destination.failure = failure(Cause::NotAFolder, decoded(firstNonFolder(destination.path)));
        return;
    }
    if (error != ENOENT) {
        destination.failure = WriteFailure::fromSystemError(error);
        return;
    }
    if (depth > 0) {
        destination.failure = failure(Cause::DanglingLink, decoded(destination.path));
        return;
    }
    const QByteArray folder = folderOf(destination.path);
    struct stat folderInfo {};
    if (::stat(folder.constData(), &folderInfo) != 0) {
        const int folderError = errno;
        if (folderError == ENOENT)
            destination.failure = failure(Cause::MissingFolder, FileName::display(QFileInfo(fileName).path()));
        else if (folderError == ENOTDIR)
            destination.failure = failure(Cause::NotAFolder, decoded(firstNonFolder(folder)));
        else
            destination.failure = WriteFailure::fromSystemError(folderError);
    } else if (!S_ISDIR(folderInfo.st_mode)) {
        destination.failure = failure(Cause::NotAFolder, decoded(folder));
    }
}

Destination destinationOf(const QString &fileName)
{
    Destination destination;
    destination.path = FileName::encode(fileName);
    if (destination.path.isEmpty()) {
        destination.failure = failure(Cause::NotAFile);
        return destination;
    }
    for (int depth = 0;; ++depth) {
        struct stat info {};
        if (::lstat(destination.path.constData(), &info) != 0) {
            missingFile(destination, errno, depth, fileName);
            return destination;
        }
        if (!S_ISLNK(info.st_mode)) {
            existingFile(destination, info);
            return destination;
        }
        if (!followLink(destination, info, depth))
            return destination;
    }
}

// A new, empty file for destination's bytes: unnamed where the file system allows it (name
// cleared), else a hidden file beside destination (its name in name, listed for removal on a
// signal in cleanupSlot). The descriptor, or -1 with errno set.
int createTemporary(const Destination &destination, QByteArray *name, int *cleanupSlot)
{
    name->clear();
    // Until the file is complete only this user may read it; an existing file's permissions
    // are taken over afterwards, a new file gets the usual ones (the umask applies).
    const mode_t mode = destination.exists ? 0600 : 0666;
    const int unnamed = TemporaryFiles::createUnnamed(folderOf(destination.path), mode);
    if (unnamed >= 0 || !TemporaryFiles::noUnnamedFiles(errno))
        return unnamed;
    return TemporaryFiles::createHidden(destination.path, mode, name, cleanupSlot);
}

// Removes a temporary made by createTemporary() (nothing for an unnamed one).
void removeTemporary(QByteArray *name, int *cleanupSlot)
{
    if (!name->isEmpty())
        ::unlink(name->constData());
    name->clear();
    SignalCleanup::forget(*cleanupSlot);
    *cleanupSlot = -1;
}

// Whether a temporary can be made for destination: made and removed again.
int probeTemporary(const Destination &destination)
{
    QByteArray temporary;
    int slot = -1;
    const int descriptor = createTemporary(destination, &temporary, &slot);
    const int error = errno;
    if (descriptor >= 0)
        ::close(descriptor);
    removeTemporary(&temporary, &slot);
    return descriptor >= 0 ? 0 : error;
}

// The cause of a temporary that could not be made in destination's folder.
WriteFailure temporaryFailure(const Destination &destination, int error)
{
    if (error == EACCES || error == EPERM)
        return failure(Cause::FolderRefused, decoded(folderOf(destination.path)));
    return WriteFailure::fromSystemError(error);
}

} // namespace

FileOutput::~FileOutput()
{
    discard();
}

WriteFailure FileOutput::check(const QString &fileName)
{
    const Destination destination = destinationOf(fileName);
    if (destination.failure.failed())
        return destination.failure;
    const int error = probeTemporary(destination);
    if (error == 0)
        return WriteFailure();
    // The folder takes no new file, but the existing file may be written in place.
    if (error == EACCES && destination.exists)
        return WriteFailure();
    return temporaryFailure(destination, error);
}

bool FileOutput::writesInPlace(const QString &fileName)
{
    const Destination destination = destinationOf(fileName);
    if (destination.failure.failed() || !destination.exists)
        return false;
    return probeTemporary(destination) == EACCES;
}

bool FileOutput::open(const QString &fileName)
{
    discard();
    failure_ = WriteFailure();
    position_ = 0;
    const Destination destination = destinationOf(fileName);
    if (destination.failure.failed()) {
        failure_ = destination.failure;
        return false;
    }
    finalName_ = destination.path;
    descriptor_ = createTemporary(destination, &temporaryName_, &cleanupSlot_);
    if (descriptor_ >= 0) {
        unnamed_ = temporaryName_.isEmpty();
        if (destination.exists)
            ::fchmod(descriptor_, destination.mode & 07777); // best effort, as a copy would
        return true;
    }
    const int error = errno;
    if (error == EACCES && destination.exists) {
        descriptor_ = ::open(finalName_.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (descriptor_ >= 0)
            return true;
        failure_ = WriteFailure::fromSystemError(errno);
        return false;
    }
    failure_ = temporaryFailure(destination, error);
    return false;
}

bool FileOutput::adopt(int descriptor)
{
    discard();
    failure_ = WriteFailure();
    position_ = 0;
    finalName_.clear();
    temporaryName_.clear();
    descriptor_ = descriptor;
    return descriptor_ >= 0;
}

bool FileOutput::failWithError(int error)
{
    fail(WriteFailure::fromSystemError(error));
    return false;
}

void FileOutput::fail(const WriteFailure &failure)
{
    if (!failure_.failed())
        failure_ = failure;
}

bool FileOutput::write(const char *data, qint64 size)
{
    if (!isOpen() || failure_.failed())
        return false;
    while (size > 0) {
        const ssize_t written = ::write(descriptor_, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return failWithError(errno);
        }
        if (written == 0)
            return failWithError(ENOSPC); // a device that takes nothing more
        data += written;
        size -= written;
        position_ += written;
    }
    return true;
}

bool FileOutput::writeAt(qint64 offset, const char *data, qint64 size)
{
    if (!isOpen() || failure_.failed())
        return false;
    while (size > 0) {
        const ssize_t written = ::pwrite(descriptor_, data, static_cast<size_t>(size), offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return failWithError(errno);
        }
        if (written == 0)
            return failWithError(ENOSPC);
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

qint64 FileOutput::read(char *data, qint64 size)
{
    if (!isOpen() || failure_.failed())
        return -1;
    for (;;) {
        const ssize_t got = ::read(descriptor_, data, static_cast<size_t>(size));
        if (got >= 0) {
            position_ += got;
            return got;
        }
        if (errno != EINTR) {
            failWithError(errno);
            return -1;
        }
    }
}

bool FileOutput::seek(qint64 offset)
{
    if (!isOpen() || failure_.failed())
        return false;
    if (::lseek(descriptor_, offset, SEEK_SET) < 0)
        return failWithError(errno);
    position_ = offset;
    return true;
}

qint64 FileOutput::size() const
{
    struct stat info {};
    if (!isOpen() || ::fstat(descriptor_, &info) != 0)
        return -1;
    return info.st_size;
}

bool FileOutput::reserve(qint64 bytes)
{
    if (!isOpen() || failure_.failed())
        return false;
    // fallocate() and not posix_fallocate(): where the file system has no way to reserve, the
    // latter writes the whole file once more.
    if (::fallocate(descriptor_, 0, 0, bytes) == 0)
        return true;
    const int error = errno;
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        return failWithError(error);
    return true;
}

bool FileOutput::commit()
{
    if (!isOpen())
        return false;
    if (failure_.failed()) {
        discard();
        return false;
    }
    // A network file system may report a full disk only here; that a descriptor cannot be
    // synchronised at all (a pipe, a device) is no failure.
    if (::fsync(descriptor_) != 0 && (errno == EIO || errno == ENOSPC || errno == EDQUOT)) {
        failWithError(errno);
        discard();
        return false;
    }
    const int descriptor = descriptor_;
    descriptor_ = -1;
    // Named before it is closed: an unnamed file goes with its descriptor.
    const int named = unnamed_ ? nameUnnamed(descriptor) : 0;
    unnamed_ = false;
    if (named != 0)
        failWithError(named);
    if (::close(descriptor) != 0 && errno != EINTR && named == 0)
        failWithError(errno);
    if (temporaryName_.isEmpty() || failure_.failed()) {
        removeTemporary(&temporaryName_, &cleanupSlot_);
        return !failure_.failed();
    }
    const bool renamed = ::rename(temporaryName_.constData(), finalName_.constData()) == 0;
    if (!renamed)
        failWithError(errno);
    else
        temporaryName_.clear();
    removeTemporary(&temporaryName_, &cleanupSlot_);
    return renamed;
}

int FileOutput::nameUnnamed(int descriptor)
{
    // A new file takes its name at once. An existing one is replaced by renaming a named twin
    // over it, so that its name never shows a part of the new file.
    const int error = TemporaryFiles::linkUnnamed(descriptor, finalName_);
    if (error != EEXIST)
        return error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray twin = TemporaryFiles::hiddenNameBeside(finalName_);
        const int twinError = TemporaryFiles::linkUnnamed(descriptor, twin);
        if (twinError == EEXIST)
            continue;
        if (twinError == 0) {
            temporaryName_ = twin; // renamed by commit()
            cleanupSlot_ = SignalCleanup::add(twin);
        }
        return twinError;
    }
    return EEXIST;
}

void FileOutput::discard()
{
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    unnamed_ = false;
    removeTemporary(&temporaryName_, &cleanupSlot_);
}



} // namespace Engine
