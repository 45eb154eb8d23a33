#pragma once

#include <QString>

class QFile;

namespace Engine {

// How opening a photo file for reading went.
enum class FileOpening {
    Opened,
    Unreadable, // missing, not permitted, ... (reason says why)
    NotAFile,   // a folder, a pipe, a device
};

// Opens fileName (FileName's bytes) into file for reading, only if it is a regular file: the type
// is checked on the opened file itself, and the open does not wait (a pipe without a writer
// would block a plain open); the file then reads as any file does, waiting for its data. reason,
// when given, gets the system's words where the file cannot be opened. Every photo file is
// opened here: its pixels, its size and its metadata.
FileOpening openRegularFile(const QString &fileName, QFile &file, QString *reason = nullptr);

} // namespace Engine
