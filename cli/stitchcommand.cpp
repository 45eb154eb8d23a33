#include "cli/stitchcommand.h"

#include "engine/filename.h"
#include "engine/imagefile/imagefile.h"
#include "engine/largestrectangle.h"
#include "engine/metadata/colourplan.h"
#include "engine/metadata/photometadata.h"
#include "engine/photoreader.h"
#include "engine/qualitysetting.h"
#include "engine/stitcherconfig.h"
#include "engine/stitchjob.h"
#include "engine/surfaces.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QTextStream>
#include <QVector>

#include <opencv2/stitching.hpp>

#include <algorithm>
#include <optional>
#include <utility>

#include <sys/stat.h>

using namespace Engine;

namespace StitchCommand {

namespace {

using QualitySetting::maxQuality;
using QualitySetting::minQuality;

// ".jpg, .jpeg, .bmp or .png"
QString suffixesInWords()
{
    QStringList suffixes = Engine::ImageFile::suffixList();
    const QString last = suffixes.takeLast();
    return suffixes.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// A file name as the user is shown it: bytes that are no part of a character as \xHH.
QString shown(const QString &fileName)
{
    return FileName::display(fileName);
}

// The same file, whatever the names: the device and the inode, as the system tells them.
bool sameFile(const QString &a, const QString &b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(FileName::encode(a).constData(), &first) == 0 && ::stat(FileName::encode(b).constData(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Why the output cannot be written, said before any work is done; empty when it can be.
QString targetProblem(const QString &output)
{
    return Engine::ImageFile::checkTarget(output).reason();
}

// Why a registration draw failed, for the progress line.
QString registrationFailure(int status)
{
    switch (status) {
    case cv::Stitcher::ERR_HOMOGRAPHY_EST_FAIL:
        return QStringLiteral("the cameras could not be estimated");
    case cv::Stitcher::ERR_CAMERA_PARAMS_ADJUST_FAIL:
        return QStringLiteral("the camera adjustment failed");
    case cv::Stitcher::ERR_NEED_MORE_IMGS:
        return QStringLiteral("too few photos match each other");
    default:
        return QStringLiteral("status %1").arg(status);
    }
}

// One report on the error stream, flushed at once so that each step shows while the next runs.
template <typename... Parts>
void report(QTextStream &err, const Parts &...parts)
{
    (err << ... << parts);
    err.flush();
}

int usageError(QTextStream &err, const QString &program, const QString &message)
{
    report(err, program, ": ", message, "\n\n", usage(program));
    return UsageError;
}

// The stored quality as the app's quality dialog would show it: its slider keeps to the limits.
int storedQuality()
{
    QSettings settings;
    return std::clamp(QualitySetting::read(settings), minQuality, maxQuality);
}

// What the arguments ask for.
struct Request
{
    QString surface;
    int quality = 0;
    bool autoCrop = false;
    QString output;
    QStringList photos;
};

// The request the arguments make; or the exit code, when they end the run: help, the version,
// an option that is not understood. The output and the photos are checked by checkFiles().
std::optional<int> parseArguments(const QStringList &arguments, const QString &program, QTextStream &out,
                                  QTextStream &err, Request &request)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption surfaceOption(QStringLiteral("surface"), QString(), QStringLiteral("KEY"));
    const QCommandLineOption qualityOption(QStringLiteral("quality"), QString(), QStringLiteral("PERCENT"));
    const QCommandLineOption cropOption(QStringLiteral("crop"), QString(), QStringLiteral("MODE"));
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                          QStringLiteral("OUTPUT"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption versionOption(QStringLiteral("version"));
    parser.addOptions({surfaceOption, qualityOption, cropOption, outputOption, helpOption, versionOption});
    if (!parser.parse(arguments))
        return usageError(err, program, parser.errorText());

    if (parser.isSet(helpOption)) {
        out << usage(program);
        return Written;
    }
    if (parser.isSet(versionOption)) {
        out << program << ' ' << QCoreApplication::applicationVersion() << '\n';
        return Written;
    }

    request.surface = parser.isSet(surfaceOption) ? parser.value(surfaceOption)
                                                  : QString::fromLatin1(Surfaces::defaultSurface().key);
    if (!StitcherConfig::createWarper(request.surface))
        return usageError(err, program, QStringLiteral("unknown surface \"%1\"").arg(request.surface));

    if (parser.isSet(qualityOption)) {
        bool isNumber = false;
        request.quality = parser.value(qualityOption).toInt(&isNumber);
        if (!isNumber || request.quality < minQuality || request.quality > maxQuality)
            return usageError(err, program,
                              QStringLiteral("the quality must be a whole number from %1 to %2, not \"%3\"")
                                  .arg(QString::number(minQuality), QString::number(maxQuality),
                                       parser.value(qualityOption)));
    } else {
        request.quality = storedQuality();
    }

    // "auto" is the one way to crop there is; the option leaves room for others.
    request.autoCrop = parser.isSet(cropOption);
    if (request.autoCrop && parser.value(cropOption) != QLatin1String("auto"))
        return usageError(err, program,
                          QStringLiteral("the only crop is \"auto\", not \"%1\"").arg(parser.value(cropOption)));

    request.output = parser.value(outputOption);
    request.photos = parser.positionalArguments();
    return std::nullopt;
}

// The exit code when the request's output or photos end the run before any photo is read, so
// that a long run cannot end in a name it cannot write.
std::optional<int> checkFiles(const Request &request, const QString &program, QTextStream &err)
{
    if (request.output.isEmpty())
        return usageError(err, program, QStringLiteral("no output file given (-o OUTPUT)"));
    if (!ImageFile::isWritableName(request.output))
        return usageError(
            err, program,
            QStringLiteral("the output name must end in %1, not \"%2\"").arg(suffixesInWords(), shown(request.output)));

    if (request.photos.isEmpty())
        return usageError(err, program, QStringLiteral("no photos given"));
    for (const QString &photo : request.photos) {
        if (sameFile(photo, request.output))
            return usageError(
                err, program,
                QStringLiteral("the output %1 is the photo %2, which it would replace").arg(shown(request.output), shown(photo)));
    }
    const QString problem = targetProblem(request.output);
    if (!problem.isEmpty()) {
        report(err, program, ": ", ImageFile::cannotWriteMessage(shown(request.output)), ' ', problem, '\n');
        return CannotWrite;
    }
    if (ImageFile::writesInPlace(request.output))
        report(err, program, ": warning: ", ImageFile::inPlaceWarning(shown(request.output)), '\n');
    return std::nullopt;
}

// Reads the photos as the app's Add Images reads them: the format recognised from the content,
// upright, checked for size and damage before decoding, each with its metadata (into metadata).
// Empty when one cannot be read.
QVector<QImage> readPhotos(const QStringList &photos, const QString &program, QTextStream &err,
                           QVector<PhotoMetadata> &metadata)
{
    QVector<QImage> sources;
    sources.reserve(photos.size());
    for (const QString &photo : photos) {
        PhotoReader::Result read = PhotoReader::read(photo);
        if (!read.succeeded()) {
            report(err, program, ": ", PhotoReader::message(read, shown(photo)), '\n');
            return {};
        }
        report(err, "Loaded ", shown(photo), " (", read.image.width(), " x ", read.image.height(), ")\n");
        sources << read.image;
        metadata << PhotoMetadata::fromFile(photo, read.image.colorSpace());
    }
    return sources;
}

// One line for each photo whose colours the job converted to the panorama's space.
void tellConverted(const StitchResult &result, const QStringList &photos, const QVector<PhotoMetadata> &metadata,
                   QTextStream &err)
{
    for (const int photo : result.converted)
        report(err, "Converted the colours of ", shown(photos.value(photo)), " from ",
               ColourPlan::name(metadata.value(photo).colourSpace), " to ", ColourPlan::name(result.metadata.colourSpace),
               ", the first photo's colour space.\n");
}

// Runs the app's stitching job on the sources (the files photos, with their metadata), which it
// lets go when it returns, and tells how the colours met, how registration went and why it failed.
StitchResult stitchPhotos(QVector<QImage> sources, const QStringList &photos, const QVector<PhotoMetadata> &metadata,
                          const QString &surface, const QString &program, QTextStream &err,
                          const std::function<void(cv::Stitcher &)> &adjustStitcher)
{
    const int photoCount = sources.size();
    report(err, "Stitching ", photoCount, photoCount == 1 ? " photo" : " photos", " onto the ", surface,
           " surface...\n");
    StitchOptions options;
    options.adjustStitcher = adjustStitcher;
    options.anotherDraw = [&](const DrawAttempt &attempt) {
        const QString outcome = attempt.status == cv::Stitcher::OK
                                    ? QStringLiteral(" joined %1 of %2 photos").arg(attempt.joined).arg(attempt.photos)
                                    : QStringLiteral(" failed (%1)").arg(registrationFailure(attempt.status));
        report(err, "Registration with draw ", attempt.draw + 1, " of ", StitcherConfig::registrationDraws, outcome,
               "; trying draw ", attempt.draw + 2, "...\n");
    };
    const StitchResult result = runStitchJob(sources, metadata, surface, options);
    tellConverted(result, photos, metadata, err);
    if (result.drawsTried > 1 && result.succeeded()) {
        const int joined = result.joined.size();
        const QString some =
            joined < photoCount ? QStringLiteral(" (%1 of %2 photos joined)").arg(joined).arg(photoCount) : QString();
        report(err, "Registered with draw ", result.draw + 1, " of ", StitcherConfig::registrationDraws, some, ".\n");
    }
    if (!result.succeeded()) {
        // The app's own message, in English: the command-line tool installs no translator.
        const QString detail = result.outcome == StitchResult::Outcome::LibraryError
                                   ? QStringLiteral(" (%1)").arg(result.message)
                                   : QString();
        report(err, program, ": ", failureCause(result), detail, '\n');
    }
    return result;
}

// The part of the panorama to write: the largest rectangle the photos cover, as a view into the
// panorama's own pixels rather than a copy of them (on a large panorama a copy would add most of
// the panorama's size again), which is covered. Null when nothing is covered.
QImage cropToCovered(const StitchResult &result, const QString &program, QTextStream &err, QRect &covered)
{
    covered = largestCoveredRectangle(result.coverage);
    if (covered.isNull()) {
        report(err, program, ": Cannot crop, the panorama has no covered pixels.\n");
        return QImage();
    }
    report(err, "Cropping to the covered ", covered.width(), " x ", covered.height(), " at (", covered.x(), ", ",
           covered.y(), ")...\n");
    const int pixelBytes = result.panorama.depth() / 8;
    return QImage(result.panorama.constScanLine(covered.top()) + covered.left() * pixelBytes, covered.width(),
                  covered.height(), result.panorama.bytesPerLine(), result.panorama.format());
}

// Writes the panorama with the metadata its file embeds.
int writePanorama(const QImage &panorama, const PanoramaMetadata &metadata, const Request &request,
                  const QString &program, QTextStream &err)
{
    const bool jpeg = ImageFile::formatOf(request.output)->kind == ImageFile::Kind::Jpeg;
    const QString quality = jpeg ? QStringLiteral(", quality %1").arg(request.quality) : QString();
    report(err, "Writing ", shown(request.output), " (", panorama.width(), " x ", panorama.height(), quality, ")...\n");
    WriteFailure failure;
    if (!ImageFile::write(panorama, request.output, request.quality, metadata.blocks(panorama.size()), &failure)) {
        report(err, program, ": ", ImageFile::cannotWriteMessage(shown(request.output)), ' ', failure.reason(), '\n');
        return CannotWrite;
    }
    report(err, "Done.\n");
    return Written;
}

} // namespace

QStringList arguments(int argc, char *argv[])
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << FileName::decode(QByteArray(argv[i]));
    return list;
}

QString usage(const QString &program)
{
    return QStringLiteral(
               "Usage: %1 [--surface %3]\n"
               "       %2 [--quality %4..%5] [--crop auto] -o OUTPUT IMAGE...\n"
               "\n"
               "Joins overlapping photographs into one panorama with the same stitching job as the\n"
               "Vistamosaicer app and writes it in the format of OUTPUT's suffix, as the app saves:\n"
               "%8. The photos are handed to the stitcher in the order given.\n"
               "\n"
               "Options:\n"
               "  --surface KEY        the surface the panorama is projected onto (default: %6)\n"
               "  --quality PERCENT    JPEG quality, %4 to %5 (default: the app's stored quality,\n"
               "                       %7 when none is stored)\n"
               "  --crop auto          cut the panorama to the largest rectangle that the photos\n"
               "                       cover completely, leaving out its empty borders\n"
               "  -o, --output OUTPUT  the file to write, never one of the photos; an existing file\n"
               "                       is only ever replaced by a complete new one\n"
               "  -h, --help           show this help\n"
               "  --version            show the version\n"
               "\n"
               "Exit status: 0 the panorama was written; 1 the photos cannot be stitched;\n"
               "2 a usage error or a photo that cannot be read; 3 the output cannot be written.\n")
        .arg(program, QString(program.size(), QLatin1Char(' ')), Surfaces::keys().join(QLatin1Char('|')),
             QString::number(minQuality), QString::number(maxQuality),
             QString::fromLatin1(Surfaces::defaultSurface().key), QString::number(QualitySetting::defaultQuality))
        .arg(suffixesInWords());
}

int run(const QStringList &arguments, QTextStream &out, QTextStream &err,
        const std::function<void(cv::Stitcher &)> &adjustStitcher)
{
    const QString program = QFileInfo(arguments.value(0, QStringLiteral("vistamosaicer-stitch"))).fileName();
    Request request;
    if (const std::optional<int> ended = parseArguments(arguments, program, out, err, request))
        return *ended;
    if (const std::optional<int> ended = checkFiles(request, program, err))
        return *ended;

    QVector<PhotoMetadata> metadata;
    QVector<QImage> sources = readPhotos(request.photos, program, err, metadata);
    if (sources.isEmpty())
        return UsageError;

    const StitchResult result =
        stitchPhotos(std::move(sources), request.photos, metadata, request.surface, program, err, adjustStitcher);
    if (!result.succeeded())
        return CannotStitch;

    // The crop is a view into the result's pixels, which stays alive until the file is written.
    QRect kept = result.panorama.rect();
    const QImage panorama = request.autoCrop ? cropToCovered(result, program, err, kept) : result.panorama;
    if (panorama.isNull())
        return CannotStitch;
    return writePanorama(panorama, result.metadata.cropped(kept), request, program, err);
}

} // namespace StitchCommand
