#include "engine/job/stitchjob.h"

#include "engine/compose/spilledphotos.h"
#include "engine/input/photomasks.h"
#include "engine/job/groupcomposer.h"
#include "engine/job/jobbudget.h"
#include "engine/job/jobprogress.h"
#include "engine/job/keptregistration.h"
#include "engine/job/registeredphotos.h"
#include "engine/process/allocatortuning.h"
#include "engine/registration/featurecache.h"
#include "engine/stitcher/stitcherconfig.h"
#include "engine/stitcher/surfaces.h"

#include <opencv2/core.hpp>
#include <opencv2/stitching.hpp>

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <vector>

namespace Engine {

StitchResult StitchResult::failed(Outcome outcome, const QString &message, int status, int drawsTried)
{
    StitchResult result;
    result.outcome = outcome;
    result.status = status;
    result.message = message;
    result.drawsTried = drawsTried;
    return result;
}

StitchResult StitchResult::refused(const CompositionPlan &plan, qint64 needed, const MemoryBudget &budget)
{
    StitchResult result =
        failed(Outcome::TooLarge, plan.photos > 0
                                      ? QStringLiteral("a panorama of %1 x %2 pixels").arg(plan.width).arg(plan.height)
                                      : QStringLiteral("photos that need %1 bytes").arg(needed));
    result.plan = plan;
    result.budget = budget;
    result.memoryNeeded = needed;
    return result;
}

namespace {

// The pictures the job is given in memory that count against its budget.
qint64 heldPicturesOf(const MemoryBudget &budget, const JobPhotos &photos)
{
    if (!budget.isLimited() || !budget.countsHeldPictures())
        return 0;
    return std::min(budget.bytes(), photos.heldBytes());
}

// The pictures given in memory that count against the budget, and the room they leave.
void countHeld(const JobPhotos &photos, RegisteredPhotos &registered)
{
    registered.heldPictures = heldPicturesOf(registered.budget, photos);
    registered.room = registered.budget.less(registered.heldPictures);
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

bool decodesAny(const JobPhotos &photos)
{
    for (int i = 0; i < photos.count(); ++i) {
        if (photos.decodes(i))
            return true;
    }
    return false;
}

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

// What converting starts from: the photos' colour plan (their spaces, returned), the budget, the
// pictures given in memory that count against it, and the photos' sizes.
QVector<QColorSpace> startRegistered(const JobPhotos &photos, const QVector<PhotoMetadata> &metadata,
                                     const StitchOptions &options, RegisteredPhotos &registered)
{
    // The photos' colours are brought into one space before any of them is looked at.
    QVector<QColorSpace> spaces;
    for (const PhotoMetadata &photo : metadata)
        spaces.append(photo.colourSpace);
    registered.colours = metadata.size() == photos.count() ? ColourPlan::of(spaces) : ColourPlan();
    registered.budget = options.budget;
    countHeld(photos, registered);
    for (int i = 0; i < photos.count(); ++i)
        registered.sizes.push_back(cv::Size(photos.size(i).width(), photos.size(i).height()));
    registered.deep = photos.anyDeep();
    return spaces;
}

// Converts the photos one at a time, side by side as the lean budget allows, the full-size ones
// kept in memory where they fit beside registering (registering bytes) or spilled; at the work
// scale too where it is not 0. A failed result when the job cannot go on; none otherwise.
std::optional<StitchResult> convert(const JobPhotos &photos, const QVector<QColorSpace> &spaces, double workScale,
                                    qint64 registering, const StitchOptions &options, RegisteredPhotos &registered)
{
    const std::vector<QSize> sizes = registered.allSizes();
    const MemoryBudget lean = JobBudget::lean(registered.room);
    const qint64 photosBytes = JobBudget::photoBytes(sizes, registered.deep);
    const bool hold = JobBudget::holdsPhotos(photosBytes, registering, lean);
    // A temporary folder that cannot take them is found before the first photo is converted.
    const WriteFailure spill = hold ? WriteFailure() : SpilledPhotos::folderProblem(photosBytes);
    if (spill.failed())
        return StitchResult::failed(StitchResult::Outcome::TemporaryFolder, spill.reason());
    const int converting = JobBudget::convertedSideBySide(RegisteredPhotos::largest(sizes), decodesAny(photos),
                                                          registered.colours.needsConversion(), photos.count(),
                                                          cv::getNumThreads(), lean, registered.deep);
    if (!registered.converted.convert(photos, registered.colours, spaces, workScale, hold, converting,
                                      options.progress))
        return StitchResult::failed(StitchResult::Outcome::LibraryError, registered.converted.error);
    return std::nullopt;
}

// Converts the photos within the budget and registers them at the work scale, into registered
// (registration's own status says whether it joined photos). The failure that ends the job before
// registration ends (refused, the temporary folder, a photo that cannot be read); none otherwise.
std::optional<StitchResult> convertAndRegister(JobPhotos &photos, const QVector<PhotoMetadata> &metadata,
                                               const Surface &surface, const StitchOptions &options,
                                               PhotoRegistration::Scope scope, RegisteredPhotos &registered)
{
    const QVector<QColorSpace> spaces = startRegistered(photos, metadata, options, registered);

    // The photos at the work scale, made here from the full-size photos as the stitcher would
    // make them, one photo at a time; the full-size ones are kept in memory or spilled.
    const double workScale = PhotoRegistration::workScale(registered.sizes);
    RegisteringPlan registeringPlan = registeringNeeds(photos, registered.colours, workScale, registered.room);
    // Pictures that can be read again from their files make room where registering needs it.
    if (!registered.room.fits(registeringPlan.bytes) && photos.releaseDecoded()) {
        countHeld(photos, registered);
        registeringPlan = registeringNeeds(photos, registered.colours, workScale, registered.room);
    }
    if (!registered.room.fits(registeringPlan.bytes))
        return StitchResult::refused(CompositionPlan(), registeringPlan.bytes + registered.heldPictures,
                                     registered.budget);
    if (const std::optional<StitchResult> failed =
            convert(photos, spaces, workScale, registeringPlan.bytes, options, registered))
        return *failed;
    // Converted, those pictures are needed no more: composing gets their room.
    if (photos.releaseDecoded())
        countHeld(photos, registered);

    // Registration works on the photos at the work scale; they and the registering stitcher
    // (with the photos' features) are gone before composing.
    const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(surface);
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
    registrationOptions.progress = options.progress;
    knownCameras(metadata, registered.allSizes(), registrationOptions);
    registered.registration = PhotoRegistration(stitcher).run(registered.converted.work, workScale, registrationOptions,
                                                              PhotoMasks::scaled(registered.converted.masks, workScale));
    registered.converted.work.clear();
    registered.drawStatuses.append(registered.registration.status); // the last draw, which no other followed
    return std::nullopt;
}

// The result of a registration that joined no photos: the stitcher's status, each draw's.
StitchResult registrationFailed(const RegisteredPhotos &registered)
{
    StitchResult result = StitchResult::failed(StitchResult::Outcome::StitcherStatus, QString(),
                                               registered.registration.status, registered.registration.drawsTried);
    result.drawStatuses = registered.drawStatuses;
    result.message = failureCause(result);
    return result;
}

// The failed result of what the library threw; called from a catch block.
StitchResult thrownFailure()
{
    try {
        throw;
    } catch (const cv::Exception &e) {
        return StitchResult::failed(StitchResult::Outcome::LibraryError, QString::fromStdString(e.what()));
    } catch (const std::bad_alloc &) {
        return StitchResult::failed(StitchResult::Outcome::LibraryError, QStringLiteral("out of memory"));
    } catch (const std::exception &e) {
        return StitchResult::failed(StitchResult::Outcome::LibraryError, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return StitchResult::failed(StitchResult::Outcome::LibraryError, QStringLiteral("unknown error"));
    }
}

// The key names no surface of the table.
StitchResult unknownSurface(const QString &key)
{
    return StitchResult::failed(StitchResult::Outcome::UnknownSurface, QStringLiteral("unknown surface \"%1\"").arg(key));
}

// A job that stopped when asked: what its stages held is gone, and given back to the system.
StitchResult cancelledResult()
{
    releaseFreedMemory();
    return StitchResult::failed(StitchResult::Outcome::Cancelled, QString());
}

std::shared_ptr<const KeptRegistration> kept(const RegisteredPhotos &registered, const Surface &surface)
{
    auto registration = std::make_shared<KeptRegistration>();
    registration->group = registered.registration.groups.front();
    registration->workScale = registered.registration.workScale;
    registration->sizes = registered.sizes;
    registration->drawStatuses = registered.drawStatuses;
    registration->drawsTried = registered.registration.drawsTried;
    registration->flat = surface.flat;
    return registration;
}

} // namespace

StitchResult runStitchJob(const QVector<QImage> &sources, const QString &surfaceKey, const StitchOptions &options)
{
    return runStitchJob(JobPhotos::fromImages(sources), QVector<PhotoMetadata>(), surfaceKey, options);
}

StitchResult runStitchJob(const QVector<QImage> &sources, const QVector<PhotoMetadata> &metadata,
                          const QString &surfaceKey, const StitchOptions &options)
{
    return runStitchJob(JobPhotos::fromImages(sources), metadata, surfaceKey, options);
}

StitchResult runStitchJob(JobPhotos photos, const QVector<PhotoMetadata> &metadata, const QString &surfaceKey,
                          const StitchOptions &options)
{
    const Surface *surface = Surfaces::find(surfaceKey);
    return surface ? runStitchJob(std::move(photos), metadata, *surface, options) : unknownSurface(surfaceKey);
}

StitchResult runStitchJob(JobPhotos photos, const QVector<PhotoMetadata> &metadata, const Surface &surface,
                          const StitchOptions &options)
{
    // The library reports bad input and lack of memory by throwing; on the worker thread an
    // escaping exception would end the program, so every one becomes a failed job.
    try {
        RegisteredPhotos registered;
        if (std::optional<StitchResult> ended = convertAndRegister(photos, metadata, surface, options,
                                                                   PhotoRegistration::Scope::LargestGroup, registered))
            return *ended;
        if (registered.registration.status != cv::Stitcher::OK)
            return registrationFailed(registered);
        StitchResult result = GroupComposer(registered, registered.registration.groups.front(),
                                            registered.registration.drawsTried, metadata, surface, options)
                                  .compose(true);
        if (result.succeeded())
            result.registration = kept(registered, surface);
        return result;
    } catch (const JobCancelled &) {
        return cancelledResult();
    } catch (...) {
        return thrownFailure();
    }
}

StitchResult runRecomposeJob(const JobPhotos &photos, const QVector<PhotoMetadata> &metadata,
                             const std::shared_ptr<const KeptRegistration> &registration, const QString &surfaceKey,
                             const StitchOptions &options)
{
    const Surface *surface = Surfaces::find(surfaceKey);
    return surface ? runRecomposeJob(photos, metadata, registration, *surface, options) : unknownSurface(surfaceKey);
}

StitchResult runRecomposeJob(const JobPhotos &photos, const QVector<PhotoMetadata> &metadata,
                             const std::shared_ptr<const KeptRegistration> &registration, const Surface &surface,
                             const StitchOptions &options)
{
    // Cameras turning about their centre do not place a flat subject's photos, nor the other
    // way round: those photos are registered again.
    if (registration && registration->flat != surface.flat)
        return runStitchJob(photos, metadata, surface, options);
    try {
        RegisteredPhotos registered;
        const QVector<QColorSpace> spaces = startRegistered(photos, metadata, options, registered);
        if (!registration || registration->sizes != registered.sizes)
            return StitchResult::failed(StitchResult::Outcome::LibraryError,
                                        QStringLiteral("the registration is not of these photos"));
        // Nothing is registered: the full-size photos alone, held where they fit.
        if (const std::optional<StitchResult> failed = convert(photos, spaces, 0, 0, options, registered))
            return *failed;
        registered.registration.workScale = registration->workScale;
        registered.registration.drawsTried = registration->drawsTried;
        registered.drawStatuses = registration->drawStatuses;
        StitchResult result =
            GroupComposer(registered, registration->group, registration->drawsTried, metadata, surface, options)
                .compose(true);
        if (result.succeeded())
            result.registration = registration;
        return result;
    } catch (const JobCancelled &) {
        return cancelledResult();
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

StitchAllResult runStitchAllJob(JobPhotos photos, const QVector<PhotoMetadata> &metadata,
                                const QString &surfaceKey, const StitchOptions &options)
{
    const Surface *surface = Surfaces::find(surfaceKey);
    if (surface)
        return runStitchAllJob(std::move(photos), metadata, *surface, options);
    StitchAllResult all;
    all.failure = unknownSurface(surfaceKey);
    return all;
}

namespace {

// Composes every registered group of result, in order of its first photo, into all.
void composeEveryGroup(RegisteredPhotos &registered, const QVector<PhotoMetadata> &metadata, const Surface &surface,
                       const StitchOptions &options, StitchAllResult &all)
{
    PhotoRegistration::Result &result = registered.registration;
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
        // A group that fails takes nothing from the others; a stop ends them all.
        try {
            entry.result = group.status == cv::Stitcher::OK
                               ? GroupComposer(registered, group, group.drawsTried, metadata, surface, options)
                                     .compose(g + 1 == result.groups.size())
                               : StitchResult::failed(StitchResult::Outcome::StitcherStatus, QString(), group.status,
                                                      group.drawsTried);
            if (!entry.result.succeeded() && entry.result.drawStatuses.isEmpty())
                entry.result.drawStatuses = QVector<int>(group.drawStatuses.begin(), group.drawStatuses.end());
        } catch (const JobCancelled &) {
            throw;
        } catch (...) {
            entry.result = thrownFailure();
        }
        all.groups.append(entry);
    }
}

} // namespace

StitchAllResult runStitchAllJob(JobPhotos photos, const QVector<PhotoMetadata> &metadata,
                                const Surface &surface, const StitchOptions &options)
{
    StitchAllResult all;
    try {
        RegisteredPhotos registered;
        if (std::optional<StitchResult> ended = convertAndRegister(photos, metadata, surface, options,
                                                                   PhotoRegistration::Scope::EveryGroup, registered)) {
            all.failure = *ended;
            return all;
        }
        const PhotoRegistration::Result &result = registered.registration;
        all.drawsTried = result.drawsTried;
        all.unjoined = QVector<int>(result.unjoined.begin(), result.unjoined.end());
        composeEveryGroup(registered, metadata, surface, options, all);
        if (all.groups.isEmpty())
            all.failure = StitchResult::failed(StitchResult::Outcome::StitcherStatus, QString(), result.status,
                                               result.drawsTried);
    } catch (const JobCancelled &) {
        all.groups.clear();
        all.failure = cancelledResult();
    } catch (...) {
        all.groups.clear();
        all.failure = thrownFailure();
    }
    return all;
}

} // namespace Engine
