#include "cli/stitchcommand.h"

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

#include <sys/stat.h>

using namespace Engine;

namespace StitchCommand {

namespace {

using QualitySetting::maxQuality;
using QualitySetting::minQuality;

// The app's own messages, in English: the command-line tool installs no translator.
QString cannotWrite(const QString &fileName)
{
    return QStringLiteral("Cannot write file %1.").arg(fileName);
}

// ".jpg, .jpeg, .bmp or .png"
QString suffixesInWords()
{
    QStringList suffixes = Engine::ImageFile::suffixList();
    const QString last = suffixes.takeLast();
    return suffixes.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// The same file, whatever the names: the device and the inode, as the system tells them.
bool sameFile(const QString &a, const QString &b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 && ::stat(QFile::encodeName(b).constData(), &second) == 0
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

int usageError(QTextStream &err, const QString &program, const QString &message)
{
    err << program << ": " << message << "\n\n" << usage(program);
    err.flush();
    return UsageError;
}

// One line for each photo whose colours the job converted to the panorama's space.
void tellConverted(QTextStream &err, const QStringList &photos, const QVector<PhotoMetadata> &metadata,
                   const StitchResult &result)
{
    for (const int photo : result.converted) {
        err << "Converted the colours of " << photos.value(photo) << " from "
            << ColourPlan::name(metadata.value(photo).colourSpace) << " to "
            << ColourPlan::name(result.metadata.colourSpace) << ", the first photo's colour space.\n";
    }
    err.flush();
}

// The stored quality as the app's quality dialog would show it: its slider keeps to the limits.
int storedQuality()
{
    QSettings settings;
    return std::clamp(QualitySetting::read(settings), minQuality, maxQuality);
}

} // namespace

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

    const QString surface = parser.isSet(surfaceOption) ? parser.value(surfaceOption)
                                                        : QString::fromLatin1(Surfaces::defaultSurface().key);
    if (!StitcherConfig::createWarper(surface))
        return usageError(err, program, QStringLiteral("unknown surface \"%1\"").arg(surface));

    int quality = 0;
    if (parser.isSet(qualityOption)) {
        bool isNumber = false;
        quality = parser.value(qualityOption).toInt(&isNumber);
        if (!isNumber || quality < minQuality || quality > maxQuality)
            return usageError(err, program,
                              QStringLiteral("the quality must be a whole number from %1 to %2, not \"%3\"")
                                  .arg(QString::number(minQuality), QString::number(maxQuality),
                                       parser.value(qualityOption)));
    } else {
        quality = storedQuality();
    }

    // "auto" is the one way to crop there is; the option leaves room for others.
    const bool autoCrop = parser.isSet(cropOption);
    if (autoCrop && parser.value(cropOption) != QLatin1String("auto"))
        return usageError(err, program,
                          QStringLiteral("the only crop is \"auto\", not \"%1\"").arg(parser.value(cropOption)));

    const QString output = parser.value(outputOption);
    if (output.isEmpty())
        return usageError(err, program, QStringLiteral("no output file given (-o OUTPUT)"));
    // Checked before the photos are read and stitched, so a long run cannot end in a name it
    // cannot write.
    const QByteArray format = Engine::ImageFile::formatFor(output);
    if (!Engine::ImageFile::isWritableName(output))
        return usageError(err, program,
                          QStringLiteral("the output name must end in %1, not \"%2\"").arg(suffixesInWords(), output));

    const QStringList photos = parser.positionalArguments();
    if (photos.isEmpty())
        return usageError(err, program, QStringLiteral("no photos given"));
    for (const QString &photo : photos) {
        if (sameFile(photo, output))
            return usageError(err, program,
                              QStringLiteral("the output %1 is the photo %2, which it would replace").arg(output, photo));
    }
    const QString problem = targetProblem(output);
    if (!problem.isEmpty()) {
        err << program << ": " << cannotWrite(output) << ' ' << problem << '\n';
        err.flush();
        return CannotWrite;
    }

    // Read as the app's Add Images reads them: the format recognised from the content, upright,
    // checked for size and damage before decoding.
    QVector<QImage> sources;
    QVector<PhotoMetadata> metadata;
    sources.reserve(photos.size());
    for (const QString &photo : photos) {
        PhotoReader::Result read = PhotoReader::read(photo);
        if (!read.succeeded()) {
            err << program << ": " << PhotoReader::message(read, photo) << '\n';
            err.flush();
            return UsageError;
        }
        err << "Loaded " << photo << " (" << read.image.width() << " x " << read.image.height() << ")\n";
        err.flush();
        sources << read.image;
        metadata << PhotoMetadata::fromFile(photo, read.image.colorSpace());
    }

    err << "Stitching " << sources.size() << (sources.size() == 1 ? " photo" : " photos") << " onto the " << surface
        << " surface...\n";
    err.flush();
    StitchOptions options;
    options.adjustStitcher = adjustStitcher;
    options.anotherDraw = [&](const DrawAttempt &attempt) {
        err << "Registration with draw " << attempt.draw + 1 << " of " << StitcherConfig::registrationDraws;
        if (attempt.status == cv::Stitcher::OK)
            err << " joined " << attempt.joined << " of " << attempt.photos << " photos";
        else
            err << " failed (" << registrationFailure(attempt.status) << ")";
        err << "; trying draw " << attempt.draw + 2 << "...\n";
        err.flush();
    };
    const int photoCount = sources.size();
    const StitchResult result = runStitchJob(sources, metadata, surface, options);
    sources.clear();
    tellConverted(err, photos, metadata, result);
    if (result.drawsTried > 1 && result.succeeded()) {
        err << "Registered with draw " << result.draw + 1 << " of " << StitcherConfig::registrationDraws;
        if (result.joined.size() < photoCount)
            err << " (" << result.joined.size() << " of " << photoCount << " photos joined)";
        err << ".\n";
        err.flush();
    }
    if (!result.succeeded()) {
        if (result.outcome == StitchResult::Outcome::TooLarge)
            err << program << ": " << tooLargeMessage(result) << '\n';
        else if (result.outcome == StitchResult::Outcome::LibraryError)
            err << program << ": Cannot stitch, the images could not be processed. (" << result.message << ")\n";
        else
            err << program << ": Cannot stitch, not enough key points.\n";
        err.flush();
        return CannotStitch;
    }

    QImage panorama = result.panorama;
    PanoramaMetadata panoramaMetadata = result.metadata;
    if (autoCrop) {
        const QRect covered = largestCoveredRectangle(result.coverage);
        if (covered.isNull()) {
            err << program << ": Cannot crop, the panorama has no covered pixels.\n";
            err.flush();
            return CannotStitch;
        }
        err << "Cropping to the covered " << covered.width() << " x " << covered.height() << " at (" << covered.x()
            << ", " << covered.y() << ")...\n";
        err.flush();
        // A view into the panorama's own pixels rather than a copy of them: on a large
        // panorama a copy would add most of the panorama's size again.
        const int pixelBytes = result.panorama.depth() / 8;
        panorama = QImage(result.panorama.constScanLine(covered.top()) + covered.left() * pixelBytes,
                          covered.width(), covered.height(), result.panorama.bytesPerLine(),
                          result.panorama.format());
        panoramaMetadata = result.metadata.cropped(covered);
    }

    err << "Writing " << output << " (" << panorama.width() << " x " << panorama.height();
    if (format == "jpg" || format == "jpeg")
        err << ", quality " << quality;
    err << ")...\n";
    err.flush();
    Engine::WriteFailure failure;
    if (!Engine::ImageFile::write(panorama, output, quality, panoramaMetadata.blocks(panorama.size()), &failure)) {
        err << program << ": " << cannotWrite(output) << ' ' << failure.reason() << '\n';
        err.flush();
        return CannotWrite;
    }
    err << "Done.\n";
    err.flush();
    return Written;
}

} // namespace StitchCommand
