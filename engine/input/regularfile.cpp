#include "engine/input/regularfile.h"

#include "engine/input/filename.h"
#include "engine/process/systemerror.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Engine {

FileOpening openRegularFile(const QString &fileName, QFile &file, QString *reason)
{
    const int fd = ::open(FileName::encode(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (reason)
            *reason = systemWords(errno);
        return FileOpening::Unreadable;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return FileOpening::NotAFile;
    }
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (reason)
            *reason = systemWords(errno);
        ::close(fd);
        return FileOpening::Unreadable;
    }
    return FileOpening::Opened;
}

} // namespace Engine
