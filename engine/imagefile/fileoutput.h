#pragma once

#include "engine/imagefile/writefailure.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace Engine {

// One file written all or nothing. The bytes go to a temporary, which replaces the file only
// when commit() finds every byte written and on the disk; a failed or abandoned write removes
// the temporary and leaves an existing file whole. The temporary is an unnamed file in the
// file's folder (O_TMPFILE), named only once complete, so that even a process killed halfway
// leaves nothing; where the file system has no unnamed files it is a hidden file beside the
// file, removed on the signals that end a process (SignalCleanup).
//
// The name is checked first, and each problem has its cause (WriteFailure): a missing folder, a
// part of the path that is a file, a name that is not a regular file, a symbolic link to nothing
// (refused, rather than replaced by a file where the link was), a name too long, an existing
// file this user may not write. A symbolic link to a file writes that file and keeps the link.
//
// Where the folder refuses the temporary but the existing file may be written (a shared folder,
// a read-only folder with a writable file in it), the file is written in place, as any editor
// would. The trade-off: there, and only there, a write that fails halfway (a full disk, an
// encoder error) leaves the file cut short instead of whole.
//
// Every failing call of the system is kept with its error number, so the failure names its
// real cause (no space, no permission, ...). After the first failure every call fails.
class FileOutput
{
public:
    FileOutput() = default;
    ~FileOutput(); // discards what is not committed
    FileOutput(const FileOutput &) = delete;
    FileOutput &operator=(const FileOutput &) = delete;

    // Whether open(fileName) could succeed, checked without writing anything: the name and the
    // folder as open() checks them, and a temporary made and removed again. The format and the
    // disk space are not checked.
    static WriteFailure check(const QString &fileName);
    // Whether open(fileName) would write the existing file in place (its folder takes no new
    // file): the one write that can lose the file as it was, when it fails or is interrupted.
    static bool writesInPlace(const QString &fileName);

    bool open(const QString &fileName);
    // Writes into an open descriptor (a pipe, a device), taken over and closed at the end;
    // nothing is renamed.
    bool adopt(int descriptor);

    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // At a position of the file, which stays where it was.
    bool writeAt(qint64 offset, const char *data, qint64 size);
    // Reads at the current position: the bytes read, 0 at the end, -1 on failure.
    qint64 read(char *data, qint64 size);
    bool seek(qint64 offset);
    qint64 position() const { return position_; }
    qint64 size() const; // -1 on failure
    // Asks the disk for the file's final size up front, so that a disk too small says so
    // before any work. Where the file system cannot reserve space, nothing happens.
    bool reserve(qint64 bytes);

    // Completes the file: on the disk and under its name. False, with the file as it was
    // before, when anything failed.
    bool commit();
    // Gives up: the temporary is removed.
    void discard();

    bool isOpen() const { return descriptor_ >= 0; }
    bool writesInPlace() const { return isOpen() && !unnamed_ && temporaryName_.isEmpty(); }
    const WriteFailure &failure() const { return failure_; }
    // Records a failure of the caller's (an encoder's); the first failure is the one kept.
    void fail(const WriteFailure &failure);

private:
    bool failWithError(int error);
    // Names the complete unnamed file; 0 or the system's error number.
    int nameUnnamed(int descriptor);

    int descriptor_ = -1;
    qint64 position_ = 0;
    QByteArray finalName_;     // the file replaced at commit(), encoded for the system
    QByteArray temporaryName_; // the named temporary; empty for an unnamed one, while writing in
                               // place or into an adopted descriptor
    int cleanupSlot_ = -1;     // the named temporary's in SignalCleanup
    bool unnamed_ = false;     // writing into an unnamed temporary
    WriteFailure failure_;
};

} // namespace Engine
