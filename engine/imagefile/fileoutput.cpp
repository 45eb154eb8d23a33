#include "engine/imagefile/fileoutput.h"

#include "engine/input/filename.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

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

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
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
        if (::lstat(destination.path.constData(), &info) == 0) {
            if (S_ISLNK(info.st_mode)) {
                if (depth == maxLinkDepth) {
                    destination.failure = WriteFailure::fromSystemError(ELOOP);
                    return destination;
                }
                QByteArray target(static_cast<int>(qMax<off_t>(info.st_size, 0)) + PATH_MAX, Qt::Uninitialized);
                const ssize_t length = ::readlink(destination.path.constData(), target.data(), target.size());
                if (length < 0) {
                    destination.failure = WriteFailure::fromSystemError(errno);
                    return destination;
                }
                target.truncate(static_cast<int>(length));
                // A relative target is relative to the link's folder.
                destination.path = target.startsWith('/') ? target : folderOf(destination.path) + '/' + target;
                continue;
            }
            if (!S_ISREG(info.st_mode)) {
                destination.failure = failure(Cause::NotAFile);
                return destination;
            }
            destination.exists = true;
            destination.mode = info.st_mode;
            int error = 0;
            if (!writableByThisUser(destination.path, &error))
                destination.failure =
                    error == EROFS ? WriteFailure::fromSystemError(EROFS) : failure(Cause::ReadOnlyFile);
            return destination;
        }

        const int error = errno;
        if (error == ENOENT) {
            // A link that leads nowhere is refused: replacing it with a file would lose the link,
            // and making its target could write anywhere the link points.
            if (depth > 0) {
                destination.failure = failure(Cause::DanglingLink, decoded(destination.path));
                return destination;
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
            return destination;
        }
        if (error == ENOTDIR)
            destination.failure = failure(Cause::NotAFolder, decoded(firstNonFolder(destination.path)));
        else
            destination.failure = WriteFailure::fromSystemError(error);
        return destination;
    }
}

// A new, empty file beside destination, with a hidden name made from the destination's and cut
// to the longest name the folder takes. The descriptor, or -1 with errno set.
int createTemporary(const Destination &destination, QByteArray *name)
{
    const QByteArray folder = folderOf(destination.path);
    long nameMax = ::pathconf(folder.constData(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    QByteArray base = nameOf(destination.path);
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
    // Until the file is complete only this user may read it; an existing file's permissions
    // are taken over afterwards, a new file gets the usual ones (the umask applies).
    const mode_t mode = destination.exists ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray suffix(6, Qt::Uninitialized);
        for (char &letter : suffix)
            letter = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        *name = folder + "/." + base + '.' + suffix;
        const int descriptor = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    errno = EEXIST;
    return -1;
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
    QByteArray temporary;
    const int descriptor = createTemporary(destination, &temporary);
    if (descriptor >= 0) {
        ::close(descriptor);
        ::unlink(temporary.constData());
        return WriteFailure();
    }
    const int error = errno;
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
    QByteArray temporary;
    const int descriptor = createTemporary(destination, &temporary);
    if (descriptor >= 0) {
        ::close(descriptor);
        ::unlink(temporary.constData());
        return false;
    }
    return errno == EACCES;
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
    descriptor_ = createTemporary(destination, &temporaryName_);
    if (descriptor_ >= 0) {
        if (destination.exists)
            ::fchmod(descriptor_, destination.mode & 07777); // best effort, as a copy would
        return true;
    }
    const int error = errno;
    temporaryName_.clear();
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
    if (::close(descriptor) != 0 && errno != EINTR) {
        failWithError(errno);
        if (!temporaryName_.isEmpty())
            ::unlink(temporaryName_.constData());
        temporaryName_.clear();
        return false;
    }
    if (!temporaryName_.isEmpty()) {
        const bool renamed = ::rename(temporaryName_.constData(), finalName_.constData()) == 0;
        if (!renamed) {
            failWithError(errno);
            ::unlink(temporaryName_.constData());
        }
        temporaryName_.clear();
        return renamed;
    }
    return true;
}

void FileOutput::discard()
{
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporaryName_.isEmpty()) {
        ::unlink(temporaryName_.constData());
        temporaryName_.clear();
    }
}

} // namespace Engine
