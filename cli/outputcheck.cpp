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

namespace {

// The usage errors of one output name: none given, a suffix of no format, one of the photos.
std::optional<int> checkName(const QString &output, const QStringList &photos, Console &console)
{
    const QString shown = FileName::display(output);
    if (output.isEmpty())
        return console.usageError(QStringLiteral("no output file given (-o OUTPUT)"));
    if (!ImageFile::isWritableName(output))
        return console.usageError(
            QStringLiteral("the output name must end in %1, not \"%2\"").arg(suffixesInWords(), shown));
    if (photos.isEmpty())
        return console.usageError(QStringLiteral("no photos given"));
    for (const QString &photo : photos) {
        if (sameFile(photo, output))
            return console.usageError(QStringLiteral("the output %1 is the photo %2, which it would replace")
                                          .arg(shown, FileName::display(photo)));
    }
    return std::nullopt;
}

// Why output cannot be written, said; empty when it can.
QString targetProblem(const QString &output)
{
    return ImageFile::checkTarget(output).reason();
}

// The quality is JPEG's alone: said when it is given for another format.
void tellQualityIgnored(const Request &request, const QString &output, Console &console)
{
    const ImageFile::Format *format = ImageFile::formatOf(output);
    if (request.qualityGiven && format && format->kind != ImageFile::Kind::Jpeg)
        console.error("warning: --quality is ignored: it sets a JPEG's quality, and ", QLatin1String(format->name),
                      " files are written without loss.");
}

} // namespace

std::optional<int> checkFiles(const Request &request, Console &console)
{
    if (const std::optional<int> ended = checkName(request.output, request.photos, console))
        return ended;
    const QString shown = FileName::display(request.output);
    const QString problem = targetProblem(request.output);
    if (!problem.isEmpty()) {
        console.error(ImageFile::cannotWriteMessage(shown), ' ', problem);
        return CannotWrite;
    }
    if (ImageFile::writesInPlace(request.output))
        console.error("warning: ", ImageFile::inPlaceWarning(shown));
    tellQualityIgnored(request, request.output, console);
    return std::nullopt;
}

std::optional<int> checkPattern(const Request &request, Console &console)
{
    if (request.output.isEmpty())
        return console.usageError(QStringLiteral("no output file given (-o OUTPUT)"));
    if (numberedOutput(request.output, 1) == numberedOutput(request.output, 2))
        return console.usageError(QStringLiteral("with --all the output name must hold %d, where each panorama's "
                                                 "number goes (%%d for a percent sign and a d), not \"%1\"")
                                      .arg(FileName::display(request.output)));
    // No name may be a photo's. The first must be writable, as a single run's output; a later one
    // that cannot be written is only told: the run may make one panorama.
    for (int number = 1; number <= std::max(1, int(request.photos.size()) / 2); ++number) {
        const QString output = numberedOutput(request.output, number);
        if (const std::optional<int> ended = checkName(output, request.photos, console))
            return ended;
        const QString problem = targetProblem(output);
        if (problem.isEmpty())
            continue;
        const QString shown = FileName::display(output);
        if (number == 1) {
            console.error(ImageFile::cannotWriteMessage(shown), ' ', problem);
            return CannotWrite;
        }
        console.error("warning: ", ImageFile::cannotWriteMessage(shown), ' ', problem,
                      " A panorama numbered ", number, " would be lost.");
    }
    tellQualityIgnored(request, numberedOutput(request.output, 1), console);
    return std::nullopt;
}

QString numberedOutput(const QString &pattern, int number)
{
    // %d is the number and %% a percent sign; any other % stands as it is.
    QString output;
    for (int at = 0; at < pattern.size(); ++at) {
        const QChar next = at + 1 < pattern.size() ? pattern.at(at + 1) : QChar();
        if (pattern.at(at) == QLatin1Char('%') && next == QLatin1Char('d')) {
            output += QString::number(number);
            ++at;
        } else if (pattern.at(at) == QLatin1Char('%') && next == QLatin1Char('%')) {
            output += QLatin1Char('%');
            ++at;
        } else {
            output += pattern.at(at);
        }
    }
    return output;
}

} // namespace OutputCheck

} // namespace StitchCommand
