#include "engine/job/groupcomposer.h"

#include "engine/compose/bandlayout.h"
#include "engine/compose/fullsizepanorama.h"
#include "engine/compose/memoryphotos.h"
#include "engine/compose/spilledphotos.h"
#include "engine/crop/coveragemask.h"
#include "engine/input/imageconvert.h"
#include "engine/input/photomasks.h"
#include "engine/job/jobbudget.h"
#include "engine/job/jobprogress.h"
#include "engine/job/registeredphotos.h"
#include "engine/stitcher/stitcherconfig.h"
#include "engine/stitcher/surfaces.h"

#include <opencv2/stitching.hpp>

#include <algorithm>
#include <cmath>

namespace Engine {

namespace {

std::vector<cv::detail::CameraParams> rescaled(std::vector<cv::detail::CameraParams> cameras, double factor)
{
    for (cv::detail::CameraParams &camera : cameras) {
        camera.focal *= factor;
        camera.ppx *= factor;
        camera.ppy *= factor;
    }
    return cameras;
}

// What composing the group takes, with the scales and cameras a stitcher given the group's
// full-size photos (setTransform) works with: its work and seam scales from the group's first photo.
CompositionInput compositionInputOf(const PhotoRegistration::Group &group, const std::vector<cv::Size> &sizes,
                                    double registrationScale, const Surface &surface)
{
    const cv::Size first = sizes.at(size_t(group.photos.front()));
    const double workScale = CompositionInput::scaleForResolution(StitcherConfig::registrationResolution, first);
    const double seamScale = CompositionInput::scaleForResolution(StitcherConfig::seamEstimationResolution, first);
    const std::vector<cv::detail::CameraParams> cameras =
        workScale != registrationScale ? rescaled(group.cameras, workScale / registrationScale) : group.cameras;
    return CompositionInput::fromValues(cameras, group.photos, sizes, workScale, seamScale, surface);
}

// The panorama at the largest scale whose picture takes at most a quarter of the budget's
// composing share and whose composing fits the budget beside it, with its coverage, into result.
bool composeShown(FullSizePanorama &panorama, const MemoryBudget &budget, StitchResult &result, JobProgress *progress)
{
    const bool deep = panorama.sixteenBits();
    double scale = std::min(1.0, JobBudget::shownScale(panorama.size(), budget.composing(), deep));
    // Smaller, where the bands composing it would not fit beside the picture.
    for (int attempt = 0; attempt < 16; ++attempt, scale *= 0.8) {
        scale = BandLayout::soundScale(scale);
        const QSize shown = panorama.size(scale);
        if (shown.isEmpty())
            break;
        if (panorama.plan(scale, budget.less(JobBudget::shownBytes(shown, deep))).fits)
            return panorama.composeImage(scale, budget, result.panorama, result.coverage, progress);
    }
    return false;
}

} // namespace

GroupComposer::GroupComposer(RegisteredPhotos &registered, const PhotoRegistration::Group &group, int drawsTried,
                             const QVector<PhotoMetadata> &metadata, const Surface &surface,
                             const StitchOptions &options)
    : registered(registered), group(group), drawsTried(drawsTried), metadata(metadata), surface(surface),
      options(options),
      input(compositionInputOf(group, registered.sizes, registered.registration.workScale, surface)),
      plan(CompositionPlan::of(input))
{
    plan.sixteenBits = registered.deep;
}

double GroupComposer::previewScale(QSize size, qint64 previewPixels)
{
    const double pixels = double(size.width()) * size.height();
    if (previewPixels <= 0 || pixels <= 1.5 * double(previewPixels))
        return 0;
    return BandLayout::soundScale(std::sqrt(double(previewPixels) / pixels));
}

StitchResult GroupComposer::failed(StitchResult::Outcome outcome, const QString &message) const
{
    return StitchResult::failed(outcome, message, cv::Stitcher::OK, drawsTried);
}

StitchResult GroupComposer::refused(qint64 needed) const
{
    StitchResult result = StitchResult::refused(plan, needed, registered.budget);
    result.status = cv::Stitcher::OK;
    result.drawsTried = drawsTried;
    result.draw = group.draw;
    return result;
}

StitchResult GroupComposer::compose(bool lastGroup)
{
    // The panorama is planned before a full-size pixel is warped: one absurd for its photos
    // is refused now, in milliseconds.
    if (plan.isAbsurd())
        return refused(plan.memoryNeeded());
    if (options.beforeComposing && !options.beforeComposing(plan)) {
        StitchResult stopped =
            StitchResult::failed(StitchResult::Outcome::Stopped, QString(), cv::Stitcher::OK, drawsTried);
        stopped.plan = plan;
        return stopped;
    }
    if (lastGroup)
        registered.converted.keepOnly(group.photos);

    StitchResult result;
    result.status = cv::Stitcher::OK;
    result.drawsTried = drawsTried;
    result.draw = group.draw;
    result.plan = plan;
    result.budget = registered.budget;
    const qint64 groupBytes = JobBudget::photoBytes(registered.sizesOf(group.photos), registered.deep);
    const bool whole = JobBudget::composesWhole(plan, groupBytes, registered.room, cv::getNumThreads());
    if (!(whole ? composeWhole(lastGroup, result) : composeInBands(lastGroup, result)))
        return result;
    describe(result);
    return result;
}

bool GroupComposer::composeWhole(bool lastGroup, StitchResult &result)
{
    ConvertedPhotos &converted = registered.converted;
    if (options.preview && converted.inMemory())
        previewOfWhole(
            registered.room.less(JobBudget::photoBytes(registered.sizesOf(group.photos), registered.deep)));
    // The group is composed from its full-size photos and their cameras, on a fresh
    // configured stitcher.
    const cv::Ptr<cv::Stitcher> composer = StitcherConfig::createStitcher(surface);
    std::vector<cv::Mat> groupImages;
    std::vector<cv::Mat> groupMasks;
    for (const int photo : group.photos) {
        groupImages.push_back(converted.full(photo));
        if (!converted.masks.empty())
            groupMasks.push_back(converted.masks[size_t(photo)]);
    }
    if (!converted.error.isEmpty()) {
        result = failed(StitchResult::Outcome::LibraryError, converted.error);
        return false;
    }
    if (lastGroup)
        converted = ConvertedPhotos();
    if (!setCameras(*composer, groupImages, result))
        return false;

    if (options.progress)
        options.progress->begin(JobStage::Composing);
    cv::Mat pano;
    QImage coverage;
    if (!stitch(*composer, groupImages, groupMasks, pano, coverage, result))
        return false;
    checkCancelled(options.progress);
    return keepPicture(pano, std::move(coverage), result);
}

bool GroupComposer::setCameras(cv::Stitcher &composer, const std::vector<cv::Mat> &images, StitchResult &result) const
{
    const double registrationScale = registered.registration.workScale;
    cv::Stitcher::Status status = composer.setTransform(images, group.cameras);
    // The stitcher takes the cameras to be at the work scale of the first photo it is
    // given; photos of other sizes may have been registered at another.
    if (status == cv::Stitcher::OK && composer.workScale() != registrationScale)
        status = composer.setTransform(images, rescaled(group.cameras, composer.workScale() / registrationScale));
    if (status != cv::Stitcher::OK) {
        result = failed(StitchResult::Outcome::StitcherStatus, QString());
        result.status = status;
        return false;
    }
    return true;
}

bool GroupComposer::stitch(cv::Stitcher &composer, const std::vector<cv::Mat> &images,
                           const std::vector<cv::Mat> &masks, cv::Mat &pano, QImage &coverage,
                           StitchResult &result) const
{
    const bool deep = !images.empty() && images.front().depth() == CV_16U;
    if (PhotoMasks::any(masks) || deep) {
        // The stitcher composes whole 8-bit photos only; the band composer takes their masks,
        // and 16 bits.
        cv::Mat covered;
        QString error;
        if (!PhotoMasks::compose(composer, surface, images, masks, pano, covered, error)) {
            result = failed(StitchResult::Outcome::LibraryError, error);
            return false;
        }
        coverage = CoverageMask::fromMat(covered);
        return true;
    }
    const cv::Stitcher::Status status = composer.composePanorama(pano);
    if (status != cv::Stitcher::OK) {
        result = failed(StitchResult::Outcome::StitcherStatus, QString());
        result.status = status;
        return false;
    }
    // The stitcher's own mask of the blended pixels, packed to a bit per pixel; the 8-bit
    // original stays the stitcher's and goes with it.
    coverage = CoverageMask::fromMat(composer.resultMask().getMat(cv::ACCESS_READ));
    return true;
}

bool GroupComposer::keepPicture(const cv::Mat &pano, QImage coverage, StitchResult &result) const
{
    matToQImage(pano, result.panorama);
    if (result.panorama.isNull()) {
        result = failed(StitchResult::Outcome::LibraryError,
                        QStringLiteral("a panorama of %1 x %2 pixels is too large for an image")
                            .arg(pano.cols)
                            .arg(pano.rows));
        return false;
    }
    result.coverage = coverage;
    coverage = QImage();
    if (result.coverage.size() != result.panorama.size()) {
        result = failed(StitchResult::Outcome::LibraryError, QStringLiteral("no coverage mask of the panorama's size"));
        return false;
    }
    return true;
}

std::shared_ptr<FullSizePanorama> GroupComposer::plannedBands(bool lastGroup, MemoryBudget &composing,
                                                              StitchResult &result)
{
    ConvertedPhotos &converted = registered.converted;
    const std::vector<QSize> sizes = registered.sizesOf(group.photos);
    const qint64 seams = JobBudget::seamBytes(RegisteredPhotos::largest(sizes), plan.photos, registered.deep);
    const qint64 photosBytes = converted.inMemory() ? JobBudget::photoBytes(sizes, registered.deep) : 0;
    composing = registered.room.less(photosBytes + seams);
    auto panorama = std::make_shared<FullSizePanorama>(input, converted.provider(true));
    BandPlan bands = panorama->plan(1, composing);
    // Photos held in memory go to the temporary file where the bands fit only without them, so
    // that what a refusal names does not depend on where the photos were kept.
    const MemoryBudget spilled = registered.room.less(seams);
    if (!bands.fits && photosBytes > 0 && (bands = panorama->plan(1, spilled)).fits) {
        panorama.reset();
        const WriteFailure folder = SpilledPhotos::folderProblem(JobBudget::photoBytes(registered.allSizes(), registered.deep));
        if (folder.failed() || !converted.spill()) {
            result = folder.failed() ? StitchResult::failed(StitchResult::Outcome::TemporaryFolder, folder.reason())
                                     : failed(StitchResult::Outcome::LibraryError, converted.error);
            return nullptr;
        }
        composing = spilled;
        panorama = std::make_shared<FullSizePanorama>(input, converted.provider(true));
    }
    if (lastGroup)
        converted = ConvertedPhotos();
    if (!bands.fits) {
        result = refused(seams + bands.bytes + registered.heldPictures);
        return nullptr;
    }
    return panorama;
}

bool GroupComposer::composeInBands(bool lastGroup, StitchResult &result)
{
    // Too large for one piece, or on threads to share: in bands, from the photos where they are kept.
    MemoryBudget composing;
    const std::shared_ptr<FullSizePanorama> panorama = plannedBands(lastGroup, composing, result);
    if (!panorama)
        return false;
    if (!panorama->prepare(options.progress)) {
        result = failed(StitchResult::Outcome::LibraryError, panorama->errorString());
        return false;
    }
    if (options.preview)
        preview(*panorama, composing);
    if (options.largePanorama == StitchOptions::LargePanorama::ReducedView
        && !composeShown(*panorama, composing, result, options.progress)) {
        result = failed(StitchResult::Outcome::LibraryError, panorama->errorString());
        return false;
    }
    // Shown at full size, it is the panorama; otherwise it is kept for composing at full
    // size, beside the picture shown.
    if (result.panorama.isNull() || result.panorama.size() != panorama->size()) {
        panorama->setBudget(composing.less(
            result.panorama.isNull() ? 0 : JobBudget::shownBytes(result.panorama.size(), registered.deep)));
        result.fullSize = panorama;
    }
    return true;
}

void GroupComposer::preview(FullSizePanorama &panorama, const MemoryBudget &budget) const
{
    const QSize fullSize = panorama.size();
    double scale = previewScale(fullSize, options.previewPixels);
    if (scale <= 0)
        return;
    // The warped photos round up at any scale: a little smaller where that takes the preview past.
    const auto area = [&] { return qint64(panorama.size(scale).width()) * panorama.size(scale).height(); };
    while (scale > 1e-3 && area() > options.previewPixels)
        scale = BandLayout::soundScale(scale * 0.98);
    // Nothing gained where the panorama shown is hardly larger (a reduced view).
    const double shown =
        std::min(1.0, JobBudget::shownScale(fullSize, budget.composing(), panorama.sixteenBits()));
    if (options.largePanorama == StitchOptions::LargePanorama::ReducedView && 1.5 * scale * scale >= shown * shown)
        return;
    if (options.progress)
        options.progress->setPreview(true);
    QImage pixels;
    QImage coverage;
    // A preview that does not come (memory) leaves the panorama to come as it would have. One
    // that comes is handed over before the panorama itself is told begun.
    if (panorama.composeImage(scale, budget, pixels, coverage, options.progress)) {
        pixels.setDotsPerMeterX(StitchResult::panoramaDotsPerMeter);
        pixels.setDotsPerMeterY(StitchResult::panoramaDotsPerMeter);
        options.preview(Panorama::preview(pixels, coverage, fullSize));
    }
    if (options.progress)
        options.progress->setPreview(false);
}

void GroupComposer::previewOfWhole(const MemoryBudget &budget)
{
    if (previewScale(plan.size(), options.previewPixels) <= 0)
        return;
    const CompositionInput own =
        compositionInputOf(group, registered.sizes, registered.registration.workScale, surface);
    FullSizePanorama panorama(own, std::make_shared<MemoryPhotos>(registered.converted.held, registered.converted.masks));
    if (panorama.prepare(options.progress))
        preview(panorama, budget);
}

void GroupComposer::describe(StitchResult &result) const
{
    result.outcome = StitchResult::Outcome::Panorama;
    result.drawStatuses = registered.drawStatuses;
    if (!result.panorama.isNull()) {
        result.panorama.setDotsPerMeterX(StitchResult::panoramaDotsPerMeter);
        result.panorama.setDotsPerMeterY(StitchResult::panoramaDotsPerMeter);
    }
    for (const int photo : group.photos)
        result.joined.append(photo);
    result.converted = registered.colours.converted;
    result.metadata.colourSpace = registered.colours.space;
    if (!result.joined.isEmpty() && result.joined.first() < metadata.size())
        result.metadata.exif = metadata.at(result.joined.first()).exif;
    if (surface.equirectangular)
        result.metadata.sphere = PanoramaMetadata::Sphere{plan.warperScale, QPointF(plan.corner)};
}

} // namespace Engine
