#include "engine/job/jobbudget.h"

#include "engine/compose/compositionplan.h"
#include "engine/compose/seamstage.h"

#include <algorithm>
#include <cmath>

namespace Engine {

namespace JobBudget {

namespace {

constexpr qint64 mebibyte = 1 << 20;

// Registration: the work images and what the features stage keeps of each photo (key points,
// descriptors, search trees), a few megabytes a photo; the finder's scale pyramid of each photo
// being described (SIFT doubles the photo and keeps six blurred and five difference pictures of
// floats an octave: about 235 MB for a photo of a megapixel, measured as the peak of the
// command line on the weir photos, 3 at once on 2 threads: 507 MB); and a constant for the
// matching and the adjustment.
constexpr double bytesPerWorkPixel = 12;
constexpr double bytesPerDescribedPixel = 240;
constexpr qint64 registrationFixedBytes = 64 * mebibyte;

// The seam search: each photo warped at the seam scale with its masks and gains, and the
// largest photo read whole while it is scaled down.
constexpr qint64 seamBytesPerPhoto = 4 * mebibyte;

// A picture in the window: 32-bit pixels and one bit of coverage.
constexpr double bytesPerShownPixel = 4.125;

double largestPixels(const std::vector<QSize> &sizes)
{
    double largest = 0;
    for (const QSize &size : sizes)
        largest = std::max(largest, double(size.width()) * size.height());
    return largest;
}

} // namespace

MemoryBudget lean(const MemoryBudget &budget)
{
    const MemoryBudget planned = MemoryBudget::limit(budget.isLimited() ? std::min(budget.bytes(), leanBytes) : leanBytes);
    const MemoryBudget composing = budget.composing();
    return composing.isLimited() ? planned.withComposingAtMost(composing.bytes()) : planned;
}

qint64 photoBytes(QSize size, bool deep)
{
    return qint64(size.width()) * size.height() * (deep ? bytesPerDeepPhotoPixel : bytesPerPhotoPixel);
}

qint64 photoBytes(const std::vector<QSize> &sizes, bool deep)
{
    qint64 bytes = 0;
    for (const QSize &size : sizes)
        bytes += photoBytes(size, deep);
    return bytes;
}

qint64 conversionBytes(QSize largest, bool decoded, bool converted, bool deep)
{
    const qint64 pixels = qint64(largest.width()) * largest.height();
    const int picture = deep ? 8 : 4;
    return pixels * ((decoded ? picture : 0) + (converted ? picture : 0)) + photoBytes(largest, deep)
           + (deep ? photoBytes(largest) : 0);
}

int convertedSideBySide(QSize largest, bool decoded, bool converted, int count, int threads,
                        const MemoryBudget &budget, bool deep)
{
    int atOnce = std::max(1, std::min(threads, count));
    while (atOnce > 1 && !budget.fits(atOnce * conversionBytes(largest, decoded, converted, deep)))
        --atOnce;
    return atOnce;
}

qint64 registrationBytes(const std::vector<QSize> &workSizes, int sideBySide)
{
    double all = 0;
    for (const QSize &size : workSizes)
        all += double(size.width()) * size.height();
    const int described = std::max(1, std::min(sideBySide, int(workSizes.size())));
    return qint64(bytesPerWorkPixel * all + bytesPerDescribedPixel * largestPixels(workSizes) * described)
           + registrationFixedBytes;
}

int describedSideBySide(const std::vector<QSize> &workSizes, int threads, const MemoryBudget &budget)
{
    int described = std::max(1, std::min({threads, describedForSpeed, int(workSizes.size())}));
    while (described > 1 && !budget.fits(registrationBytes(workSizes, described)))
        --described;
    return described;
}

bool releasesBetweenTurns(const std::vector<QSize> &workSizes, int sideBySide, const MemoryBudget &budget)
{
    return !budget.fits(registrationBytes(workSizes, sideBySide) + qint64(bytesPerDescribedPixel * largestPixels(workSizes)));
}

qint64 seamBytes(QSize largest, int photos, bool deep)
{
    return SeamStage::scaledSideBySide * (photoBytes(largest, deep) + (deep ? photoBytes(largest) : 0))
           + seamBytesPerPhoto * photos;
}

qint64 registeringBytes(QSize largest, bool decoded, bool converted, const std::vector<QSize> &workSizes,
                        int sideBySide, bool deep)
{
    return std::max(conversionBytes(largest, decoded, converted, deep) + photoBytes(workSizes),
                    registrationBytes(workSizes, sideBySide));
}

bool holdsPhotos(qint64 photosBytes, qint64 registering, const MemoryBudget &budget)
{
    return !spillsPhotos(photosBytes, budget) && budget.fits(photosBytes + registering);
}

bool spillsPhotos(qint64 photosBytes, const MemoryBudget &budget)
{
    const MemoryBudget composing = budget.composing();
    return composing.isLimited() && photosBytes > composing.bytes() / 2;
}

bool wholeFits(const CompositionPlan &plan, qint64 photosBytes, const MemoryBudget &budget)
{
    return budget.composing().fits(photosBytes + plan.memoryNeeded());
}

bool composesWhole(const CompositionPlan &plan, qint64 photosBytes, const MemoryBudget &budget, int threads)
{
    return threads < 2 && wholeFits(plan, photosBytes, budget);
}

qint64 shownBytes(QSize size, bool deep)
{
    // A deep panorama's 64-bit picture comes beside the 32-bit one the view shows.
    return qint64(std::ceil((bytesPerShownPixel + (deep ? 8 : 0)) * double(size.width()) * size.height()));
}

double shownScale(QSize fullSize, const MemoryBudget &budget, bool deep)
{
    const double whole = double(shownBytes(fullSize, deep));
    if (!budget.isLimited() || whole <= 0)
        return 1;
    return std::sqrt(double(budget.bytes()) / 4 / whole);
}

bool keepsDecoded(qint64 decodedBytes, const MemoryBudget &budget)
{
    return decodedBytes <= lean(budget).bytes() / 4;
}

} // namespace JobBudget

} // namespace Engine
