#pragma once

#include "engine/compose/compositioninput.h"
#include "engine/compose/seamstage.h"

#include <QImage>
#include <QString>

#include <opencv2/core.hpp>

#include <functional>
#include <memory>

namespace Engine {

struct BandLayout;
class JobProgress;
class PhotoProvider;
class RowSink;

// How to cut a panorama into bands for a memory budget.
struct BandPlan
{
    int bandHeight = 0;  // the panorama's rows each band composes
    int tileWidth = 0;   // the columns each piece of a band composes (0: the band's whole width)
    int bandsAtOnce = 1; // bands (or tiles) composed side by side
    qint64 bytes = 0;    // what composing takes with them (BandComposer::memoryNeeded())
    bool fits = false;   // false: even the lowest bands need more than the budget
};

// Composes a registered panorama in horizontal bands, so that its memory depends on a band's
// height, the panorama's width and the photos rather than on the panorama's area.
//
// The seams and exposure gains are those of cv::Stitcher::composePanorama() (prepare()). Each
// band then warps only the parts of the photos that reach it and blends them with the library's
// multi-band blender over the band and a margin (margin()) on either side, its top on the
// pyramid's grid of the whole panorama, so that the band's own rows come out as the whole
// panorama's: one band is composePanorama()'s result to the byte, and so are several bands as
// long as the margin holds the blender's reach. Each finished band goes to the sink and is
// freed; several bands may be composed side by side, and the sink takes each finished band on
// a thread of its own while the next ones are composed.
//
// Usage, once registration succeeded:
//
//     Engine::CompositionInput input = Engine::CompositionInput::fromStitcher(stitcher, surface, sizes);
//     Engine::MemoryPhotos photos(images);
//     Engine::BandComposer composer(input, photos);
//     const Engine::BandPlan plan = composer.plan(1, budgetBytes);  // or choose Options yourself
//     if (!plan.fits) ... refuse
//     Engine::BandComposer::Options options;
//     options.bandHeight = plan.bandHeight;
//     options.bandsAtOnce = plan.bandsAtOnce;
//     if (!composer.prepare() || !composer.compose(sink, options)) ... composer.errorString()
//
// The library's exceptions (cv::Exception, std::bad_alloc) pass through to the caller.
class BandComposer
{
public:
    struct Options
    {
        // The compositing scale of the full photos (1: their own size); see
        // CompositionInput::composeScale(). Photos are resized to it as the stitcher does.
        double scale = 1;
        // The part of the panorama to compose, in panorama pixels at that scale (its top left
        // corner at 0, 0); empty for the whole panorama. The sink receives this rectangle.
        cv::Rect crop;
        // The rows each band composes (0: all rows in one band).
        int bandHeight = 0;
        // The columns of each tile a band is cut into, composed on its own over a margin as a
        // band is (0: bands are not cut); the result is the same.
        int tileWidth = 0;
        // Bands (or tiles) composed side by side (1 or more); the result is the same.
        int bandsAtOnce = 1;
        // Rows blended beyond each band on either side; -1 for margin(), which leaves no trace
        // of the band borders. Smaller margins are for measuring what they would cost.
        int margin = -1;
        // Given each band's coverage after its pixels went to the sink: CV_8U rows as wide as
        // the output, 255 where the photos cover the panorama (the blender's result mask), 0
        // elsewhere. Returning false stops composing.
        std::function<bool(const cv::Mat &rows)> coverageRows;
        // Told of each piece composed (the composing stage) and of the band being finished;
        // checked before each piece and each photo of it: a stop throws JobCancelled.
        JobProgress *progress = nullptr;
    };

    BandComposer(const CompositionInput &input, PhotoProvider &photos);
    ~BandComposer();

    // Seams and exposure gains at the seam scale. Once, before composing; false when the
    // provider fails. progress, when given, hears of the photos and the stages (the exposure
    // and seams stage) and may stop it between them (JobCancelled).
    bool prepare(JobProgress *progress = nullptr);

    // The panorama's size at a compositing scale.
    cv::Size panoramaSize(double scale = 1);

    // Composes options.crop of the panorama (all of it when empty) band by band into sink:
    // begin() with its size, the bands' rows from the top, finish(). False when the provider
    // or the sink failed or the coverage callback stopped it (errorString()).
    bool compose(RowSink &sink, const Options &options);

    // Which pixels of the panorama (or of crop) the photos cover, as compose() gives it, made
    // without pixels or pyramids: the warped masks and seam masks alone. A null image when the
    // provider fails.
    QImage coverage(double scale = 1, const cv::Rect &crop = cv::Rect());

    QString errorString() const { return error_; }

    // What one band's composing is made of, in pixels: the region it blends (its rows, a
    // margin on either side and the grid's rounding) and the largest piece of a photo it
    // warps and feeds (the photo's part of the region and the blender's gap around it).
    struct Footprint
    {
        double regionPixels = 0;
        double piecePixels = 0;
    };
    Footprint footprint(double scale, int bandHeight, const cv::Rect &crop = cv::Rect(), int tileWidth = 0);

    // The peak memory composing adds with bands of bandHeight rows, bandsAtOnce at a time, in
    // bytes, fitted to measurements (see the implementation): the bands' blending, the pieces
    // of the photos warped into them and the provider's rectangles. Photos the provider holds
    // anyway are not counted, nor is the sink.
    qint64 memoryNeeded(double scale, int bandHeight, int bandsAtOnce, const cv::Rect &crop = cv::Rect(),
                        int tileWidth = 0);

    // How to compose within budget (bytes). Where the library may use several threads: tiles,
    // one per thread, of the largest side that fits (see the implementation). Otherwise, or
    // where no tiles fit: the tallest full-width bands that fit, as many at once as there are
    // threads and bands and the budget has room for. fits is false when even bands of the
    // lowest height need more than the budget.
    BandPlan plan(double scale, qint64 budget, const cv::Rect &crop = cv::Rect());

    // Rows blended on either side of a band beyond its own, for a pyramid of this many levels.
    static int margin(int levels);

private:
    const BandLayout &layout(double scale);
    BandPlan tilePlan(double scale, qint64 budget, const cv::Rect &out, const cv::Rect &crop);
    bool composeBand(const BandLayout &layout, const cv::Rect &own, const cv::Rect &region, cv::Mat &pixels,
                     cv::Mat &coverage, QString &error, const JobProgress *progress);

    CompositionInput input_;
    PhotoProvider &photos_;
    SeamStage seams_;
    bool prepared_ = false;
    std::unique_ptr<BandLayout> layout_;
    QString error_;
};

} // namespace Engine
