#pragma once

#include <QColorSpace>
#include <QString>
#include <QVector>

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

namespace Engine {

struct ColourPlan;
class JobPhotos;
class JobProgress;
class PhotoProvider;
class SpilledPhotos;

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

    // Photo's full-size pixels; empty (error set) when they cannot be read back.
    cv::Mat full(int photo);

    // Lets the photos outside the panorama go.
    void keepOnly(const std::vector<int> &photos);

    // The full-size photos for composing; shared lets the photos stay for another group.
    std::shared_ptr<PhotoProvider> provider(bool shared = false);

    // Moves the full-size photos held in memory into a temporary file, letting each go once it
    // is written (photos let go before keep their places); where they are no longer shared,
    // their memory returns. False when the file cannot take them (error).
    bool spill();

    // Converts the photos one at a time, sideBySide at once: each is read, its colours brought to
    // the panorama's space (colours, from the photos' spaces), scaled to the work scale (none
    // made where workScale is 0) and then kept (hold) or spilled. False when a photo cannot be
    // read or spilled (error). Where any photo has more than 8 bits a channel, every one is kept
    // at 16 bits, and registered on its 8-bit copy. Each photo is a step of progress (when
    // given), which is checked before each photo: a cancelled job throws JobCancelled once the
    // photos begun are done.
    bool convert(const JobPhotos &photos, const ColourPlan &colours, const QVector<QColorSpace> &spaces,
                 double workScale, bool hold, int sideBySide, JobProgress *progress);
};

} // namespace Engine
