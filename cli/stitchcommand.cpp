#include "cli/stitchcommand.h"

#include "engine/input/filename.h"
#include "engine/compose/fullsizepanorama.h"
#include "engine/compose/spilledphotos.h"
#include "engine/imagefile/imagefile.h"
#include "engine/job/jobbudget.h"
#include "engine/crop/largestrectangle.h"
#include "engine/job/memorysize.h"
#include "engine/metadata/colourplan.h"
#include "engine/metadata/photometadata.h"
#include "engine/input/photoreader.h"
#include "engine/imagefile/qualitysetting.h"
#include "engine/stitcher/stitcherconfig.h"
#include "engine/job/stitchjob.h"
#include "engine/stitcher/surfaces.h"
#include "engine/job/memorybudget.h"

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
    std::optional<qint64> memoryLimit; // bytes the job may take; none for what the system gives
    bool all = false; // every panorama, output a pattern with %d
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
    const QCommandLineOption memoryOption(QStringLiteral("memory-limit"), QString(), QStringLiteral("SIZE"));
    const QCommandLineOption allOption(QStringLiteral("all"));
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                          QStringLiteral("OUTPUT"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption versionOption(QStringLiteral("version"));
    parser.addOptions({surfaceOption, qualityOption, cropOption, memoryOption, allOption, outputOption, helpOption, versionOption});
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

    if (parser.isSet(memoryOption)) {
        const std::optional<qint64> limit = MemorySize::parse(parser.value(memoryOption));
        if (!limit)
            return usageError(err, program,
                              QStringLiteral("the memory limit must be a size such as 2G, 512M or 1.5G, not \"%1\"")
                                  .arg(parser.value(memoryOption)));
        request.memoryLimit = limit;
    }

    request.all = parser.isSet(allOption);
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
// The decoded pictures are kept for the job as the budget allows (JobBudget::keepsDecoded); the
// job reads the others again, one at a time. Empty when one cannot be read.
std::optional<JobPhotos> readPhotos(const QStringList &photos, const MemoryBudget &budget, const QString &program,
                                    QTextStream &err, QVector<PhotoMetadata> &metadata)
{
    QVector<QImage> decoded;
    QVector<QSize> sizes;
    qint64 kept = 0;
    for (const QString &photo : photos) {
        PhotoReader::Result read = PhotoReader::read(photo);
        if (!read.succeeded()) {
            report(err, program, ": ", PhotoReader::message(read, shown(photo)), '\n');
            return std::nullopt;
        }
        report(err, "Loaded ", shown(photo), " (", read.image.width(), " x ", read.image.height(), ")\n");
        metadata << PhotoMetadata::fromFile(photo, read.image.colorSpace());
        sizes << read.image.size();
        kept += read.image.sizeInBytes();
        decoded << (JobBudget::keepsDecoded(kept, budget) ? read.image : QImage());
    }
    return JobPhotos::fromFiles(photos, sizes, decoded);
}

// The exit code when the photos' headers show that they must go to the temporary folder, which
// cannot take them: said before any photo is decoded. The job checks the folder again where it
// finds out later that the photos go there.
std::optional<int> checkTemporaryFolder(const Request &request, const MemoryBudget &budget, const QString &program,
                                        QTextStream &err)
{
    qint64 photosBytes = 0;
    for (const QString &photo : request.photos)
        photosBytes += JobBudget::photoBytes(PhotoReader::headerSize(photo).expandedTo(QSize(0, 0)));
    if (!JobBudget::spillsPhotos(photosBytes, budget))
        return std::nullopt;
    const WriteFailure problem = SpilledPhotos::folderProblem(photosBytes);
    if (!problem.failed())
        return std::nullopt;
    StitchResult refused;
    refused.outcome = StitchResult::Outcome::TemporaryFolder;
    refused.message = problem.reason();
    report(err, program, ": ", failureMessage(refused), '\n');
    return CannotWrite;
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

// Tells of a registration draw that is followed by another.
std::function<void(const DrawAttempt &)> drawReporter(QTextStream &err)
{
    return [&err](const DrawAttempt &attempt) {
        const QString outcome = attempt.status == cv::Stitcher::OK
                                    ? QStringLiteral(" joined %1 of %2 photos").arg(attempt.joined).arg(attempt.photos)
                                    : QStringLiteral(" failed (%1)").arg(registrationFailure(attempt.status));
        report(err, "Registration with draw ", attempt.draw + 1, " of ", StitcherConfig::registrationDraws, outcome,
               "; trying draw ", attempt.draw + 2, "...\n");
    };
}

// The job's options for a request, as both the single and the every-panorama runs use them:
// its memory limit, panoramas too large to hold kept for composing into the file, and each
// registration draw told on err.
StitchOptions jobOptions(const MemoryBudget &budget, QTextStream &err,
                         const std::function<void(cv::Stitcher &)> &adjustStitcher)
{
    StitchOptions options;
    options.adjustStitcher = adjustStitcher;
    options.budget = budget;
    options.largePanorama = StitchOptions::LargePanorama::ComposeLater;
    options.anotherDraw = drawReporter(err);
    return options;
}

// The photos at the given positions, as they were named on the command line.
QStringList photosAt(const QVector<int> &positions, const QStringList &photos)
{
    QStringList named;
    for (const int position : positions)
        named << photos.value(position);
    return named;
}

// Runs the app's stitching job on the sources (the files photos, with their metadata), which it
// lets go when it returns, and tells how the colours met, how registration went and why it failed.
StitchResult stitchPhotos(JobPhotos sources, const QStringList &photos, const QVector<PhotoMetadata> &metadata,
                          const Request &request, const MemoryBudget &budget, const QString &program, QTextStream &err,
                          const std::function<void(cv::Stitcher &)> &adjustStitcher)
{
    const QString &surface = request.surface;
    const int photoCount = sources.count();
    report(err, "Stitching ", photoCount, photoCount == 1 ? " photo" : " photos", " onto the ", surface,
           " surface...\n");
    StitchOptions options = jobOptions(budget, err, adjustStitcher);
    // A size the output's format cannot hold is refused before composing; a crop may still
    // make it fit, and is checked once it is known.
    QString sizeProblem;
    if (!request.autoCrop) {
        options.beforeComposing = [&](const CompositionPlan &plan) {
            sizeProblem = ImageFile::sizeProblem(*ImageFile::formatOf(request.output), plan.width, plan.height);
            return sizeProblem.isEmpty();
        };
    }
    const StitchResult result = runStitchJob(std::move(sources), metadata, surface, options);
    tellConverted(result, photos, metadata, err);
    if (result.drawsTried > 1 && result.succeeded()) {
        const int joined = result.joined.size();
        const QString some =
            joined < photoCount ? QStringLiteral(" (%1 of %2 photos joined)").arg(joined).arg(photoCount) : QString();
        report(err, "Registered with draw ", result.draw + 1, " of ", StitcherConfig::registrationDraws, some, ".\n");
    }
    if (result.outcome == StitchResult::Outcome::Stopped) {
        report(err, program, ": ", ImageFile::cannotWriteMessage(request.output), ' ', sizeProblem, '\n');
    } else if (!result.succeeded()) {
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

// Composes the full-size panorama band by band straight into the output file, cut to the
// largest covered rectangle when asked (found by a pass over the photos' masks, without pixels).
int writeInBands(const StitchResult &result, const Request &request, const QString &program, QTextStream &err)
{
    FullSizePanorama &panorama = *result.fullSize;
    QRect kept(QPoint(0, 0), panorama.size());
    if (request.autoCrop) {
        report(err, "Finding the covered part of the ", kept.width(), " x ", kept.height(), " panorama...\n");
        kept = largestCoveredRectangle(panorama.coverage());
        if (kept.isNull()) {
            report(err, program, ": Cannot crop, the panorama has no covered pixels.\n");
            return CannotStitch;
        }
        report(err, "Cropping to the covered ", kept.width(), " x ", kept.height(), " at (", kept.x(), ", ", kept.y(),
               ")...\n");
        const QString problem = ImageFile::sizeProblem(*ImageFile::formatOf(request.output), kept.width(), kept.height());
        if (!problem.isEmpty()) {
            report(err, program, ": ", ImageFile::cannotWriteMessage(request.output), ' ', problem, '\n');
            return CannotWrite;
        }
    }
    ImageFileWriter::Options options;
    options.quality = request.quality;
    options.dotsPerMeterX = StitchResult::panoramaDotsPerMeter;
    options.dotsPerMeterY = StitchResult::panoramaDotsPerMeter;
    options.metadata = result.metadata.cropped(kept).blocks(kept.size());
    const std::unique_ptr<ImageFileWriter> writer = ImageFile::createWriter(request.output, options);
    const BandPlan bands = panorama.plan(1, panorama.budget(), kept);
    const bool jpeg = ImageFile::formatOf(request.output)->kind == ImageFile::Kind::Jpeg;
    const QString quality = jpeg ? QStringLiteral(", quality %1").arg(request.quality) : QString();
    report(err, "Composing and writing ", request.output, " (", kept.width(), " x ", kept.height(), quality,
           ") in bands of ", bands.bandHeight, " rows...\n");
    if (!panorama.compose(*writer, 1, kept)) {
        // The writer's reason where the file failed, the composer's otherwise.
        const QString reason = writer->failure().cause != WriteFailure::Cause::None ? writer->failure().reason()
                                                                                     : panorama.errorString();
        report(err, program, ": ", ImageFile::cannotWriteMessage(request.output), ' ', reason, '\n');
        return CannotWrite;
    }
    report(err, "Done.\n");
    return Written;
}

// The numberth output of an --all run: the pattern with its %d replaced by the number.
QString numberedOutput(const QString &pattern, int number)
{
    return QString(pattern).replace(QLatin1String("%d"), QString::number(number));
}

// The exit code when an --all request's pattern or photos end the run before any photo is read:
// checkFiles() on every name the run may write (a panorama takes two photos at least).
std::optional<int> checkPattern(const Request &request, const QString &program, QTextStream &err)
{
    if (request.output.isEmpty())
        return usageError(err, program, QStringLiteral("no output file given (-o OUTPUT)"));
    if (!request.output.contains(QLatin1String("%d")))
        return usageError(err, program,
                          QStringLiteral("with --all the output name must hold %d, where each panorama's number "
                                         "goes, not \"%1\"")
                              .arg(request.output));
    if (!ImageFile::isWritableName(request.output))
        return usageError(
            err, program,
            QStringLiteral("the output name must end in %1, not \"%2\"").arg(suffixesInWords(), request.output));
    Request numbered = request;
    for (int number = 1; number <= std::max(1, int(request.photos.size()) / 2); ++number) {
        numbered.output = numberedOutput(request.output, number);
        if (const std::optional<int> ended = checkFiles(numbered, program, err))
            return ended;
    }
    return std::nullopt;
}

// Runs the app's job for every panorama on the sources, which it lets go when it returns, and
// tells how the colours met and why a group gave no panorama.
StitchAllResult stitchEveryGroup(JobPhotos sources, const QStringList &photos,
                                 const QVector<PhotoMetadata> &metadata, const Request &request,
                                 const MemoryBudget &budget, const QString &program, QTextStream &err,
                                 const std::function<void(cv::Stitcher &)> &adjustStitcher)
{
    const QString &surface = request.surface;
    const int photoCount = sources.count();
    report(err, "Stitching every panorama of ", photoCount, photoCount == 1 ? " photo" : " photos", " onto the ",
           surface, " surface...\n");
    StitchOptions options = jobOptions(budget, err, adjustStitcher);
    const StitchAllResult all = runStitchAllJob(std::move(sources), metadata, surface, options);
    for (const StitchAllResult::Group &group : all.groups) {
        if (group.result.succeeded()) {
            tellConverted(group.result, photos, metadata, err);
            break;
        }
    }
    for (const StitchAllResult::Group &group : all.groups) {
        if (group.result.succeeded())
            continue;
        const QString detail = group.result.outcome == StitchResult::Outcome::LibraryError
                                   ? QStringLiteral(" (%1)").arg(group.result.message)
                                   : QString();
        report(err, program, ": ", photosAt(group.photos, photos).join(QStringLiteral(", ")), ": ",
               failureMessage(group.result), detail, '\n');
    }
    if (all.groups.isEmpty()) {
        const QString detail = all.failure.outcome == StitchResult::Outcome::LibraryError
                                   ? QStringLiteral(" (%1)").arg(all.failure.message)
                                   : QString();
        report(err, program, ": ", failureMessage(all.failure), detail, '\n');
    }
    return all;
}

// --all: every panorama written to its numbered name, in order of its first photo. Tells on out
// which photos went into which file and which joined nothing.
int runAll(const Request &request, const QString &program, QTextStream &out, QTextStream &err,
           const std::function<void(cv::Stitcher &)> &adjustStitcher)
{
    if (const std::optional<int> ended = checkPattern(request, program, err))
        return *ended;
    const MemoryBudget budget = MemoryBudget::forPhotosToRead(request.memoryLimit);
    if (const std::optional<int> ended = checkTemporaryFolder(request, budget, program, err))
        return *ended;
    QVector<PhotoMetadata> metadata;
    std::optional<JobPhotos> sources = readPhotos(request.photos, budget, program, err, metadata);
    if (!sources)
        return UsageError;

    const StitchAllResult all =
        stitchEveryGroup(std::move(*sources), request.photos, metadata, request, budget, program, err, adjustStitcher);
    int number = 0;
    int written = 0;
    bool writeFailed = false;
    for (const StitchAllResult::Group &group : all.groups) {
        if (!group.result.succeeded())
            continue;
        Request numbered = request;
        numbered.output = numberedOutput(request.output, number + 1);
        int status = Written;
        if (group.result.fullSize) {
            status = writeInBands(group.result, numbered, program, err);
        } else {
            // The crop is a view into the result's pixels, which stay alive until the file is written.
            QRect kept = group.result.panorama.rect();
            const QImage panorama =
                request.autoCrop ? cropToCovered(group.result, program, err, kept) : group.result.panorama;
            if (panorama.isNull())
                continue;
            status = writePanorama(panorama, group.result.metadata.cropped(kept), numbered, program, err);
        }
        ++number;
        if (status != Written) {
            writeFailed = true;
            continue;
        }
        ++written;
        out << numbered.output << ": " << photosAt(group.photos, request.photos).join(QStringLiteral(", ")) << '\n';
    }
    if (!all.unjoined.isEmpty())
        out << "joined nothing: " << photosAt(all.unjoined, request.photos).join(QStringLiteral(", ")) << '\n';
    out.flush();
    // A panorama that could not be written is lost work, whatever else was written.
    if (writeFailed || all.failure.outcome == StitchResult::Outcome::TemporaryFolder)
        return CannotWrite;
    return written > 0 ? Written : CannotStitch;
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
               "Usage: %1 [--surface %3] [--memory-limit SIZE]\n"
               "       %2 [--quality %4..%5] [--crop auto] -o OUTPUT IMAGE...\n"
               "       %1 --all [options] -o PATTERN IMAGE...\n"
               "\n"
               "Joins overlapping photographs into one panorama with the same stitching job as the\n"
               "Vistamosaicer app and writes it in the format of OUTPUT's suffix, as the app saves:\n"
               "%8. The photos are handed to the stitcher in the\n"
               "order given; those left out of the panorama are named on the standard output.\n"
               "\n"
               "With --all, every panorama the photos make is written: one for each group of two or\n"
               "more photos that join one another, in the order of each group's first photo, to\n"
               "PATTERN with %d replaced by its number, from 1 (trip-%d.jpg: trip-1.jpg, ...). The\n"
               "standard output tells which photos went into which file and which joined nothing.\n"
               "\n"
               "Options:\n"
               "  --surface KEY        the surface the panorama is projected onto (default: %6)\n"
               "  --quality PERCENT    JPEG quality, %4 to %5 (default: the app's stored quality,\n"
               "                       %7 when none is stored)\n"
               "  --crop auto          cut the panorama to the largest rectangle that the photos\n"
               "                       cover completely, leaving out its empty borders\n"
               "  --memory-limit SIZE  the memory the stitch may take, e.g. 2G, 512M or 1.5G, or\n"
               "                       plain bytes (default: what the system has available); a\n"
               "                       panorama that does not fit in one piece is composed and\n"
               "                       written in bands\n"
               "  --all                write every panorama, each to its number in PATTERN\n"
               "  -o, --output OUTPUT  the file to write, never one of the photos; an existing file\n"
               "                       is only ever replaced by a complete new one\n"
               "  -h, --help           show this help\n"
               "  --version            show the version\n"
               "\n"
               "Exit status: 0 the panorama was written (--all: one at least, and no write failed);\n"
               "1 the photos cannot be stitched; 2 a usage error or a photo that cannot be read;\n"
               "3 an output cannot be written.\n")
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
    if (request.all)
        return runAll(request, program, out, err, adjustStitcher);
    if (const std::optional<int> ended = checkFiles(request, program, err))
        return *ended;
    const MemoryBudget budget = MemoryBudget::forPhotosToRead(request.memoryLimit);
    if (const std::optional<int> ended = checkTemporaryFolder(request, budget, program, err))
        return *ended;
    QVector<PhotoMetadata> metadata;
    std::optional<JobPhotos> sources = readPhotos(request.photos, budget, program, err, metadata);
    if (!sources)
        return UsageError;

    const StitchResult result =
        stitchPhotos(std::move(*sources), request.photos, metadata, request, budget, program, err, adjustStitcher);
    if (result.outcome == StitchResult::Outcome::Stopped || result.outcome == StitchResult::Outcome::TemporaryFolder)
        return CannotWrite;
    if (!result.succeeded())
        return CannotStitch;
    if (result.joined.size() < request.photos.size()) {
        QVector<int> leftOut;
        for (int photo = 0; photo < request.photos.size(); ++photo) {
            if (!result.joined.contains(photo))
                leftOut << photo;
        }
        out << leftOutMessage(result.joined.size(), request.photos.size(), photosAt(leftOut, request.photos)) << '\n';
        out.flush();
    }
    if (result.fullSize)
        return writeInBands(result, request, program, err);

    // The crop is a view into the result's pixels, which stays alive until the file is written.
    QRect kept = result.panorama.rect();
    const QImage panorama = request.autoCrop ? cropToCovered(result, program, err, kept) : result.panorama;
    if (panorama.isNull())
        return CannotStitch;
    return writePanorama(panorama, result.metadata.cropped(kept), request, program, err);
}

} // namespace StitchCommand
