#pragma once

#include "engine/compose/bandcomposer.h"
#include "engine/compose/compositioninput.h"
#include "engine/job/memorybudget.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace Engine {

class JobProgress;
class PhotoProvider;
class RowSink;

// A registered panorama too large to be composed in one piece, kept so that it can be composed
// later, at full size or reduced, band by band within a memory budget: what composing needs (the
// cameras and stages, the seams and gains, found once) and the photos' provider, which holds the
// full-size photos in memory or in a temporary file.
//
// Used by one thread at a time (any thread).
class FullSizePanorama
{
public:
    FullSizePanorama(const CompositionInput &input, std::shared_ptr<PhotoProvider> photos);
    ~FullSizePanorama();
    FullSizePanorama(const FullSizePanorama &) = delete;
    FullSizePanorama &operator=(const FullSizePanorama &) = delete;

    // Finds the seams and gains; once, before anything else. False when the photos cannot be
    // read (errorString()). progress, when given, hears of each step and may stop it
    // (JobCancelled), as for compose().
    bool prepare(JobProgress *progress = nullptr);

    // The panorama's size at a compositing scale (1: full size).
    QSize size(double scale = 1);

    // Whether it is composed at 16 bits a channel (its photos have them): the rows compose()
    // gives are CV_16UC3, and a writer is told so (ImageFileWriter::Options::sixteenBits).
    bool sixteenBits() const;

    // The memory composing may take, the budget compose() keeps to unless told another; the job
    // sets it to what it leaves.
    const MemoryBudget &budget() const { return budget_; }
    void setBudget(const MemoryBudget &budget) { budget_ = budget; }

    // The bands composing crop (panorama pixels at scale; null for all of it) takes within budget.
    BandPlan plan(double scale, const MemoryBudget &budget, const QRect &crop = QRect());

    // Composes crop of the panorama at scale (null crop: all of it) into sink, band by band as
    // plan() cuts it for budget (none: budget()); coverageRows, when set, gets each band's
    // coverage (BandComposer::Options). False when it does not fit the budget, or the photos or
    // the sink failed (errorString()). progress: as BandComposer::Options::progress.
    bool compose(RowSink &sink, double scale = 1, const QRect &crop = QRect(),
                 const std::optional<MemoryBudget> &budget = std::nullopt,
                 const std::function<bool(const cv::Mat &)> &coverageRows = {}, JobProgress *progress = nullptr);

    // The panorama at scale as an opaque Format_RGB32 image (Format_RGBX64 from 16-bit photos)
    // with its coverage mask (CoverageMask), composed within budget. False as compose().
    bool composeImage(double scale, const MemoryBudget &budget, QImage &picture, QImage &coverage,
                      JobProgress *progress = nullptr);

    // Which pixels of crop (full size; null for all) the photos cover (CoverageMask), without
    // composing. Null when the photos cannot be read.
    QImage coverage(const QRect &crop = QRect());

    QString errorString() const { return error_; }

private:
    CompositionInput input_;
    std::shared_ptr<PhotoProvider> photos_;
    BandComposer composer_;
    MemoryBudget budget_;
    QString error_;
};

} // namespace Engine
