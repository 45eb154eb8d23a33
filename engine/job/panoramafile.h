#pragma once

#include "engine/imagefile/writefailure.h"
#include "engine/job/memorybudget.h"

#include <QString>

namespace Engine {

class JobProgress;
class Panorama;

// Writing a panorama into a picture file: Save As, Stitch All and the command line alike.
namespace PanoramaFile {

// Writes panorama to fileName in its suffix's format at quality (JPEG), with what its file
// embeds (Panorama::fileMetadata()), all or nothing (ImageFile): its pixels at full size at
// once, or, where a full size composes it, the full-size part it stands for composed band by
// band straight into the file within the full size's budget (and within budget, where given and
// smaller: what the process has when the file is written). The crop rectangle is not applied
// (Panorama::cropped() does that). A panorama composed band by band keeps the calling thread
// for the whole time: call it on a worker where that matters. False with failure saying why:
// the encoder, the disk, or the full size that could not be composed (EncoderError, with the
// composer's reason). progress, when given, hears of the writing (or the composing) band by
// band and may stop it: a stopped write fails, its file left as it was.
bool write(const Panorama &panorama, const QString &fileName, int quality, WriteFailure &failure,
           JobProgress *progress = nullptr, const MemoryBudget &budget = MemoryBudget());

} // namespace PanoramaFile

} // namespace Engine
