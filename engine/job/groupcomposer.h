#pragma once

#include "engine/compose/compositioninput.h"
#include "engine/compose/compositionplan.h"
#include "engine/job/stitchjob.h"
#include "engine/registration/photoregistration.h"

#include <QImage>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

namespace Engine {

class FullSizePanorama;
struct Surface;
struct RegisteredPhotos;

// Composes one registered group of a job's photos onto a surface: in bands (tiles on every
// thread), or in one piece as the stitcher does where that fits the budget and is no slower
// (JobBudget::composesWhole); first, where the job asks for one (StitchOptions::preview), the
// panorama at a screen's size. The panorama is planned before a full-size pixel is warped, and
// one absurd for its photos is refused.
class GroupComposer
{
public:
    GroupComposer(RegisteredPhotos &registered, const PhotoRegistration::Group &group, int drawsTried,
                  const QVector<PhotoMetadata> &metadata, const Surface &surface, const StitchOptions &options);

    // lastGroup lets the full-size photos go as soon as composing has them. The library's
    // exceptions, and JobCancelled, pass.
    StitchResult compose(bool lastGroup);

    // The scale of a preview of a panorama of size: at most previewPixels, at a sound scale
    // (BandLayout::soundScale); 0 where the panorama is not larger than that by half again.
    static double previewScale(QSize size, qint64 previewPixels);

private:
    StitchResult failed(StitchResult::Outcome outcome, const QString &message) const;
    StitchResult refused(qint64 needed) const;
    // The panorama in one piece into result; false with result the failure.
    bool composeWhole(bool lastGroup, StitchResult &result);
    // composeWhole()'s steps: the group's cameras given the stitcher, the panorama and its
    // coverage composed by it (or, for masks and 16 bits, by the band composer in one band), and
    // the picture kept into result. False with result the failure.
    bool setCameras(cv::Stitcher &composer, const std::vector<cv::Mat> &images, StitchResult &result) const;
    bool stitch(cv::Stitcher &composer, const std::vector<cv::Mat> &images, const std::vector<cv::Mat> &masks,
                cv::Mat &pano, QImage &coverage, StitchResult &result) const;
    bool keepPicture(const cv::Mat &pano, QImage coverage, StitchResult &result) const;
    bool composeInBands(bool lastGroup, StitchResult &result);
    // The full-size panorama whose bands fit the room beside the seam stage and the photos held
    // in memory (composing: what that leaves), or beside the seam stage alone once the photos are
    // moved to the temporary file; null with result the refusal or failure.
    std::shared_ptr<FullSizePanorama> plannedBands(bool lastGroup, MemoryBudget &composing, StitchResult &result);
    // The preview of panorama, told to the job's caller; the full size follows.
    void preview(FullSizePanorama &panorama, const MemoryBudget &budget) const;
    // The preview where the stitcher composes in one piece: from the band composer, on the photos held.
    void previewOfWhole(const MemoryBudget &budget);
    // What a composed panorama says of itself: its photos, colours, EXIF and place on the sphere.
    void describe(StitchResult &result) const;

    RegisteredPhotos &registered;
    const PhotoRegistration::Group &group;
    const int drawsTried;
    const QVector<PhotoMetadata> &metadata;
    const Surface &surface;
    const StitchOptions &options;
    CompositionInput input;
    CompositionPlan plan;
};

} // namespace Engine
