#pragma once

#include "engine/compose/compositionplan.h"
#include "engine/job/jobphotos.h"
#include "engine/job/memorybudget.h"
#include "engine/job/panorama.h"
#include "engine/job/stitchmessages.h"
#include "engine/registration/drawattempt.h"
#include "engine/metadata/panoramametadata.h"
#include "engine/metadata/photometadata.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

namespace cv {
class Stitcher;
}

namespace Engine {

class FullSizePanorama;
class JobProgress;
struct KeptRegistration;
struct Surface;

// What one stitch produced: a panorama, or why there is none.
struct StitchResult
{
    // The resolution every panorama carries into its file: 100 dots per inch. A new QImage
    // would take the screen's (none on the command line, 96 or 100 dpi on Qt 6's and Qt 5's
    // offscreen platform, whatever the desktop says elsewhere), so the same photos would give
    // files that differ between the app and the command line, and between the toolkits.
    static constexpr int panoramaDotsPerMeter = 3937;

    enum class Outcome {
        Panorama,       // panorama holds the result
        StitcherStatus, // the stitcher gave up (status says why, e.g. too few matching images)
        UnknownSurface, // the surface key names no surface of the table (Surfaces)
        LibraryError,   // the library threw (message says what), memory ran out, or the
                        // panorama is too large for a QImage
        TooLarge,       // refused: the planned panorama (plan) is absurd for its photos, or the
                        // photos or even the lowest bands need more memory (memoryNeeded) than
                        // the job may take
        Stopped,        // StitchOptions::beforeComposing ended the job
        Cancelled,      // the job was asked to stop (JobProgress::cancel()) and did
        TemporaryFolder, // the photos do not fit in memory and the temporary folder, where they
                         // would go instead, cannot take them (message: the reason)
    };

    Outcome outcome = Outcome::StitcherStatus;
    int status = -1;  // cv::Stitcher::Status when the stitcher ran to its end
    QString message;  // technical detail for LibraryError, and for StitcherStatus what failed
                      // (not shown to users as is)
    // Opaque Format_RGB32 (Format_RGBX64 where a photo has more than 8 bits a channel) at
    // panoramaDotsPerMeter; null unless outcome is Panorama.
    QImage panorama;
    QImage coverage;     // which panorama pixels the photos cover (CoverageMask: one bit per
                         // pixel, the panorama's size); null unless outcome is Panorama
    int drawsTried = 0;  // registration draws tried
    QVector<int> drawStatuses; // cv::Stitcher::Status of each draw tried, in order
    int draw = -1;       // the draw the panorama was registered with (0 the first), -1 for none
    QVector<int> joined; // positions of the sources the panorama is made of, in order
    // The panorama's colour space, the first joined photo's EXIF and, on an equirectangular
    // surface, where the panorama lies on the sphere; the panorama image itself carries none.
    PanoramaMetadata metadata;
    QVector<int> converted; // positions of the sources whose colours were converted to
                            // metadata.colourSpace before stitching (ColourPlan)
    CompositionPlan plan; // the panorama composing makes; set once registration succeeded
    // The budget the job kept to, as it was given (StitchOptions::budget), on success and on
    // refusal alike.
    MemoryBudget budget;
    // TooLarge: the memory the job would have needed, counted as the budget counts (the pictures
    // it was given in memory included where they count against it).
    qint64 memoryNeeded = -1;
    // Set when the panorama did not fit the budget in one piece: the full-size panorama, kept
    // for composing band by band (FullSizePanorama), e.g. into a file; panorama then holds it
    // reduced to fit (StitchOptions::LargePanorama::ReducedView) or nothing (ComposeLater).
    std::shared_ptr<FullSizePanorama> fullSize;
    // On success: what registration found, for composing the photos onto another surface
    // (runRecomposeJob); shared by the copies of the result.
    std::shared_ptr<const KeptRegistration> registration;

    bool succeeded() const { return outcome == Outcome::Panorama; }

    // A result without a panorama, of the outcome, with the message, status and draws tried.
    static StitchResult failed(Outcome outcome, const QString &message, int status = -1, int drawsTried = 0);
    // The TooLarge result of a plan that needs more memory than budget has.
    static StitchResult refused(const CompositionPlan &plan, qint64 needed, const MemoryBudget &budget);
};

// What a caller may want to hear of, or change in, one job.
struct StitchOptions
{
    // Told on the job's thread when a registration draw is followed by another.
    std::function<void(const DrawAttempt &)> anotherDraw;
    // Given the configured stitcher that registers the photos, before it does; the tests swap
    // a stage.
    std::function<void(cv::Stitcher &)> adjustStitcher;
    // Match every pair of photos, however many (the reference the candidate pairs are held
    // against: the corpus check and the benchmarks).
    bool allPairs = false;
    // The memory the job may take, made where the program meets its user (the command line's
    // --memory-limit or the system's figure, the window's the system's); no limit unless set.
    MemoryBudget budget;
    // What to make of a panorama that does not fit the budget in one piece.
    enum class LargePanorama {
        ReducedView,  // compose it at the largest scale that fits, and keep it for full size
        ComposeLater, // compose nothing yet: the caller composes it from StitchResult::fullSize
    };
    LargePanorama largePanorama = LargePanorama::ReducedView;
    // Given the plan once the photos are registered, before anything is composed; returning
    // false ends the job (Outcome::Stopped): the command line refuses a size its file cannot hold.
    std::function<bool(const CompositionPlan &)> beforeComposing;
    // Where the job tells its stages and share done, and is asked to stop; the stages check it
    // between their steps and inside their long ones, and a stop ends the job with
    // Outcome::Cancelled, its memory and temporary files let go. None when null.
    JobProgress *progress = nullptr;
    // Given on the job's thread, once the cameras are known and the seams found, the panorama
    // composed at a screen's size (at most previewPixels) while the panorama itself is still to
    // be composed: a preview (Panorama::preview()) of the full size. None for a panorama not
    // larger than that by half again, nor where it is shown reduced to little more.
    std::function<void(const Panorama &)> preview;
    static constexpr qint64 screenPixels = 2000000;
    qint64 previewPixels = screenPixels;
};

// The whole stitching job: the sources, in order, become blue-green-red matrices, registered
// at the work scale (PhotoRegistration, with the configured stitcher's stages); a configured
// stitcher (StitcherConfig) is given the largest group's full-size photos and cameras
// (setTransform) and composes the panorama on the given surface, and the result becomes an
// opaque 32-bit image (64-bit from 16-bit photos).
//
// Registration depends on a random draw of the matching. When a draw fails or joins only some
// of the photos, the next draw is tried, up to StitcherConfig::registrationDraws in all, and the
// draw that joined the most photos (the first of equals) makes the panorama; a draw that joins
// every photo ends the search, and so does one that leaves out the same photos as the draw
// before. The photos are converted and their features computed once.
//
// The photos' metadata, when given, is one entry per source: the photos in other colour spaces
// than the first photo's are converted to it before anything else (ColourPlan), and the
// panorama's metadata is made of it. Without it every photo is sRGB and has no EXIF.
//
// A photo's transparent pixels are no part of it (PhotoMasks): when a joined photo has any, no
// feature is looked for there and the panorama is composed with the masks by the band composer
// (one band), its coverage leaving them out. Opaque photos are composed by the stitcher itself.
//
// Where any photo has more than 8 bits a channel (a 16-bit TIFF or PNG, a HEIF of 10 or 12 bits,
// a RAW), every photo is held at 16 bits: registration, the seams and the exposure gains work on
// their 8-bit copies as on 8-bit photos, and the panorama is composed from the 16 bits by the
// band composer (in one band where it fits, as the stitcher composes 8-bit photos only) into a
// 16-bit panorama (Format_RGBX64). Sets of 8-bit photos take the stitcher's way, to its bytes.
//
// Runs on any thread; reads its arguments only (the images through const access, so implicitly
// shared copies are never detached). Never throws.
//
// The job keeps to a memory budget (StitchOptions::budget), weighed before each stage that
// allocates by the photos' size (JobBudget): the photos are converted one at a time, kept in
// memory when they take at most half the budget and fit beside registration, and in a temporary
// file otherwise; as many photos are described at once as the budget allows; a set whose
// conversion or registration does not fit is refused (TooLarge) before any is converted. Between registration and composing the panorama is planned
// (CompositionPlan): one absurd for its photos is refused. The panorama is composed in one piece,
// exactly as the stitcher composes it, whenever its photos and composing fit the budget; otherwise
// in bands (FullSizePanorama), as StitchOptions::largePanorama says, and refused only when even
// the lowest bands do not fit. The job owns the photos it is given: it lets go of the pictures
// it was given of photos it can read again from their files (JobPhotos::releaseDecoded()) once
// they are converted, and before, where registering would not fit beside them. The memory a
// refusal names (StitchResult::memoryNeeded) does not depend on the budget it was refused in: a
// budget of that much gets past that stage.
//
// The surface is one of the surface table's (Surfaces). The forms that take its key look it up
// there once (UnknownSurface for a key the table does not hold): the tests and benchmarks name
// surfaces so.
StitchResult runStitchJob(JobPhotos photos, const QVector<PhotoMetadata> &metadata, const Surface &surface,
                          const StitchOptions &options = StitchOptions());
StitchResult runStitchJob(JobPhotos photos, const QVector<PhotoMetadata> &metadata, const QString &surfaceKey,
                          const StitchOptions &options = StitchOptions());
StitchResult runStitchJob(const QVector<QImage> &sources, const QVector<PhotoMetadata> &metadata,
                          const QString &surfaceKey, const StitchOptions &options = StitchOptions());
StitchResult runStitchJob(const QVector<QImage> &sources, const QString &surfaceKey,
                          const StitchOptions &options = StitchOptions());

// Every panorama of a set of photos: one for each group of photos that join one another.
struct StitchAllResult
{
    // A group of two or more photos that join one another, and its panorama or why there is
    // none (a registration that failed in every draw, a panorama refused before composing).
    struct Group
    {
        QVector<int> photos; // positions of its sources, ascending; result.joined on success
        StitchResult result;
    };

    // In order of the groups' first photo.
    QVector<Group> groups;
    // Positions of the sources in no group, ascending: those that join no other photo, and those
    // that every draw of their group left out.
    QVector<int> unjoined;
    // Where groups is empty, why: the photos do not join, the surface is unknown, or the library
    // failed on the whole set.
    StitchResult failure;
    int drawsTried = 0; // the most draws any group took

    // The groups that have a panorama.
    int panoramaCount() const;
};

// The stitching job for every panorama of a set: the photos are converted, described and
// matched once (PhotoRegistration with every group), each group of two or more photos that
// join one another is registered with draws of its own, and each registered group is composed
// as runStitchJob() composes its one panorama, on a fresh stitcher, from its full-size photos.
// A set whose photos make one panorama gives runStitchJob()'s panorama, to the byte.
//
// The photos' colours are brought into the first photo's space, as runStitchJob() does, so every
// panorama is in that space. Runs on any thread, reads its arguments only and never throws: a
// group that fails (memory, the library) fails alone. The surface as runStitchJob() takes it.
StitchAllResult runStitchAllJob(JobPhotos photos, const QVector<PhotoMetadata> &metadata,
                                const Surface &surface, const StitchOptions &options = StitchOptions());
StitchAllResult runStitchAllJob(JobPhotos photos, const QVector<PhotoMetadata> &metadata,
                                const QString &surfaceKey, const StitchOptions &options = StitchOptions());
StitchAllResult runStitchAllJob(const QVector<QImage> &sources, const QVector<PhotoMetadata> &metadata,
                                const QString &surfaceKey, const StitchOptions &options = StitchOptions());

// The panorama runStitchJob() gives the photos on the surface, made from the registration a
// stitch of the same photos kept (StitchResult::registration): the photos are converted again as
// that job converts them, and composed, but neither described, matched nor adjusted, so the
// panorama comes in the time composing takes, to the byte what a new stitch would give.
// registration must come from the same photos in the same order; otherwise the result is a
// LibraryError. A registration of turning cameras onto the flat surface, or of placements onto
// another, is runStitchJob() itself (the photos are registered again). As runStitchJob()
// otherwise, its result keeping the registration.
StitchResult runRecomposeJob(const JobPhotos &photos, const QVector<PhotoMetadata> &metadata,
                             const std::shared_ptr<const KeptRegistration> &registration, const Surface &surface,
                             const StitchOptions &options = StitchOptions());
StitchResult runRecomposeJob(const JobPhotos &photos, const QVector<PhotoMetadata> &metadata,
                             const std::shared_ptr<const KeptRegistration> &registration, const QString &surfaceKey,
                             const StitchOptions &options = StitchOptions());

} // namespace Engine
