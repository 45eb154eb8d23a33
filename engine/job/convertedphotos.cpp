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
#include <optional>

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

namespace {

// One photo as the job keeps it: its pixels in the panorama's colour space at full size (16 bits
// a channel where deep), its mask from its alpha channel (empty for an opaque photo) and, where
// workScale is not 0, its 8-bit copy at the work scale.
struct ConvertedPhoto
{
    cv::Mat image;
    cv::Mat mask;
    cv::Mat work;
};

ConvertedPhoto convertPhoto(QImage source, int photo, const ColourPlan &colours, const QVector<QColorSpace> &spaces,
                            bool deep, double workScale)
{
    ConvertedPhoto converted;
    const QImage inSpace = colours.converted.contains(photo)
                               ? ColourPlan::convert(source, spaces.at(photo), colours.space)
                               : source;
    if (deep)
        qImageToMat16(inSpace, converted.image);
    else
        qImageToMat(inSpace, converted.image);
    // Transparent pixels are no part of their photo; the colours they store are not taken.
    std::vector<cv::Mat> mask = PhotoMasks::fromAlpha({source});
    source = QImage();
    if (!mask.empty()) {
        std::vector<cv::Mat> one{converted.image};
        PhotoMasks::fillTransparent(one, mask);
        converted.mask = mask.front();
    }
    if (workScale > 0) {
        cv::Mat eightBits;
        reduceToEightBits(converted.image, eightBits);
        converted.work = PhotoRegistration::atWorkScale(eightBits, workScale);
    }
    return converted;
}

// The photos' turns to be kept, converted side by side: in order where they go to the spill
// file. A photo that stops the others (cancelled, or thrown) lets every one waiting go.
class Turns
{
public:
    void stop()
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
        turn.notify_all();
    }

    // Runs keep (under the lock) in photo's turn: at once, or once every photo before it is kept
    // where inOrder, unless error is set meanwhile. Nothing where stopped, keep's answer otherwise.
    template <typename Keep>
    std::optional<bool> take(int photo, bool inOrder, const QString &error, const Keep &keep)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (inOrder)
            turn.wait(lock, [&] { return kept == photo || !error.isEmpty() || stopped; });
        if (stopped)
            return std::nullopt;
        const bool ok = keep();
        ++kept;
        turn.notify_all();
        return ok;
    }

private:
    std::mutex mutex;
    std::condition_variable turn;
    int kept = 0;
    bool stopped = false;
};

} // namespace

bool ConvertedPhotos::spill()
{
    if (!inMemory())
        return true;
    const auto file = std::make_shared<SpilledPhotos>();
    for (cv::Mat &photo : held) {
        if (!file->add(photo)) {
            error = file->errorString();
            return false;
        }
        photo.release();
    }
    held.clear();
    spilled = file;
    return true;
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
    Turns turns;
    const auto convertOne = [&](int i) {
        if (progress && progress->isCancelled()) {
            turns.stop();
            return false;
        }
        QString readError;
        QImage source = photos.photo(i, &readError);
        ConvertedPhoto converted;
        if (!source.isNull() || !photos.decodes(i))
            converted = convertPhoto(std::move(source), i, colours, spaces, deep, workScale);
        alphaMasks[size_t(i)] = converted.mask;
        work[size_t(i)] = converted.work;
        const std::optional<bool> ok = turns.take(i, !hold, error, [&] {
            if (error.isEmpty() && converted.image.empty() && photos.decodes(i))
                error = readError;
            else if (error.isEmpty() && hold)
                held[size_t(i)] = converted.image;
            else if (error.isEmpty() && !spilled->add(converted.image))
                error = spilled->errorString();
            return error.isEmpty();
        });
        if (!ok)
            return false;
        if (progress)
            progress->advance();
        return *ok;
    };
    const bool done = runSideBySide(photos.count(), sideBySide, [&](int i) {
        try {
            return convertOne(i);
        } catch (...) {
            turns.stop();
            throw;
        }
    });
    checkCancelled(progress);
    if (std::any_of(alphaMasks.begin(), alphaMasks.end(), [](const cv::Mat &mask) { return !mask.empty(); }))
        masks = std::move(alphaMasks);
    return done;
}

} // namespace Engine
