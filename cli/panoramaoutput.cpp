#include "cli/panoramaoutput.h"

#include "cli/console.h"
#include "cli/request.h"
#include "cli/stitchcommand.h"
#include "engine/compose/fullsizepanorama.h"
#include "engine/crop/largestrectangle.h"
#include "engine/imagefile/imagefile.h"
#include "engine/input/filename.h"
#include "engine/job/panorama.h"
#include "engine/job/panoramafile.h"
#include "engine/job/stitchjob.h"

#include <QImage>
#include <QRect>

#include <optional>

using namespace Engine;

namespace StitchCommand {

namespace {

// The panorama held in memory as the request writes it: all of it, or with --crop auto the
// largest rectangle the photos cover, as a view into the result's pixels rather than a copy of
// them (on a large panorama a copy would add most of the panorama's size again); the result
// keeps the pixels alive until the file is written. Nothing when nothing is covered.
std::optional<Panorama> heldPart(const StitchResult &result, const Request &request, Console &console)
{
    if (!request.autoCrop)
        return Panorama::fromResult(result);
    const QRect covered = largestCoveredRectangle(result.coverage);
    if (covered.isNull()) {
        console.error("Cannot crop, the panorama has no covered pixels.");
        return std::nullopt;
    }
    console.report("Cropping to the covered ", covered.width(), " x ", covered.height(), " at (", covered.x(), ", ",
                   covered.y(), ")...\n");
    const int pixelBytes = result.panorama.depth() / 8;
    const QImage view(result.panorama.constScanLine(covered.top()) + covered.left() * pixelBytes, covered.width(),
                      covered.height(), result.panorama.bytesPerLine(), result.panorama.format());
    return Panorama(view, QImage(), result.metadata.cropped(covered));
}

// The panorama composed later as the request writes it: all of it, or with --crop auto the
// largest covered rectangle, found by a pass over the photos' masks, without pixels. Nothing,
// with the exit code, when nothing is covered or the part's size is one the output's format
// cannot hold.
std::optional<Panorama> partInBands(const StitchResult &result, const Request &request, const QString &output,
                                    Console &console, int &ended)
{
    Panorama panorama = Panorama::fromResult(result);
    if (!request.autoCrop)
        return panorama;
    const QSize size = panorama.size();
    console.report("Finding the covered part of the ", size.width(), " x ", size.height(), " panorama...\n");
    const QRect kept = largestCoveredRectangle(result.fullSize->coverage());
    if (kept.isNull()) {
        console.error("Cannot crop, the panorama has no covered pixels.");
        ended = CannotStitch;
        return std::nullopt;
    }
    console.report("Cropping to the covered ", kept.width(), " x ", kept.height(), " at (", kept.x(), ", ", kept.y(),
                   ")...\n");
    const QString problem = ImageFile::sizeProblem(*ImageFile::formatOf(output), kept.width(), kept.height());
    if (!problem.isEmpty()) {
        console.error(ImageFile::cannotWriteMessage(FileName::display(output)), ' ', problem);
        ended = CannotWrite;
        return std::nullopt;
    }
    panorama.setCropRect(kept);
    return panorama.cropped();
}

QString qualityInWords(const Request &request, const QString &output)
{
    const bool jpeg = ImageFile::formatOf(output)->kind == ImageFile::Kind::Jpeg;
    return jpeg ? QStringLiteral(", quality %1").arg(request.quality) : QString();
}

// A warning when the output's format cannot carry the panorama's colour profile.
void tellProfileLeftOut(const QString &output, const Panorama &panorama, Console &console)
{
    const QString warning = ImageFile::profileWarning(FileName::display(output), panorama.fileMetadata());
    if (!warning.isEmpty())
        console.error("warning: ", warning);
}

// What is about to be written, and how.
void tellWriting(const Panorama &panorama, const Request &request, const QString &output, Console &console)
{
    const QSize size = panorama.fileSize();
    const QString quality = qualityInWords(request, output);
    if (!panorama.fullSize()) {
        console.report("Writing ", FileName::display(output), " (", size.width(), " x ", size.height(), quality,
                       ")...\n");
        tellProfileLeftOut(output, panorama, console);
        return;
    }
    tellProfileLeftOut(output, panorama, console);
    FullSizePanorama &fullSize = *panorama.fullSize();
    const BandPlan bands = fullSize.plan(1, fullSize.budget(), panorama.fullSizePart());
    console.report("Writing ", FileName::display(output), " (", size.width(), " x ", size.height(), quality,
                   ") in bands of ", bands.bandHeight, " rows",
                   bands.tileWidth > 0 ? QStringLiteral(", tiles of %1 columns").arg(bands.tileWidth) : QString(), ", ",
                   bands.bandsAtOnce, " at once...\n");
}

} // namespace

int writePanorama(const StitchResult &result, const Request &request, const QString &output, Console &console)
{
    int ended = CannotStitch;
    const std::optional<Panorama> panorama = result.fullSize ? partInBands(result, request, output, console, ended)
                                                             : heldPart(result, request, console);
    if (!panorama)
        return ended;
    tellWriting(*panorama, request, output, console);
    WriteFailure failure;
    if (!PanoramaFile::write(*panorama, output, request.quality, failure, &console.jobProgress())) {
        if (console.stopped())
            return Stopped; // nothing written, nothing to tell
        console.error(ImageFile::cannotWriteMessage(FileName::display(output)), ' ', failure.reason());
        return CannotWrite;
    }
    console.report("Done.\n");
    return Written;
}

} // namespace StitchCommand
