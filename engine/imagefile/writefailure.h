#pragma once

#include <QString>

namespace Engine {

// Why a picture file cannot be written, or why writing it failed: one cause for each thing a
// user can do something about, with the sentence that tells them.
struct WriteFailure
{
    enum class Cause {
        None,               // nothing failed
        UnknownFormat,      // the name's suffix chooses no format the program writes
        TooLarge,           // the picture is larger than the format holds (detail: the reason)
        NoPicture,          // there was nothing to write
        MissingFolder,      // the folder does not exist (detail: the folder)
        NotAFolder,         // a part of the path is a file (detail: that part)
        NotAFile,           // the name is a folder, a device or a pipe
        DanglingLink,       // the name is a symbolic link to nothing (detail: the link's target)
        NameTooLong,        // the name is longer than the file system takes
        ReadOnlyFile,       // the file exists and this user may not write it
        FolderRefused,      // the folder takes no new file, and no file of the name may be written
                            // in its place (detail: the folder)
        PermissionDenied,   // the system refused this user
        ReadOnlyFileSystem, // the disk is mounted read-only
        DiskFull,           // no space left on the disk
        QuotaExceeded,      // this user's disk quota is used up
        FileTooLarge,       // the file grew past what the file system or a process limit allows
        DeviceError,        // the disk reported an input/output error
        SystemError,        // any other error of the system (systemError says which)
        EncoderError,       // the encoder failed (detail: its own words)
    };

    Cause cause = Cause::None;
    QString detail;      // what the reason names; see the causes
    int systemError = 0; // the system's error number, where the system reported the failure

    bool failed() const { return cause != Cause::None; }

    // The cause of the system's error number (errno) as reported by a call on a file.
    static WriteFailure fromSystemError(int error);

    // One sentence for the user. The texts belong to the main window (translation context
    // MainWindow); where no translator is installed, as in the command line, they are English.
    QString reason() const;
};

} // namespace Engine
