#include "engine/job/panoramafile.h"

#include "engine/compose/fullsizepanorama.h"
#include "engine/imagefile/imagefile.h"
#include "engine/job/jobprogress.h"
#include "engine/job/panorama.h"
#include "engine/job/stitchjob.h"

#include <memory>

namespace Engine {

namespace PanoramaFile {

namespace {

// The full-size part, composed band by band into the file.
bool composeInto(const Panorama &panorama, const QString &fileName, int quality, WriteFailure &failure,
                 JobProgress *progress, const MemoryBudget &budget)
{
    ImageFileWriter::Options options;
    options.quality = quality;
    options.dotsPerMeterX = StitchResult::panoramaDotsPerMeter;
    options.dotsPerMeterY = StitchResult::panoramaDotsPerMeter;
    options.metadata = panorama.fileMetadata();
    options.sixteenBits = panorama.fullSize()->sixteenBits();
    const std::unique_ptr<ImageFileWriter> writer = ImageFile::createWriter(fileName, options);
    if (!writer) {
        failure.cause = WriteFailure::Cause::UnknownFormat;
        return false;
    }
    FullSizePanorama &fullSize = *panorama.fullSize();
    try {
        if (fullSize.compose(*writer, 1, panorama.fullSizePart(), fullSize.budget().atMost(budget), {}, progress))
            return true;
    } catch (const JobCancelled &) {
        // The writer goes without finishing: nothing of it stays.
        failure.cause = WriteFailure::Cause::EncoderError;
        return false;
    }
    // The writer's reason where the file failed, the composer's otherwise.
    failure = writer->failure();
    if (!failure.failed()) {
        failure.cause = WriteFailure::Cause::EncoderError;
        failure.detail = fullSize.errorString();
    }
    return false;
}

} // namespace

bool write(const Panorama &panorama, const QString &fileName, int quality, WriteFailure &failure,
           JobProgress *progress, const MemoryBudget &budget)
{
    if (panorama.fullSize())
        return composeInto(panorama, fileName, quality, failure, progress, budget);
    return ImageFile::write(panorama.image(), fileName, quality, panorama.fileMetadata(), &failure, progress);
}

} // namespace PanoramaFile

} // namespace Engine
