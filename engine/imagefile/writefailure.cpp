#include "engine/imagefile/writefailure.h"

#include "engine/imagefile/imagefile.h"
#include "engine/process/systemerror.h"

#include <QCoreApplication>

#include <cerrno>

namespace Engine {

namespace {

// The window's texts (the translation keys), read through reason().
const char *const context = "MainWindow";
// The macro only marks the literal for Qt's translation tools and leaves it unchanged. The literal
// is also the lookup key, so a changed wording here finds no translation until the translation
// files follow; a translation must keep %1.
const char *const unknownFormatText = QT_TRANSLATE_NOOP("MainWindow", "The name must end in one of %1.");
const char *const noPictureText = QT_TRANSLATE_NOOP("MainWindow", "There is no picture to write.");
const char *const missingFolderText = QT_TRANSLATE_NOOP("MainWindow", "The folder %1 does not exist.");
const char *const notAFolderText = QT_TRANSLATE_NOOP("MainWindow", "%1 is a file, not a folder.");
const char *const notAFileText = QT_TRANSLATE_NOOP("MainWindow", "It is not a regular file.");
const char *const danglingLinkText =
    QT_TRANSLATE_NOOP("MainWindow", "It is a symbolic link to %1, which does not exist.");
const char *const nameTooLongText = QT_TRANSLATE_NOOP("MainWindow", "The name is longer than the file system allows.");
const char *const readOnlyFileText = QT_TRANSLATE_NOOP("MainWindow", "The existing file is read-only.");
const char *const folderRefusedText = QT_TRANSLATE_NOOP(
    "MainWindow", "The folder %1 does not take a new file, and there is no file of that name this user may write.");
const char *const permissionText = QT_TRANSLATE_NOOP("MainWindow", "This user has no permission to write there.");
const char *const readOnlyDiskText = QT_TRANSLATE_NOOP("MainWindow", "The disk is read-only.");
const char *const diskFullText = QT_TRANSLATE_NOOP("MainWindow", "There is no space left on the disk.");
const char *const quotaText = QT_TRANSLATE_NOOP("MainWindow", "This user's disk quota is used up.");
const char *const fileTooLargeText =
    QT_TRANSLATE_NOOP("MainWindow", "The file would be larger than the disk or the system allows.");
const char *const deviceErrorText =
    QT_TRANSLATE_NOOP("MainWindow", "The disk reported an error while writing (input/output error).");
const char *const systemErrorText = QT_TRANSLATE_NOOP("MainWindow", "The system reported: %1.");
const char *const encoderErrorText = QT_TRANSLATE_NOOP("MainWindow", "The picture could not be encoded: %1.");

QString text(const char *source)
{
    return QCoreApplication::translate(context, source);
}

} // namespace

WriteFailure WriteFailure::fromSystemError(int error)
{
    WriteFailure failure;
    failure.systemError = error;
    switch (error) {
    case EACCES:
    case EPERM:
        failure.cause = Cause::PermissionDenied;
        break;
    case EROFS:
        failure.cause = Cause::ReadOnlyFileSystem;
        break;
    case ENOSPC:
        failure.cause = Cause::DiskFull;
        break;
    case EDQUOT:
        failure.cause = Cause::QuotaExceeded;
        break;
    case EFBIG:
        failure.cause = Cause::FileTooLarge;
        break;
    case EIO:
        failure.cause = Cause::DeviceError;
        break;
    case ENAMETOOLONG:
        failure.cause = Cause::NameTooLong;
        break;
    case EISDIR:
        failure.cause = Cause::NotAFile;
        break;
    default:
        failure.cause = Cause::SystemError;
        failure.detail = systemWords(error);
        break;
    }
    return failure;
}

QString WriteFailure::reason() const
{
    switch (cause) {
    case Cause::None:
        return QString();
    case Cause::UnknownFormat:
        return text(unknownFormatText).arg(ImageFile::suffixList().join(QStringLiteral(", ")));
    case Cause::TooLarge:
        return detail;
    case Cause::NoPicture:
        return text(noPictureText);
    case Cause::MissingFolder:
        return text(missingFolderText).arg(detail);
    case Cause::NotAFolder:
        return text(notAFolderText).arg(detail);
    case Cause::NotAFile:
        return text(notAFileText);
    case Cause::DanglingLink:
        return text(danglingLinkText).arg(detail);
    case Cause::NameTooLong:
        return text(nameTooLongText);
    case Cause::ReadOnlyFile:
        return text(readOnlyFileText);
    case Cause::FolderRefused:
        return text(folderRefusedText).arg(detail);
    case Cause::PermissionDenied:
        return text(permissionText);
    case Cause::ReadOnlyFileSystem:
        return text(readOnlyDiskText);
    case Cause::DiskFull:
        return text(diskFullText);
    case Cause::QuotaExceeded:
        return text(quotaText);
    case Cause::FileTooLarge:
        return text(fileTooLargeText);
    case Cause::DeviceError:
        return text(deviceErrorText);
    case Cause::SystemError:
        return text(systemErrorText).arg(detail.isEmpty() ? systemWords(systemError) : detail);
    case Cause::EncoderError:
        return text(encoderErrorText).arg(detail);
    }
    return QString();
}

} // namespace Engine
