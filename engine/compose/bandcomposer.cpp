#include "engine/compose/bandcomposer.h"

#include "engine/compose/bandlayout.h"
#include "engine/compose/bandpipeline.h"
#include "engine/compose/blenderrange.h"
#include "engine/compose/photoprovider.h"
#include "engine/compose/piecewarper.h"
#include "engine/crop/coveragemask.h"
#include "engine/imagefile/rowsink.h"
#include "engine/job/jobprogress.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

namespace Engine {

namespace {

// Rows of the coverage pass at a time: its maps and masks stay a few megabytes.
constexpr int coverageStripRows = 256;

// The lowest bands a plan takes: below a few margins' height, most of a band's work is margin.
constexpr int lowestBandRows = 64;
// Bands whose blended region is larger than this compose slower, not faster: on the machine
// measured (bench/bandcompose), bands of 256 and 512 rows of a panorama
// 10603 pixels wide (regions of 6 and 9 megapixels) took half the time of bands of 1024 rows,
// the freshly mapped pages of the larger pictures costing more than the margins saved.
constexpr double fastestRegionPixels = 8e6;
// Where the library may use several threads, the bands are cut into tiles, one per thread,
// of the largest of these sides that fits the budget: a tile of 1024 pixels a side blends a
// region of 1280 with its margins, so that fifteen at once take about a gigabyte while a third
// of their work is margin (full-width bands of the fastest height spend half of it there).
constexpr int tileSides[] = {1024, 768, 512, 384, 256};

// The memory model, fitted to bench/bandcompose's peaks (docs/performance.md, "Memory
// budgets"): bytes per pixel of a band's blended region (the blender's pyramids of 16-bit colours
// and float weights, its masks), per pixel of the largest photo piece with its gap (warped
// picture, maps, gains, the piece's pyramids in the blender) and a constant. A least-squares
// fit gives 12.9 and 23.7 bytes and 34 MiB; these are rounded up to lie 11 % or more above
// every measured peak.
constexpr double bytesPerRegionPixel = 16;
constexpr double bytesPerPiecePixel = 28;
constexpr double fixedBytes = 64 << 20;
// From 16-bit photos: the band's rows in 16 bits, each piece and the photo's pixels it is warped
// from in 16 bits, their conversions into the blender's range and back (measured with
// bench/bandcompose's gigapixel run: docs/performance.md, "16 bits").
constexpr double bytesPerDeepRegionPixel = 30;
constexpr double bytesPerDeepPiecePixel = 54;

// How a rectangle of the panorama is cut: bands of rows from the top, each cut into tiles of
// columns from the left (one tile: the band's whole width). Pieces are numbered band by band.
struct Tiling
{
    Tiling(const cv::Rect &out, int bandHeight, int tileWidth)
        : out(out), rows(bandHeight > 0 ? std::min(bandHeight, out.height) : out.height),
          columns(tileWidth > 0 ? std::min(tileWidth, out.width) : out.width),
          bands((out.height + rows - 1) / rows), tiles((out.width + columns - 1) / columns)
    {
    }

    cv::Rect own(int piece) const
    {
        const int top = out.y + piece / tiles * rows;
        const int left = out.x + piece % tiles * columns;
        return cv::Rect(left, top, std::min(columns, out.x + out.width - left), std::min(rows, out.y + out.height - top));
    }

    int pieces() const { return bands * tiles; }

    cv::Rect out;
    int rows;
    int columns;
    int bands;
    int tiles;
};

} // namespace

BandComposer::BandComposer(const CompositionInput &input, PhotoProvider &photos) : input_(input), photos_(photos)
{
}

BandComposer::~BandComposer() = default;

int BandComposer::margin(int levels)
{
    // A pixel of the blended result depends on the rows within 2 (2^(levels+1) - 2) of it
    // (124 for 5 levels): 2^(levels+1) - 2 down the pyramid to its top level and as much back up
    // (five-tap kernels, one more pixel of the coarser level for each Laplacian). 4 << levels is
    // just past that, so a band's own rows never see where its region was cut (BandLayout::region
    // keeps the blender's reflected borders as the whole photo's).
    return 4 << levels;
}

bool BandComposer::prepare(JobProgress *progress)
{
    error_.clear();
    if (!input_.isValid()) {
        error_ = QStringLiteral("nothing registered to compose");
        return false;
    }
    prepared_ = seams_.run(input_, photos_, progress);
    if (!prepared_)
        error_ = seams_.errorString();
    return prepared_;
}

const BandLayout &BandComposer::layout(double scale)
{
    if (!layout_ || layout_->scale != scale)
        layout_ = std::make_unique<BandLayout>(BandLayout::of(input_, scale));
    return *layout_;
}

cv::Size BandComposer::panoramaSize(double scale)
{
    return layout(scale).panorama.size();
}

BandComposer::Footprint BandComposer::footprint(double scale, int bandHeight, const cv::Rect &crop, int tileWidth)
{
    const BandLayout &bands = layout(scale);
    const cv::Rect whole(cv::Point(), bands.panorama.size());
    const cv::Rect out = crop.empty() ? whole : (crop & whole);
    Footprint result;
    if (out.empty())
        return result;
    const Tiling tiling(out, bandHeight, tileWidth);
    const int extra = margin(bands.levels);
    const int grid = 1 << bands.levels;
    const int gap = 3 << bands.levels;
    // The largest of the bands' (or tiles') regions (as the blender pads them) and of the
    // pieces with the gap the blender borders them by.
    for (int piece = 0; piece < tiling.pieces(); ++piece) {
        const cv::Rect region = bands.region(tiling.own(piece), extra);
        const double width = (region.width + grid - 1) / grid * grid;
        const double height = (region.height + grid - 1) / grid * grid;
        result.regionPixels = std::max(result.regionPixels, width * height);
        for (const cv::Rect &rect : bands.rects) {
            const cv::Rect part = rect & (region + bands.panorama.tl());
            if (!part.empty())
                result.piecePixels = std::max(result.piecePixels, std::min(width, double(part.width + 2 * gap))
                                                                      * std::min(height, double(part.height + 2 * gap)));
        }
    }
    return result;
}

qint64 BandComposer::memoryNeeded(double scale, int bandHeight, int bandsAtOnce, const cv::Rect &crop, int tileWidth)
{
    const BandLayout &bands = layout(scale);
    const cv::Rect whole(cv::Point(), bands.panorama.size());
    const cv::Rect out = crop.empty() ? whole : (crop & whole);
    if (out.empty())
        return 0;
    const Tiling tiling(out, bandHeight, tileWidth);
    const Footprint band = footprint(scale, bandHeight, crop, tileWidth);
    const int atOnce = std::max(1, bandsAtOnce);
    // A finished band is written while the next ones are composed: its rows (8 or 16-bit) and
    // coverage, and where bands are cut into tiles, the finished tiles of the next band beside it.
    const bool deep = photos_.depth() == CV_16U;
    const double bandBytes = (deep ? 7.0 : 4.0) * out.width * tiling.rows;
    const double waiting = tiling.tiles > 1 ? 2 * bandBytes : tiling.bands > 1 ? bandBytes : 0;
    const double regionBytes = deep ? bytesPerDeepRegionPixel : bytesPerRegionPixel;
    const double pieceBytes = deep ? bytesPerDeepPiecePixel : bytesPerPiecePixel;
    const double bytes = atOnce * (regionBytes * band.regionPixels + pieceBytes * band.piecePixels) + waiting + fixedBytes;
    return bytes >= double(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(bytes);
}

BandPlan BandComposer::tilePlan(double scale, qint64 budget, const cv::Rect &out, const cv::Rect &crop)
{
    BandPlan result;
    const int threads = cv::getNumThreads();
    if (threads < 2)
        return result;
    for (const int side : tileSides) {
        // The rows and columns shared evenly among the bands and tiles.
        const int bandCount = (out.height + side - 1) / side;
        const int tileCount = (out.width + side - 1) / side;
        const int rows = (out.height + bandCount - 1) / bandCount;
        const int columns = tileCount > 1 ? (out.width + tileCount - 1) / tileCount : 0;
        const int atOnce = std::min(threads, bandCount * tileCount);
        const qint64 bytes = memoryNeeded(scale, rows, atOnce, crop, columns);
        if (atOnce > 1 && bytes <= budget) {
            result.bandHeight = rows;
            result.tileWidth = columns;
            result.bandsAtOnce = atOnce;
            result.bytes = bytes;
            result.fits = true;
            return result;
        }
    }
    return result;
}

BandPlan BandComposer::plan(double scale, qint64 budget, const cv::Rect &crop)
{
    const BandLayout &bands = layout(scale);
    const cv::Rect whole(cv::Point(), bands.panorama.size());
    const cv::Rect out = crop.empty() ? whole : (crop & whole);
    if (out.empty())
        return BandPlan();
    const BandPlan tiles = tilePlan(scale, budget, out, crop);
    if (tiles.fits)
        return tiles;
    const int height = out.height;
    const int lowest = std::min(height, lowestBandRows);
    // The tallest bands that fit, found by halving the range of heights (memory grows with them).
    const auto tallest = [&](int atOnce) {
        int low = lowest, high = height;
        if (memoryNeeded(scale, low, atOnce, crop) > budget)
            return 0;
        while (low < high) {
            const int middle = low + (high - low + 1) / 2;
            if (memoryNeeded(scale, middle, atOnce, crop) <= budget)
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    };
    BandPlan result;
    const int fitting = tallest(1);
    if (fitting == 0) {
        result.bandHeight = lowest;
        result.bytes = memoryNeeded(scale, lowest, 1, crop);
        return result;
    }
    result.fits = true;
    // No taller than the bands that compose fastest, and the rows shared evenly among the bands
    // rather than a sliver left for the last.
    const int extra = margin(bands.levels);
    const int regionWidth = std::min(whole.width, out.width + 2 * extra + (1 << bands.levels) - 1);
    const int quickest = std::max(2 * extra, int(fastestRegionPixels / regionWidth) - 2 * extra);
    int rows = std::min(fitting, quickest);
    const int count = (height + rows - 1) / rows;
    // (Where a photo begins or ends decides a band's region, so lower bands may need a little
    // more: the even share is checked.)
    const int even = (height + count - 1) / count;
    if (memoryNeeded(scale, even, 1, crop) <= budget)
        rows = even;
    result.bandHeight = rows;
    // As many bands at once as there are threads and bands, where they fit.
    const int bandCount = (height + rows - 1) / rows;
    for (int atOnce = std::min(cv::getNumThreads(), bandCount); atOnce > 1; --atOnce) {
        if (memoryNeeded(scale, rows, atOnce, crop) <= budget) {
            result.bandsAtOnce = atOnce;
            break;
        }
    }
    result.bytes = memoryNeeded(scale, result.bandHeight, result.bandsAtOnce, crop);
    return result;
}

bool BandComposer::composeBand(const BandLayout &layout, const cv::Rect &own, const cv::Rect &region,
                               cv::Mat &pixels, cv::Mat &coverage, QString &error, const JobProgress *progress)
{
    PieceWarper warper(input_, layout, photos_);
    cv::detail::MultiBandBlender blender(false, input_.blendBands, input_.blendWeightType);
    const cv::Rect surfaceRegion = region + layout.panorama.tl();
    blender.prepare(surfaceRegion);
    for (size_t i = 0; i < layout.rects.size(); ++i) {
        const cv::Rect &rect = layout.rects[i];
        const cv::Rect piece = rect & surfaceRegion;
        if (piece.empty())
            continue;
        checkCancelled(progress);
        cv::Mat image, mask;
        if (!warper.warp(int(i), piece, &image, mask)) {
            error = warper.errorString();
            return false;
        }
        // As composePanorama() treats the whole warped photo, for this piece of it.
        const cv::Rect inPhoto = piece - rect.tl();
        seams_.applyGains(int(i), rect.size(), inPhoto, image, mask);
        cv::Mat image16;
        BlenderRange::toBlender(image, image16);
        image.release();
        cv::bitwise_and(seams_.seamMask(int(i), rect.size(), inPhoto), mask, mask);
        blender.feed(image16, mask, piece.tl());
    }
    cv::UMat result, resultMask;
    blender.blend(result, resultMask);
    const cv::Rect inRegion = own - region.tl();
    coverage = resultMask.getMat(cv::ACCESS_READ)(inRegion).clone();
    BlenderRange::fromBlender(result.getMat(cv::ACCESS_READ)(inRegion), photos_.depth(), coverage, pixels);
    return true;
}

bool BandComposer::compose(RowSink &sink, const Options &options)
{
    error_.clear();
    if (!prepared_) {
        error_ = QStringLiteral("the seams are not prepared");
        return false;
    }
    const BandLayout &bands = layout(options.scale);
    const cv::Rect whole(cv::Point(), bands.panorama.size());
    const cv::Rect out = options.crop.empty() ? whole : (options.crop & whole);
    if (out.empty()) {
        error_ = QStringLiteral("nothing of the panorama to compose");
        return false;
    }
    if (!sink.begin(out.width, out.height)) {
        error_ = sink.errorString();
        return false;
    }

    const Tiling tiling(out, options.bandHeight, options.tileWidth);
    const int atOnce = std::max(1, std::min(options.bandsAtOnce, tiling.pieces()));
    const int extra = options.margin >= 0 ? options.margin : margin(bands.levels);
    if (options.progress) {
        options.progress->begin(JobStage::Composing, tiling.pieces());
        options.progress->setBand(1, tiling.bands);
    }
    BandPipeline pipeline(tiling.bands, tiling.tiles, atOnce, sink, options.coverageRows, options.progress);
    const bool composed = pipeline.run([&](int piece, cv::Mat &pixels, cv::Mat &coverage, QString &error) {
        checkCancelled(options.progress);
        const cv::Rect own = tiling.own(piece);
        const bool done = composeBand(bands, own, bands.region(own, extra), pixels, coverage, error, options.progress);
        if (done && options.progress)
            options.progress->advance();
        return done;
    });
    if (!composed) {
        error_ = pipeline.error();
        return false;
    }
    if (!sink.finish()) {
        error_ = sink.errorString();
        return false;
    }
    return true;
}

QImage BandComposer::coverage(double scale, const cv::Rect &crop)
{
    error_.clear();
    if (!prepared_) {
        error_ = QStringLiteral("the seams are not prepared");
        return QImage();
    }
    const BandLayout &bands = layout(scale);
    const cv::Rect whole(cv::Point(), bands.panorama.size());
    const cv::Rect out = crop.empty() ? whole : (crop & whole);
    QImage mask = out.empty() ? QImage() : CoverageMask::create(out.width, out.height);
    if (mask.isNull())
        return mask;

    PieceWarper warper(input_, bands, photos_);
    for (int top = out.y; top < out.y + out.height; top += coverageStripRows) {
        const cv::Rect strip(out.x, top, out.width, std::min(coverageStripRows, out.y + out.height - top));
        const cv::Rect surfaceStrip = strip + bands.panorama.tl();
        cv::Mat covered = cv::Mat::zeros(strip.size(), CV_8U);
        for (size_t i = 0; i < bands.rects.size(); ++i) {
            const cv::Rect &rect = bands.rects[i];
            const cv::Rect piece = rect & surfaceStrip;
            if (piece.empty())
                continue;
            cv::Mat warpedMask;
            if (!warper.warp(int(i), piece, nullptr, warpedMask)) {
                error_ = warper.errorString();
                return QImage();
            }
            // The blender's result mask: a pixel is covered where any photo feeds a weight,
            // its warped mask and its seam mask.
            cv::bitwise_and(seams_.seamMask(int(i), rect.size(), piece - rect.tl()), warpedMask, warpedMask);
            cv::Mat target = covered(piece - surfaceStrip.tl());
            cv::bitwise_or(target, warpedMask, target);
        }
        CoverageMask::setRows(mask, top - out.y, covered);
    }
    return mask;
}

} // namespace Engine
