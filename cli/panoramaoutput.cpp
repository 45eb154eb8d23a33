#include "cli/panoramaoutput.h"

#include "cli/console.h"
#include "cli/request.h"
#include "cli/stitchcommand.h"
#include "engine/compose/fullsizepanorama.h"
#include "engine/crop/largestrectangle.h"
#include "engine/imagefile/imagefile.h"
#include "engine/input/filename.h"
#include "engine/job/stitchjob.h"

#include <QImage>
#include <QRect>

using namespace Engine;

namespace StitchCommand {

namespace {

// The part of the panorama to write: the largest rectangle the photos cover, as a view into the
// panorama's own pixels rather than a copy of them (on a large panorama a copy would add most of
// the panorama's size again), which is covered. Null when nothing is covered.
QImage cropToCovered(const StitchResult &result, Console &console, QRect &covered)
{
    covered = largestCoveredRectangle(result.coverage);
    if (covered.isNull()) {
        console.error("Cannot crop, the panorama has no covered pixels.");
        return QImage();
    }
    console.report("Cropping to the covered ", covered.width(), " x ", covered.height(), " at (", covered.x(), ", ",
                   covered.y(), ")...\n");
    const int pixelBytes = result.panorama.depth() / 8;
    return QImage(result.panorama.constScanLine(covered.top()) + covered.left() * pixelBytes, covered.width(),
                  covered.height(), result.panorama.bytesPerLine(), result.panorama.format());
}

QString qualityInWords(const Request &request, const QString &output)
{
    const bool jpeg = ImageFile::formatOf(output)->kind == ImageFile::Kind::Jpeg;
    return jpeg ? QStringLiteral(", quality %1").arg(request.quality) : QString();
}

// A warning when the output's format cannot carry the panorama's colour profile.
void tellProfileLeftOut(const QString &output, const MetadataBlocks &blocks, Console &console)
{
    const QString warning = ImageFile::profileWarning(FileName::display(output), blocks);
    if (!warning.isEmpty())
        console.error("warning: ", warning);
}

// Writes the picture with the metadata its file embeds.
int writePicture(const QImage &panorama, const PanoramaMetadata &metadata, const Request &request,
                 const QString &output, Console &console)
{
    const QString shown = FileName::display(output);
    console.report("Writing ", shown, " (", panorama.width(), " x ", panorama.height(), qualityInWords(request, output),
                   ")...\n");
    const MetadataBlocks blocks = metadata.blocks(panorama.size());
    tellProfileLeftOut(output, blocks, console);
    WriteFailure failure;
    if (!ImageFile::write(panorama, output, request.quality, blocks, &failure)) {
        console.error(ImageFile::cannotWriteMessage(shown), ' ', failure.reason());
        return CannotWrite;
    }
    console.report("Done.\n");
    return Written;
}

// The part of a panorama composed later to write: all of it, or the largest covered rectangle
// (found by a pass over the photos' masks, without pixels). Null when nothing is covered; the
// exit code when the part's size is one the output's format cannot hold.
QRect partInBands(FullSizePanorama &panorama, const Request &request, const QString &output, Console &console,
                  int &ended)
{
    QRect kept(QPoint(0, 0), panorama.size());
    if (!request.autoCrop)
        return kept;
    console.report("Finding the covered part of the ", kept.width(), " x ", kept.height(), " panorama...\n");
    kept = largestCoveredRectangle(panorama.coverage());
    if (kept.isNull()) {
        console.error("Cannot crop, the panorama has no covered pixels.");
        ended = CannotStitch;
        return kept;
    }
    console.report("Cropping to the covered ", kept.width(), " x ", kept.height(), " at (", kept.x(), ", ", kept.y(),
                   ")...\n");
    const QString problem = ImageFile::sizeProblem(*ImageFile::formatOf(output), kept.width(), kept.height());
    if (!problem.isEmpty()) {
        console.error(ImageFile::cannotWriteMessage(output), ' ', problem);
        ended = CannotWrite;
        return QRect();
    }
    return kept;
}

// Composes the full-size panorama band by band straight into the output file.
int writeInBands(const StitchResult &result, const Request &request, const QString &output, Console &console)
{
    FullSizePanorama &panorama = *result.fullSize;
    int ended = Written;
    const QRect kept = partInBands(panorama, request, output, console, ended);
    if (ended != Written)
        return ended;
    ImageFileWriter::Options options;
    options.quality = request.quality;
    options.dotsPerMeterX = StitchResult::panoramaDotsPerMeter;
    options.dotsPerMeterY = StitchResult::panoramaDotsPerMeter;
    options.metadata = result.metadata.cropped(kept).blocks(kept.size());
    options.sixteenBits = panorama.sixteenBits();
    tellProfileLeftOut(output, options.metadata, console);
    const std::unique_ptr<ImageFileWriter> writer = ImageFile::createWriter(output, options);
    const BandPlan bands = panorama.plan(1, panorama.budget(), kept);
    console.report("Writing ", FileName::display(output), " (", kept.width(), " x ", kept.height(),
                   qualityInWords(request, output), ") in bands of ", bands.bandHeight, " rows",
                   bands.tileWidth > 0 ? QStringLiteral(", tiles of %1 columns").arg(bands.tileWidth) : QString(), ", ",
                   bands.bandsAtOnce, " at once...\n");
    if (!panorama.compose(*writer, 1, kept)) {
        // The writer's reason where the file failed, the composer's otherwise.
        const QString reason = writer->failure().cause != WriteFailure::Cause::None ? writer->failure().reason()
                                                                                     : panorama.errorString();
        console.error(ImageFile::cannotWriteMessage(output), ' ', reason);
        return CannotWrite;
    }
    console.report("Done.\n");
    return Written;
}

} // namespace

int writePanorama(const StitchResult &result, const Request &request, const QString &output, Console &console)
{
    if (result.fullSize)
        return writeInBands(result, request, output, console);
    // The crop is a view into the result's pixels, which stay alive until the file is written.
    QRect kept = result.panorama.rect();
    const QImage panorama = request.autoCrop ? cropToCovered(result, console, kept) : result.panorama;
    if (panorama.isNull())
        return CannotStitch;
    return writePicture(panorama, result.metadata.cropped(kept), request, output, console);
}

} // namespace StitchCommand
