#include "cli/stitchcommand.h"

#include "cli/console.h"
#include "cli/everypanorama.h"
#include "cli/onepanorama.h"
#include "cli/outputcheck.h"
#include "cli/request.h"
#include "engine/imagefile/qualitysetting.h"
#include "engine/input/filename.h"
#include "engine/input/photoformats.h"
#include "engine/process/signalcleanup.h"
#include "engine/stitcher/surfaces.h"

#include <QFileInfo>
#include <QScopeGuard>

using namespace Engine;

namespace StitchCommand {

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
               "order given; those left out of the panorama are named on the standard output. The\n"
               "photos may be %9 files, each recognised from its content.\n"
               "\n"
               "With --all, every panorama the photos make is written: one for each group of two or\n"
               "more photos that join one another, in the order of each group's first photo, to\n"
               "PATTERN with %d replaced by its number, from 1 (trip-%d.jpg: trip-1.jpg, ...; %%\n"
               "for a percent sign). The standard output tells which photos went into which file,\n"
               "which groups could not be stitched and why, and which photos joined nothing.\n"
               "\n"
               "Each option is given once. Photos whose names begin with a dash go after --, which\n"
               "ends the options: %1 -o pano.jpg -- -1.jpg -2.jpg\n"
               "\n"
               "Options:\n"
               "  --surface KEY        the surface the panorama is projected onto (default: %6)\n"
               "  --quality PERCENT    JPEG quality, %4 to %5 (default: the app's stored quality,\n"
               "                       %7 when none is stored); BMP, PNG and TIFF ignore it\n"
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
               "3 an output, or the temporary folder photos go to when memory is short, cannot be\n"
               "written. Ctrl+C (SIGINT) or SIGTERM stops the stitch within a second, leaving no\n"
               "file behind, and ends it as the signal does (status 130 or 143 in the shell).\n")
        .arg(program, QString(program.size(), QLatin1Char(' ')), Surfaces::keys().join(QLatin1Char('|')),
             QString::number(QualitySetting::minQuality), QString::number(QualitySetting::maxQuality),
             QString::fromLatin1(Surfaces::defaultSurface().key), QString::number(QualitySetting::defaultQuality))
        .arg(OutputCheck::suffixesInWords(), PhotoFormats::namesInWords());
}

int run(const QStringList &arguments, QTextStream &out, QTextStream &err,
        const std::function<void(cv::Stitcher &)> &adjustStitcher)
{
    Console console(QFileInfo(arguments.value(0, QStringLiteral("vistamosaicer-stitch"))).fileName(), out, err);
    console.setProgressLine(Console::isTerminal(err));
    Request request;
    if (const std::optional<int> ended = parseArguments(arguments, console, request))
        return *ended;
    // A signal stops the job at its next check, which lets go of its files, rather than the
    // process wherever it is.
    SignalCleanup::stopOnSignal(&console.jobProgress().cancelFlag());
    const auto noLongerStoppable = qScopeGuard([] { SignalCleanup::stopOnSignal(nullptr); });
    const int code = request.all ? writeEveryPanorama(request, console, adjustStitcher)
                                 : writeOnePanorama(request, console, adjustStitcher);
    console.endProgress();
    if (console.stopped()) {
        console.error("stopped.");
        return Stopped;
    }
    return code;
}

} // namespace StitchCommand
