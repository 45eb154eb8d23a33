#include "engine/job/stitchjob.h"

#include "engine/compose/bandlayout.h"
#include "engine/compose/memoryphotos.h"
#include "engine/compose/spilledphotos.h"
#include "engine/crop/coveragemask.h"
#include "engine/compose/fullsizepanorama.h"
#include "engine/input/imageconvert.h"
#include "engine/job/jobbudget.h"
#include "engine/metadata/colourplan.h"
#include "engine/input/photomasks.h"
#include "engine/registration/featurecache.h"
#include "engine/registration/photoregistration.h"
#include "engine/stitcher/stitcherconfig.h"
#include "engine/process/sidebyside.h"
#include "engine/stitcher/surfaces.h"

#include <QCoreApplication>
#include <QLocale>

#include <opencv2/core.hpp>
#include <opencv2/stitching.hpp>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

namespace Engine {

namespace {

StitchResult failure(StitchResult::Outcome outcome, const QString &message, int status = -1, int drawsTried = 0)
{
    StitchResult result;
    result.outcome = outcome;
    result.status = status;
    result.message = message;
    result.drawsTried = drawsTried;
    return result;
}

const char *const absurdText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot stitch: the panorama would be %1 x %2 pixels, far more than its %3 photos can cover. "
                  "Try another surface, or leave out the photo that does not fit.");
const char *const memoryText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot stitch: the panorama would be %1 x %2 pixels and needs %3 of memory, but only %4 is "
                  "available. Try another surface or fewer photos.");
const char *const photosMemoryText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot stitch: the photos need %1 of memory, but only %2 is available. Try fewer photos.");
const char *const libraryErrorText =
    QT_TRANSLATE_NOOP("MainWindow", "Cannot stitch, the images could not be processed.");
const char *const noMatchText = QT_TRANSLATE_NOOP("MainWindow", "Cannot stitch, not enough key points.");
const char *const temporaryFolderText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot stitch: the photos do not fit in memory, and the temporary folder %1 cannot take them. %2");
const char *const leftOutText = QT_TRANSLATE_NOOP("MainWindow", "%1 of %2 photos were joined; left out: %3");
const char *const adjustmentFailedText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot stitch: every registration draw (%1) failed in the camera adjustment.");
const char *const estimateFailedText = QT_TRANSLATE_NOOP(
    "MainWindow", "Cannot stitch: every registration draw (%1) failed to estimate the cameras.");
const char *const tooFewMatchText =
    QT_TRANSLATE_NOOP("MainWindow", "Cannot stitch: too few of the photos match each other.");

// The status every draw failed with; OK when the draws failed differently (or none failed).
int commonDrawFailure(const QVector<int> &statuses)
{
    if (statuses.isEmpty() || statuses.first() == cv::Stitcher::OK)
        return cv::Stitcher::OK;
    for (const int status : statuses) {
        if (status != statuses.first())
            return cv::Stitcher::OK;
    }
    return statuses.first();
}

QString dataSize(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1);
}

// The pictures the job is given in memory that count against its budget; they stay while it runs.
qint64 heldPicturesOf(const MemoryBudget &budget, const JobPhotos &photos)
{
    if (!budget.isLimited() || !budget.countsHeldPictures())
        return 0;
    return std::min(budget.bytes(), photos.heldBytes());
}

cv::Size toCvSize(QSize size)
{
    return cv::Size(size.width(), size.height());
}

QSize toQSize(cv::Size size)
{
    return QSize(size.width, size.height);
}

StitchResult refusedForMemory(const CompositionPlan &plan, qint64 needed, const MemoryBudget &budget)
{
    StitchResult refused =
        failure(StitchResult::Outcome::TooLarge,
                plan.photos > 0 ? QStringLiteral("a panorama of %1 x %2 pixels").arg(plan.width).arg(plan.height)
                                : QStringLiteral("photos that need %1 bytes").arg(needed));
    refused.plan = plan;
    refused.budget = budget;
    refused.memoryNeeded = needed;
    return refused;
}

// How the photos are registered within the budget: as many described at once as it allows,
// and whether the freed scale pyramids are given back after each turn of them.
struct RegisteringPlan
{
    qint64 bytes = 0; // converting the photos and registering them, the full-size photos spilled
    int sideBySide = 1;
    bool releasesBetweenTurns = false;
};

RegisteringPlan registeringNeeds(const JobPhotos &photos, const ColourPlan &colours, double workScale,
                                 const MemoryBudget &budget)
{
    QSize largest(0, 0);
    bool decoded = false;
    std::vector<QSize> workSizes;
    for (int i = 0; i < photos.count(); ++i) {
        const QSize size = photos.size(i);
        if (qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height())
            largest = size;
        decoded = decoded || photos.decodes(i);
        workSizes.push_back(QSize(cvRound(size.width() * workScale), cvRound(size.height() * workScale)));
    }
    RegisteringPlan plan;
    // As many at once as the threads take within the lean budget: past it, more at once is no faster.
    const MemoryBudget planned = JobBudget::lean(budget);
    plan.sideBySide = JobBudget::describedSideBySide(workSizes, cv::getNumThreads(), planned);
    plan.releasesBetweenTurns = JobBudget::releasesBetweenTurns(workSizes, plan.sideBySide, planned);
    plan.bytes = JobBudget::registeringBytes(largest, decoded, colours.needsConversion(), workSizes, plan.sideBySide,
                                             photos.anyDeep());
    return plan;
}

// The photos as the job works on them: at the work scale for registration, and at full size
// (blue-green-red, in the panorama's colour space) for composing, in memory or in a temporary file.
struct ConvertedPhotos
{
    std::vector<cv::Mat> work;
    std::vector<cv::Mat> held;              // full size, when in memory
    // Each photo's mask from its alpha channel (empty for an opaque photo); none at all when
    // every photo is opaque.
    std::vector<cv::Mat> masks;
    std::shared_ptr<SpilledPhotos> spilled; // full size, otherwise
    bool deep = false; // the full-size photos have 16 bits a channel (CV_16UC3)
    QString error;

    bool inMemory() const { return !spilled; }

    cv::Mat full(int photo)
    {
        if (inMemory())
            return held.at(size_t(photo));
        cv::Mat read = spilled->photo(photo);
        if (read.empty())
            error = spilled->errorString();
        return read;
    }

    // Lets the photos outside the panorama go.
    void keepOnly(const std::vector<int> &photos)
    {
        for (size_t i = 0; i < held.size(); ++i) {
            if (std::find(photos.begin(), photos.end(), int(i)) == photos.end())
                held[i].release();
        }
        for (size_t i = 0; i < masks.size(); ++i) {
            if (std::find(photos.begin(), photos.end(), int(i)) == photos.end())
                masks[i].release();
        }
    }

    // The full-size photos for composing; shared lets the photos stay for another group.
    std::shared_ptr<PhotoProvider> provider(bool shared = false)
    {
        if (inMemory())
            return std::make_shared<MemoryPhotos>(shared ? held : std::move(held), masks);
        if (!masks.empty())
            spilled->setMasks(masks);
        return spilled;
    }
};

// Converts the photos one at a time: each is read, its colours brought to the panorama's space,
// scaled to the work scale and then kept (at most half the budget) or spilled. Where any photo
// has more than 8 bits a channel, every one is kept at 16 bits, and registered on its 8-bit copy.
bool convertPhotos(const JobPhotos &photos, const ColourPlan &colours, const QVector<QColorSpace> &spaces,
                   double workScale, bool hold, int sideBySide, ConvertedPhotos &converted)
{
    if (!hold)
        converted.spilled = std::make_shared<SpilledPhotos>();
    converted.deep = photos.anyDeep();
    const size_t count = size_t(photos.count());
    converted.work.assign(count, cv::Mat());
    converted.held.assign(hold ? count : 0, cv::Mat());
    std::vector<cv::Mat> masks(count);
    // The photos are decoded and converted side by side; the spill file takes them in order.
    std::mutex mutex;
    std::condition_variable turn;
    int spilled = 0;
    const bool done = runSideBySide(photos.count(), sideBySide, [&](int i) {
        QString error;
        QImage source = photos.photo(i, &error);
        cv::Mat image;
        if (!source.isNull() || !photos.decodes(i)) {
            const QImage inSpace =
                colours.converted.contains(i) ? ColourPlan::convert(source, spaces.at(i), colours.space) : source;
            if (converted.deep)
                qImageToMat16(inSpace, image);
            else
                qImageToMat(inSpace, image);
            // Transparent pixels are no part of their photo; the colours they store are not taken.
            std::vector<cv::Mat> mask = PhotoMasks::fromAlpha({source});
            source = QImage();
            if (!mask.empty()) {
                std::vector<cv::Mat> one{image};
                PhotoMasks::fillTransparent(one, mask);
                masks[size_t(i)] = mask.front();
            }
            cv::Mat eightBits;
            reduceToEightBits(image, eightBits);
            converted.work[size_t(i)] = PhotoRegistration::atWorkScale(eightBits, workScale);
        }
        std::unique_lock<std::mutex> lock(mutex);
        if (!hold)
            turn.wait(lock, [&] { return spilled == i || !converted.error.isEmpty(); });
        if (converted.error.isEmpty() && image.empty() && photos.decodes(i))
            converted.error = error;
        else if (converted.error.isEmpty() && hold)
            converted.held[size_t(i)] = image;
        else if (converted.error.isEmpty() && !converted.spilled->add(image))
            converted.error = converted.spilled->errorString();
        ++spilled;
        turn.notify_all();
        return converted.error.isEmpty();
    });
    if (std::any_of(masks.begin(), masks.end(), [](const cv::Mat &mask) { return !mask.empty(); }))
        converted.masks = std::move(masks);
    return done;
}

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
                                    double registrationScale, const QString &surfaceKey)
{
    const cv::Size first = sizes.at(size_t(group.photos.front()));
    const double workScale = CompositionInput::scaleForResolution(StitcherConfig::registrationResolution, first);
    const double seamScale = CompositionInput::scaleForResolution(StitcherConfig::seamEstimationResolution, first);
    const std::vector<cv::detail::CameraParams> cameras =
        workScale != registrationScale ? rescaled(group.cameras, workScale / registrationScale) : group.cameras;
    return CompositionInput::fromValues(cameras, group.photos, sizes, workScale, seamScale,
                                        *Surfaces::find(surfaceKey));
}

std::vector<QSize> groupSizes(const PhotoRegistration::Group &group, const std::vector<cv::Size> &sizes)
{
    std::vector<QSize> result;
    for (const int photo : group.photos)
        result.push_back(toQSize(sizes.at(size_t(photo))));
    return result;
}

bool decodesAny(const JobPhotos &photos)
{
    for (int i = 0; i < photos.count(); ++i) {
        if (photos.decodes(i))
            return true;
    }
    return false;
}

QSize largestOf(const std::vector<QSize> &sizes)
{
    QSize largest(0, 0);
    for (const QSize &size : sizes) {
        if (qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height())
            largest = size;
    }
    return largest;
}

// The panorama at the largest scale whose picture takes at most a quarter of the budget's
// composing share and whose composing fits the budget beside it, with its coverage, into result.
bool composeShown(FullSizePanorama &panorama, const MemoryBudget &budget, StitchResult &result)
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
            return panorama.composeImage(scale, budget, result.panorama, result.coverage);
    }
    return false;
}

} // namespace

QString tooLargeMessage(const StitchResult &result)
{
    const CompositionPlan &plan = result.plan;
    const qint64 needed = result.memoryNeeded >= 0 ? result.memoryNeeded : plan.memoryNeeded();
    const QString available = dataSize(std::max<qint64>(0, result.budget.bytes()));
    if (plan.photos == 0)
        return QCoreApplication::translate("MainWindow", photosMemoryText).arg(dataSize(needed), available);
    if (plan.isAbsurd())
        return QCoreApplication::translate("MainWindow", absurdText)
            .arg(QString::number(plan.width), QString::number(plan.height), QString::number(plan.photos));
    return QCoreApplication::translate("MainWindow", memoryText)
        .arg(QString::number(plan.width), QString::number(plan.height), dataSize(needed), available);
}

QString failureMessage(const StitchResult &result)
{
    switch (result.outcome) {
    case StitchResult::Outcome::TooLarge:
        return tooLargeMessage(result);
    case StitchResult::Outcome::LibraryError:
        return QCoreApplication::translate("MainWindow", libraryErrorText);
    case StitchResult::Outcome::TemporaryFolder:
        return QCoreApplication::translate("MainWindow", temporaryFolderText).arg(SpilledPhotos::folder(), result.message);
    case StitchResult::Outcome::Panorama:
    case StitchResult::Outcome::Stopped:
    case StitchResult::Outcome::StitcherStatus:
    case StitchResult::Outcome::UnknownSurface:
        break;
    }
    return QCoreApplication::translate("MainWindow", noMatchText);
}

QString failureCause(const StitchResult &result)
{
    if (result.outcome == StitchResult::Outcome::StitcherStatus) {
        const QString draws = QString::number(result.drawStatuses.size());
        switch (commonDrawFailure(result.drawStatuses)) {
        case cv::Stitcher::ERR_CAMERA_PARAMS_ADJUST_FAIL:
            return QCoreApplication::translate("MainWindow", adjustmentFailedText).arg(draws);
        case cv::Stitcher::ERR_HOMOGRAPHY_EST_FAIL:
            return QCoreApplication::translate("MainWindow", estimateFailedText).arg(draws);
        case cv::Stitcher::ERR_NEED_MORE_IMGS:
            // The photos were found and described; they do not overlap enough to be joined.
            return QCoreApplication::translate("MainWindow", tooFewMatchText);
        default:
            break;
        }
    }
    return failureMessage(result);
}

StitchResult runStitchJob(const QVector<QImage> &sources, const QString &surfaceKey, const StitchOptions &options)
{
    return runStitchJob(JobPhotos::fromImages(sources), QVector<PhotoMetadata>(), surfaceKey, options);
}

StitchResult runStitchJob(const QVector<QImage> &sources, const QVector<PhotoMetadata> &metadata,
                          const QString &surfaceKey, const StitchOptions &options)
{
    return runStitchJob(JobPhotos::fromImages(sources), metadata, surfaceKey, options);
}

namespace {

// The photos' focal lengths in pixels and their lenses, where their EXIF tells: photos of one
// camera and zoom setting at one size share a lens.
void knownCameras(const QVector<PhotoMetadata> &metadata, const std::vector<QSize> &sizes,
                  PhotoRegistration::Options &options)
{
    if (metadata.size() != int(sizes.size()))
        return;
    QStringList keys;
    for (int i = 0; i < metadata.size(); ++i) {
        const CameraFocal &focal = metadata.at(i).focal;
        const QString key = focal.lensKey(sizes[size_t(i)]);
        if (!key.isEmpty() && !keys.contains(key))
            keys << key;
        options.focalLengths.push_back(focal.pixels(sizes[size_t(i)]));
        options.lenses.push_back(key.isEmpty() ? -1 : int(keys.indexOf(key)));
    }
}

// The photos converted and registered: what every group's composing starts from.
struct Registered
{
    ColourPlan colours;
    MemoryBudget budget;       // as the job was given it
    qint64 heldPictures = 0;   // the pictures the job was given in memory that count against it
    MemoryBudget room;         // what the stages may take: the budget less those pictures
    std::vector<cv::Size> sizes;
    ConvertedPhotos converted;
    bool deep = false;         // some photo has more than 8 bits a channel: all are held at 16
    PhotoRegistration::Result registration;
    QVector<int> drawStatuses; // each draw's status, in order
};

// Converts the photos within the budget and registers them at the work scale. A failed result
// when the job cannot go on, with registration's status when registration failed.
StitchResult convertAndRegister(const JobPhotos &photos, const QVector<PhotoMetadata> &metadata,
                                const QString &surfaceKey, const StitchOptions &options, PhotoRegistration::Scope scope,
                                Registered &registered)
{
    // The photos' colours are brought into one space before any of them is looked at.
    QVector<QColorSpace> spaces;
    for (const PhotoMetadata &photo : metadata)
        spaces.append(photo.colourSpace);
    registered.colours = metadata.size() == photos.count() ? ColourPlan::of(spaces) : ColourPlan();
    if (!Surfaces::find(surfaceKey))
        return failure(StitchResult::Outcome::UnknownSurface, QStringLiteral("unknown surface \"%1\"").arg(surfaceKey));

    // The photos at the work scale, made here from the full-size photos as the stitcher would
    // make them, one photo at a time; the full-size ones are kept in memory or spilled.
    registered.budget = options.budget;
    registered.heldPictures = heldPicturesOf(options.budget, photos);
    registered.room = options.budget.less(registered.heldPictures);
    std::vector<QSize> sizes;
    for (int i = 0; i < photos.count(); ++i) {
        sizes.push_back(photos.size(i));
        registered.sizes.push_back(toCvSize(photos.size(i)));
    }
    const double workScale = PhotoRegistration::workScale(registered.sizes);
    const RegisteringPlan registeringPlan = registeringNeeds(photos, registered.colours, workScale, registered.room);
    const qint64 registering = registeringPlan.bytes;
    if (!registered.room.fits(registering))
        return refusedForMemory(CompositionPlan(), registering + registered.heldPictures, registered.budget);
    registered.deep = photos.anyDeep();
    const qint64 photosBytes = JobBudget::photoBytes(sizes, registered.deep);
    const bool hold = JobBudget::holdsPhotos(photosBytes, registering, JobBudget::lean(registered.room));
    // A temporary folder that cannot take them is found before the first photo is converted.
    const WriteFailure spill = hold ? WriteFailure() : SpilledPhotos::folderProblem(photosBytes);
    if (spill.failed())
        return failure(StitchResult::Outcome::TemporaryFolder, spill.reason());
    const int converting = JobBudget::convertedSideBySide(largestOf(sizes), decodesAny(photos),
                                                          registered.colours.needsConversion(), photos.count(),
                                                          cv::getNumThreads(), JobBudget::lean(registered.room),
                                                          registered.deep);
    if (!convertPhotos(photos, registered.colours, spaces, workScale, hold, converting, registered.converted))
        return failure(StitchResult::Outcome::LibraryError, registered.converted.error);

    // Registration works on the photos at the work scale; they and the registering stitcher
    // (with the photos' features) are gone before composing.
    const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(surfaceKey);
    if (const cv::Ptr<FeatureCache> features = stitcher->featuresFinder().dynamicCast<FeatureCache>()) {
        features->setSideBySide(registeringPlan.sideBySide);
        features->setReleaseBetweenTurns(registeringPlan.releasesBetweenTurns);
    }
    if (options.adjustStitcher)
        options.adjustStitcher(*stitcher);
    PhotoRegistration::Options registrationOptions;
    registrationOptions.scope = scope;
    registrationOptions.anotherDraw = [&](const DrawAttempt &attempt) {
        registered.drawStatuses.append(attempt.status);
        if (options.anotherDraw)
            options.anotherDraw(attempt);
    };
    registrationOptions.allPairs = options.allPairs;
    knownCameras(metadata, sizes, registrationOptions);
    registered.registration = PhotoRegistration(stitcher).run(registered.converted.work, workScale, registrationOptions,
                                                              PhotoMasks::scaled(registered.converted.masks, workScale));
    registered.converted.work.clear();
    registered.drawStatuses.append(registered.registration.status); // the last draw, which no other followed
    StitchResult result;
    result.status = registered.registration.status;
    result.drawsTried = registered.registration.drawsTried;
    result.drawStatuses = registered.drawStatuses;
    if (result.status != cv::Stitcher::OK)
        result.message = failureCause(result);
    return result;
}

// Composes one registered group: in bands (tiles on every thread), or in one piece as the
// stitcher does where that fits the budget and is no slower (JobBudget::composesWhole). lastGroup lets the full-size photos go as soon as composing has them.
StitchResult composeGroup(Registered &registered, const PhotoRegistration::Group &group, int drawsTried,
                          bool lastGroup, const QVector<PhotoMetadata> &metadata, const QString &surfaceKey,
                          const StitchOptions &options)
{
    const std::vector<cv::Size> &sizes = registered.sizes;
    ConvertedPhotos &converted = registered.converted;
    cv::Stitcher::Status status = cv::Stitcher::OK;

    // The panorama is planned before a full-size pixel is warped: one absurd for its photos
    // is refused now, in milliseconds.
    const CompositionInput input = compositionInputOf(group, sizes, registered.registration.workScale, surfaceKey);
    CompositionPlan plan = CompositionPlan::of(input);
    plan.sixteenBits = registered.deep;
    if (plan.isAbsurd()) {
        StitchResult refused = refusedForMemory(plan, plan.memoryNeeded(), registered.budget);
        refused.status = status;
        refused.drawsTried = drawsTried;
        refused.draw = group.draw;
        return refused;
    }
    if (options.beforeComposing && !options.beforeComposing(plan)) {
        StitchResult stopped = failure(StitchResult::Outcome::Stopped, QString(), status, drawsTried);
        stopped.plan = plan;
        return stopped;
    }
    if (lastGroup)
        converted.keepOnly(group.photos);
    const qint64 groupBytes = JobBudget::photoBytes(groupSizes(group, sizes), registered.deep);

    StitchResult result;
    result.status = status;
    result.drawsTried = drawsTried;
    result.draw = group.draw;
    result.plan = plan;
    result.budget = registered.budget;
    if (JobBudget::composesWhole(plan, groupBytes, registered.room, cv::getNumThreads())) {
        // The group is composed from its full-size photos and their cameras, on a fresh
        // configured stitcher.
        const cv::Ptr<cv::Stitcher> composer = StitcherConfig::createStitcher(surfaceKey);
        std::vector<cv::Mat> groupImages;
        std::vector<cv::Mat> groupMasks;
        for (const int photo : group.photos) {
            groupImages.push_back(converted.full(photo));
            if (!converted.masks.empty())
                groupMasks.push_back(converted.masks[size_t(photo)]);
        }
        if (!converted.error.isEmpty())
            return failure(StitchResult::Outcome::LibraryError, converted.error, status, drawsTried);
        if (lastGroup)
            converted = ConvertedPhotos();
        const double registrationScale = registered.registration.workScale;
        status = composer->setTransform(groupImages, group.cameras);
        // The stitcher takes the cameras to be at the work scale of the first photo it is
        // given; photos of other sizes may have been registered at another.
        if (status == cv::Stitcher::OK && composer->workScale() != registrationScale)
            status = composer->setTransform(groupImages, rescaled(group.cameras, composer->workScale() / registrationScale));
        if (status != cv::Stitcher::OK)
            return failure(StitchResult::Outcome::StitcherStatus, QString(), status, drawsTried);

        cv::Mat pano;
        QImage coverage;
        const bool deep = !groupImages.empty() && groupImages.front().depth() == CV_16U;
        if (PhotoMasks::any(groupMasks) || deep) {
            // The stitcher composes whole 8-bit photos only; the band composer takes their masks,
            // and 16 bits.
            cv::Mat covered;
            QString error;
            if (!PhotoMasks::compose(*composer, *Surfaces::find(surfaceKey), groupImages, groupMasks, pano, covered,
                                     error))
                return failure(StitchResult::Outcome::LibraryError, error, status, drawsTried);
            coverage = CoverageMask::fromMat(covered);
        } else {
            status = composer->composePanorama(pano);
            if (status != cv::Stitcher::OK)
                return failure(StitchResult::Outcome::StitcherStatus, QString(), status, drawsTried);
            // The stitcher's own mask of the blended pixels, packed to a bit per pixel; the 8-bit
            // original stays the stitcher's and goes with it.
            coverage = CoverageMask::fromMat(composer->resultMask().getMat(cv::ACCESS_READ));
        }
        matToQImage(pano, result.panorama);
        if (result.panorama.isNull())
            return failure(StitchResult::Outcome::LibraryError,
                           QStringLiteral("a panorama of %1 x %2 pixels is too large for an image")
                               .arg(pano.cols)
                               .arg(pano.rows),
                           status, drawsTried);
        result.coverage = coverage;
        coverage = QImage();
        if (result.coverage.size() != result.panorama.size())
            return failure(StitchResult::Outcome::LibraryError,
                           QStringLiteral("no coverage mask of the panorama's size"), status, drawsTried);
    } else {
        // Too large for one piece: in bands, from the photos where they are kept.
        const qint64 beside = (converted.inMemory() ? groupBytes : 0)
                              + JobBudget::seamBytes(largestOf(groupSizes(group, sizes)), plan.photos, registered.deep);
        const MemoryBudget composing = registered.room.less(beside);
        const auto panorama = std::make_shared<FullSizePanorama>(input, converted.provider(!lastGroup));
        if (lastGroup)
            converted = ConvertedPhotos();
        const BandPlan bands = panorama->plan(1, composing);
        if (!bands.fits) {
            StitchResult refused =
                refusedForMemory(plan, beside + bands.bytes + registered.heldPictures, registered.budget);
            refused.status = status;
            refused.drawsTried = drawsTried;
            refused.draw = group.draw;
            return refused;
        }
        if (!panorama->prepare())
            return failure(StitchResult::Outcome::LibraryError, panorama->errorString(), status, drawsTried);
        if (options.largePanorama == StitchOptions::LargePanorama::ReducedView
            && !composeShown(*panorama, composing, result))
            return failure(StitchResult::Outcome::LibraryError, panorama->errorString(), status, drawsTried);
        // Shown at full size, it is the panorama; otherwise it is kept for composing at full
        // size, beside the picture shown.
        if (result.panorama.isNull() || result.panorama.size() != panorama->size()) {
            panorama->setBudget(
                composing.less(result.panorama.isNull() ? 0 : JobBudget::shownBytes(result.panorama.size(), registered.deep)));
            result.fullSize = panorama;
        }
    }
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
    const Surface *surface = Surfaces::find(surfaceKey);
    if (surface && surface->equirectangular)
        result.metadata.sphere = PanoramaMetadata::Sphere{plan.warperScale, QPointF(plan.corner)};
    return result;
}

// The failed result of what the library threw; called from a catch block.
StitchResult thrownFailure()
{
    try {
        throw;
    } catch (const cv::Exception &e) {
        return failure(StitchResult::Outcome::LibraryError, QString::fromStdString(e.what()));
    } catch (const std::bad_alloc &) {
        return failure(StitchResult::Outcome::LibraryError, QStringLiteral("out of memory"));
    } catch (const std::exception &e) {
        return failure(StitchResult::Outcome::LibraryError, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return failure(StitchResult::Outcome::LibraryError, QStringLiteral("unknown error"));
    }
}

} // namespace

StitchResult runStitchJob(const JobPhotos &photos, const QVector<PhotoMetadata> &metadata, const QString &surfaceKey,
                          const StitchOptions &options)
{
    // The library reports bad input and lack of memory by throwing; on the worker thread an
    // escaping exception would end the program, so every one becomes a failed job.
    try {
        Registered registered;
        const StitchResult registration = convertAndRegister(photos, metadata, surfaceKey, options,
                                                             PhotoRegistration::Scope::LargestGroup, registered);
        if (registration.outcome != StitchResult::Outcome::StitcherStatus || registration.status != cv::Stitcher::OK)
            return registration;
        return composeGroup(registered, registered.registration.groups.front(), registered.registration.drawsTried,
                            true, metadata, surfaceKey, options);
    } catch (...) {
        return thrownFailure();
    }
}

int StitchAllResult::panoramaCount() const
{
    return int(std::count_if(groups.begin(), groups.end(), [](const Group &group) { return group.result.succeeded(); }));
}

StitchAllResult runStitchAllJob(const QVector<QImage> &sources, const QVector<PhotoMetadata> &metadata,
                                const QString &surfaceKey, const StitchOptions &options)
{
    return runStitchAllJob(JobPhotos::fromImages(sources), metadata, surfaceKey, options);
}

StitchAllResult runStitchAllJob(const JobPhotos &photos, const QVector<PhotoMetadata> &metadata,
                                const QString &surfaceKey, const StitchOptions &options)
{
    StitchAllResult all;
    try {
        Registered registered;
        const StitchResult registration = convertAndRegister(photos, metadata, surfaceKey, options,
                                                             PhotoRegistration::Scope::EveryGroup, registered);
        if (registration.outcome != StitchResult::Outcome::StitcherStatus) {
            all.failure = registration;
            return all;
        }
        PhotoRegistration::Result &result = registered.registration;
        all.drawsTried = result.drawsTried;
        all.unjoined = QVector<int>(result.unjoined.begin(), result.unjoined.end());
        std::stable_sort(result.groups.begin(), result.groups.end(),
                         [](const PhotoRegistration::Group &a, const PhotoRegistration::Group &b) {
                             return a.photos.front() < b.photos.front();
                         });
        // Only the photos of some group are kept for composing.
        std::vector<int> grouped;
        for (const PhotoRegistration::Group &group : result.groups)
            grouped.insert(grouped.end(), group.photos.begin(), group.photos.end());
        registered.converted.keepOnly(grouped);
        for (size_t g = 0; g < result.groups.size(); ++g) {
            const PhotoRegistration::Group &group = result.groups[g];
            StitchAllResult::Group entry;
            entry.photos = QVector<int>(group.photos.begin(), group.photos.end());
            // A group that fails takes nothing from the others.
            try {
                entry.result = group.status == cv::Stitcher::OK
                                   ? composeGroup(registered, group, group.drawsTried, g + 1 == result.groups.size(),
                                                  metadata, surfaceKey, options)
                                   : failure(StitchResult::Outcome::StitcherStatus, QString(), group.status,
                                             group.drawsTried);
                if (!entry.result.succeeded() && entry.result.drawStatuses.isEmpty())
                    entry.result.drawStatuses = QVector<int>(group.drawStatuses.begin(), group.drawStatuses.end());
            } catch (...) {
                entry.result = thrownFailure();
            }
            all.groups.append(entry);
        }
        if (all.groups.isEmpty())
            all.failure = failure(StitchResult::Outcome::StitcherStatus, QString(), result.status, result.drawsTried);
    } catch (...) {
        all.groups.clear();
        all.failure = thrownFailure();
    }
    return all;
}

QString leftOutMessage(int joined, int photos, const QStringList &leftOut)
{
    return QCoreApplication::translate("MainWindow", leftOutText)
        .arg(QString::number(joined), QString::number(photos), leftOut.join(QStringLiteral(", ")));
}

} // namespace Engine
