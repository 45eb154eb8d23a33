#pragma once

#include "engine/compositionplan.h"
#include "engine/registration/drawattempt.h"
#include "engine/metadata/panoramametadata.h"
#include "engine/metadata/photometadata.h"

#include <QImage>
#include <QString>
#include <QVector>

#include <functional>

namespace cv {
class Stitcher;
}

namespace Engine {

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
        UnknownSurface, // the surface key names no warper
        LibraryError,   // the library threw (message says what), memory ran out, or the
                        // panorama is too large for a QImage
        TooLarge,       // refused before composing: the planned panorama (plan) is absurd for
                        // its photos or needs more memory than the process can get
    };

    Outcome outcome = Outcome::StitcherStatus;
    int status = -1;  // cv::Stitcher::Status when the stitcher ran to its end
    QString message;  // technical detail for LibraryError, and for StitcherStatus what failed
                      // (not shown to users as is)
    QImage panorama;  // opaque Format_RGB32 at panoramaDotsPerMeter; null unless outcome is Panorama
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
    CompositionPlan plan;        // the panorama composing makes; set once registration succeeded
    qint64 memoryAvailable = -1; // what the process could get when composing was weighed (-1 unknown)

    bool succeeded() const { return outcome == Outcome::Panorama; }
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
    // The memory composing may take, in bytes; -1 asks the system (SystemMemory::available()).
    qint64 memoryAvailable = -1;
};

// The whole stitching job: the sources, in order, become blue-green-red matrices, registered
// at the work scale (PhotoRegistration, with the configured stitcher's stages); a configured
// stitcher (StitcherConfig) is given the largest group's full-size photos and cameras
// (setTransform) and composes the panorama on the given surface, and the result becomes an
// opaque 32-bit image.
//
// Registration depends on a random draw of the matching. When a draw fails or joins only some
// of the photos, the next draw is tried, up to StitcherConfig::registrationDraws in all, and the
// draw that joined the most photos (the first of equals) makes the panorama; a draw that joins
// every photo ends the search. The photos are converted and their features computed once.
//
// The photos' metadata, when given, is one entry per source: the photos in other colour spaces
// than the first photo's are converted to it before anything else (ColourPlan), and the
// panorama's metadata is made of it. Without it every photo is sRGB and has no EXIF.
//
// A photo's transparent pixels are no part of it (PhotoMasks): when a joined photo has any, no
// feature is looked for there and the panorama is composed with the masks by the band composer
// (one band), its coverage leaving them out. Opaque photos are composed by the stitcher itself.
//
// Runs on any thread; reads its arguments only (the images through const access, so implicitly
// shared copies are never detached). Never throws.
//
// Between registration and composing, the panorama is planned (CompositionPlan): one that is
// absurd for its photos, or whose composing needs more memory than the process can get, is
// refused (TooLarge) before a full-size pixel is warped.
StitchResult runStitchJob(const QVector<QImage> &sources, const QVector<PhotoMetadata> &metadata,
                          const QString &surfaceKey, const StitchOptions &options = StitchOptions());
StitchResult runStitchJob(const QVector<QImage> &sources, const QString &surfaceKey,
                          const StitchOptions &options = StitchOptions());

// Why a TooLarge result was refused, for the user: the panorama's size, the memory it needs
// against what there is, and what to try instead. Main window texts (translation context
// MainWindow); English where no translator is installed, as in the command line.
QString tooLargeMessage(const StitchResult &result);

// What the user is told of a result that holds no panorama: tooLargeMessage() for a refused
// one, that the photos could not be processed when the library failed, and otherwise that
// they do not match. The window and the command line say the same; the command line adds the
// library's own words (message) after a library failure. Texts as tooLargeMessage()'s.
QString failureMessage(const StitchResult &result);

// What actually failed, where failureMessage() gives the window's one sentence for every
// failed registration: that every draw failed in the camera adjustment, or in estimating the
// cameras; failureMessage() otherwise. The command line says it. Texts as tooLargeMessage()'s.
QString failureCause(const StitchResult &result);

} // namespace Engine
