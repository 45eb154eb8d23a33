#pragma once

#include "engine/job/memorybudget.h"

#include <QSize>
#include <QtGlobal>

#include <vector>

namespace Engine {

struct CompositionPlan;

// What the stitching job's stages take from memory, weighed against its budget before each
// stage that allocates by the photos' size, and the choices that follow from it: whether the
// full-size photos stay in memory, whether the panorama is composed in one piece, and the
// scale a panorama too large for that is shown at.
namespace JobBudget {

constexpr int bytesPerPhotoPixel = 3; // a full-size photo held for composing (blue, green, red)
// The same where a photo of the set has more than 8 bits a channel: every photo is held at 16.
constexpr int bytesPerDeepPhotoPixel = 6;

// What the job's choices are planned in when its budget is larger (the system's memory,
// usually): how many photos are converted and described at once, whether the full-size photos
// stay in memory, the tiles composed at once. Past it more memory buys no speed that counts:
// the stages are then limited by the threads, and a peak that follows the panorama or the
// machine's memory would only crowd out everything else. The budget itself still decides what
// is refused.
constexpr qint64 leanBytes = qint64(1536) << 20;

// The most photos described at once, however many threads: more are no faster, since the
// finder's own loops (extrema and descriptors) take the other threads, and each holds a scale
// pyramid of hundreds of megabytes (on fourteen photos of 0.4 MP, 4 at once took 3.1 to 3.7 s
// and 14 at once 3.6 to 4.0 s, with peaks of 0.55 and 1.34 GB).
constexpr int describedForSpeed = 4;

// The budget the job's choices are planned in: budget, at most leanBytes.
MemoryBudget lean(const MemoryBudget &budget);

// A full-size photo held for composing, of 16 bits a channel where deep.
qint64 photoBytes(QSize size, bool deep = false);
qint64 photoBytes(const std::vector<QSize> &sizes, bool deep = false);

// Bringing the largest photo to blue-green-red: the decoded picture where it is read from its
// file, a converted copy where its colours are converted, and the result. Where deep, the
// pictures have 64-bit pixels, the result 16 bits a channel, and the 8-bit copy registration
// works on comes beside it.
qint64 conversionBytes(QSize largest, bool decoded, bool converted, bool deep = false);

// The most photos (up to threads and count) that may be decoded and converted at once within
// budget, each taking conversionBytes of the largest; at least 1.
int convertedSideBySide(QSize largest, bool decoded, bool converted, int count, int threads,
                        const MemoryBudget &budget, bool deep = false);

// Finding and matching the features of photos of these sizes at the work scale, with the work
// images themselves, at most sideBySide photos described at once.
qint64 registrationBytes(const std::vector<QSize> &workSizes, int sideBySide);

// The most photos (up to threads, and describedForSpeed) that may be described at once while
// registering photos of these sizes keeps within budget; 1 when not even that fits, which the job then refuses. Each
// photo being described holds a scale pyramid of its own, so on a machine of many cores this,
// not the photos, decides what registration takes.
int describedSideBySide(const std::vector<QSize> &workSizes, int threads, const MemoryBudget &budget);

// Whether registering photos of these sizes, sideBySide described at once, leaves no room in
// budget for one more photo's scale pyramid: the room that the freed pyramids of one turn of
// photos take while they stay resident in the threads' heaps. Then they are given back after
// each turn.
bool releasesBetweenTurns(const std::vector<QSize> &workSizes, int sideBySide, const MemoryBudget &budget);

// The seam search and exposure gains at the seam scale, from the largest photos read whole, a
// few at once (SeamStage::scaledSideBySide), and where deep with their 8-bit copies, which the
// seams are found on.
qint64 seamBytes(QSize largest, int photos, bool deep = false);

// Converting the photos one at a time and then registering them, with the full-size photos
// spilled: the two stages follow each other, so the larger of the two.
qint64 registeringBytes(QSize largest, bool decoded, bool converted, const std::vector<QSize> &workSizes,
                        int sideBySide, bool deep = false);

// The full-size photos stay in memory when they take no more than half of the budget's
// composing share and fit beside converting and registering them (registering) within the
// budget; otherwise they go to a temporary file.
bool holdsPhotos(qint64 photosBytes, qint64 registering, const MemoryBudget &budget);
// Whether full-size photos of photosBytes go to a temporary file whatever else the job weighs:
// they take more than half of the budget's composing share.
bool spillsPhotos(qint64 photosBytes, const MemoryBudget &budget);

// The panorama in one piece: the photos it is made of (photosBytes) and composing it, within
// the budget's composing share.
bool wholeFits(const CompositionPlan &plan, qint64 photosBytes, const MemoryBudget &budget);

// Whether the panorama is composed in one piece by the stitcher rather than in bands: where it
// fits (wholeFits) and the library has a single thread. The bands give the same bytes; with
// threads to share, their tiles compose side by side, and their memory follows the tiles, not
// the panorama, so they are never slower.
bool composesWhole(const CompositionPlan &plan, qint64 photosBytes, const MemoryBudget &budget, int threads);

// A picture shown in the window (32-bit pixels and a bit of coverage mask each; a deep
// panorama's picture of 64-bit pixels beside the 8-bit copy the view shows).
qint64 shownBytes(QSize size, bool deep = false);

// The largest scale of a panorama of fullSize whose picture takes no more than a quarter of
// budget, which leaves room for a cropped copy of it and for composing the full size into a
// file while it is shown; 1 or more where the whole picture fits.
double shownScale(QSize fullSize, const MemoryBudget &budget, bool deep = false);

// Whether a reader of photo files keeps the decoded pictures for the job, now that they take
// decodedBytes: up to a quarter of the lean budget, so that the job finds room for its stages
// beside them; it reads the others again, side by side, when it needs them.
bool keepsDecoded(qint64 decodedBytes, const MemoryBudget &budget);

} // namespace JobBudget

} // namespace Engine
