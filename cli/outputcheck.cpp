#include "cli/outputcheck.h"

#include "cli/console.h"
#include "cli/request.h"
#include "cli/stitchcommand.h"
#include "engine/imagefile/imagefile.h"
#include "engine/input/filename.h"

#include <QStringList>

#include <algorithm>

#include <sys/stat.h>

using namespace Engine;

namespace StitchCommand {

namespace OutputCheck {

namespace {

// The same file, whatever the names: the device and the inode, as the system tells them.
bool sameFile(const QString &a, const QString &b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(FileName::encode(a).constData(), &first) == 0 && ::stat(FileName::encode(b).constData(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

QString suffixesInWords()
{
    QStringList suffixes = ImageFile::suffixList();
    const QString last = suffixes.takeLast();
    return suffixes.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

std::optional<int> checkFiles(const Request &request, Console &console)
{
    const QString shown = FileName::display(request.output);
    if (request.output.isEmpty())
        return console.usageError(QStringLiteral("no output file given (-o OUTPUT)"));
    if (!ImageFile::isWritableName(request.output))
        return console.usageError(
            QStringLiteral("the output name must end in %1, not \"%2\"").arg(suffixesInWords(), shown));

    if (request.photos.isEmpty())
        return console.usageError(QStringLiteral("no photos given"));
    for (const QString &photo : request.photos) {
        if (sameFile(photo, request.output))
            return console.usageError(QStringLiteral("the output %1 is the photo %2, which it would replace")
                                          .arg(shown, FileName::display(photo)));
    }
    const QString problem = ImageFile::checkTarget(request.output).reason();
    if (!problem.isEmpty()) {
        console.error(ImageFile::cannotWriteMessage(shown), ' ', problem);
        return CannotWrite;
    }
    if (ImageFile::writesInPlace(request.output))
        console.error("warning: ", ImageFile::inPlaceWarning(shown));
    return std::nullopt;
}

std::optional<int> checkPattern(const Request &request, Console &console)
{
    if (request.output.isEmpty())
        return console.usageError(QStringLiteral("no output file given (-o OUTPUT)"));
    if (!request.output.contains(QLatin1String("%d")))
        return console.usageError(QStringLiteral("with --all the output name must hold %d, where each panorama's "
                                                 "number goes, not \"%1\"")
                                      .arg(request.output));
    if (!ImageFile::isWritableName(request.output))
        return console.usageError(
            QStringLiteral("the output name must end in %1, not \"%2\"").arg(suffixesInWords(), request.output));
    Request numbered = request;
    for (int number = 1; number <= std::max(1, int(request.photos.size()) / 2); ++number) {
        numbered.output = numberedOutput(request.output, number);
        if (const std::optional<int> ended = checkFiles(numbered, console))
            return ended;
    }
    return std::nullopt;
}

QString numberedOutput(const QString &pattern, int number)
{
    return QString(pattern).replace(QLatin1String("%d"), QString::number(number));
}

} // namespace OutputCheck

} // namespace StitchCommand
