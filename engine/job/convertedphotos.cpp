#include "engine/job/convertedphotos.h"

#include "engine/compose/memoryphotos.h"
#include "engine/compose/spilledphotos.h"
#include "engine/input/imageconvert.h"
#include "engine/input/photomasks.h"
#include "engine/job/jobphotos.h"
#include "engine/job/jobprogress.h"
#include "engine/metadata/colourplan.h"
#include "engine/process/sidebyside.h"
#include "engine/registration/photoregistration.h"

#include <QImage>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace Engine {

cv::Mat ConvertedPhotos::full(int photo)
{
    if (inMemory())
        return held.at(size_t(photo));
    cv::Mat read = spilled->photo(photo);
    if (read.empty())
        error = spilled->errorString();
    return read;
}

void ConvertedPhotos::keepOnly(const std::vector<int> &photos)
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

std::shared_ptr<PhotoProvider> ConvertedPhotos::provider(bool shared)
{
    if (inMemory())
        return std::make_shared<MemoryPhotos>(shared ? held : std::move(held), masks);
    if (!masks.empty())
        spilled->setMasks(masks);
    return spilled;
}

bool ConvertedPhotos::convert(const JobPhotos &photos, const ColourPlan &colours, const QVector<QColorSpace> &spaces,
                              double workScale, bool hold, int sideBySide, JobProgress *progress)
{
    if (!hold)
        spilled = std::make_shared<SpilledPhotos>();
    deep = photos.anyDeep();
    const size_t count = size_t(photos.count());
    work.assign(count, cv::Mat());
    held.assign(hold ? count : 0, cv::Mat());
    std::vector<cv::Mat> alphaMasks(count);
    if (progress)
        progress->begin(JobStage::ReadingPhotos, photos.count());
    // The photos are decoded and converted side by side; the spill file takes them in order.
    // A photo that stops the others (cancelled, or thrown) lets every one waiting for its turn go.
    std::mutex mutex;
    std::condition_variable turn;
    int spilledCount = 0;
    bool stopped = false;
    const auto stop = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
        turn.notify_all();
    };
    const auto convertOne = [&](int i) {
        if (progress && progress->isCancelled()) {
            stop();
            return false;
        }
        QString readError;
        QImage source = photos.photo(i, &readError);
        cv::Mat image;
        if (!source.isNull() || !photos.decodes(i)) {
            const QImage inSpace =
                colours.converted.contains(i) ? ColourPlan::convert(source, spaces.at(i), colours.space) : source;
            if (deep)
                qImageToMat16(inSpace, image);
            else
                qImageToMat(inSpace, image);
            // Transparent pixels are no part of their photo; the colours they store are not taken.
            std::vector<cv::Mat> mask = PhotoMasks::fromAlpha({source});
            source = QImage();
            if (!mask.empty()) {
                std::vector<cv::Mat> one{image};
                PhotoMasks::fillTransparent(one, mask);
                alphaMasks[size_t(i)] = mask.front();
            }
            if (workScale > 0) {
                cv::Mat eightBits;
                reduceToEightBits(image, eightBits);
                work[size_t(i)] = PhotoRegistration::atWorkScale(eightBits, workScale);
            }
        }
        bool ok = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!hold)
                turn.wait(lock, [&] { return spilledCount == i || !error.isEmpty() || stopped; });
            if (stopped)
                return false;
            if (error.isEmpty() && image.empty() && photos.decodes(i))
                error = readError;
            else if (error.isEmpty() && hold)
                held[size_t(i)] = image;
            else if (error.isEmpty() && !spilled->add(image))
                error = spilled->errorString();
            ++spilledCount;
            ok = error.isEmpty();
            turn.notify_all();
        }
        if (progress)
            progress->advance();
        return ok;
    };
    const bool done = runSideBySide(photos.count(), sideBySide, [&](int i) {
        try {
            return convertOne(i);
        } catch (...) {
            stop();
            throw;
        }
    });
    checkCancelled(progress);
    if (std::any_of(alphaMasks.begin(), alphaMasks.end(), [](const cv::Mat &mask) { return !mask.empty(); }))
        masks = std::move(alphaMasks);
    return done;
}

} // namespace Engine
