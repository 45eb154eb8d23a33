#pragma once

#include "engine/metadata/metadatablocks.h"
#include "engine/metadata/panoramametadata.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <memory>

namespace Engine {

class FullSizePanorama;
struct StitchResult;

// One panorama as the window shows, crops and saves it and as a file receives it: its pixels,
// which of them the photos cover, its metadata and the crop rectangle over it.
//
// The pixels are the panorama at full size, or a reduced view of one too large to hold: then
// fullSize() composes the full size band by band, and shownInFullSize() is the part of it the
// pixels stand for (all of it until a crop narrows it). A panorama composed later (the command
// line's, StitchOptions::LargePanorama::ComposeLater) has a full size and no pixels; its own
// pixels are then the full size's, in which its crop rectangle lies.
//
// A value: copies share the pixels (QImage's implicit sharing) and the full-size panorama, so a
// copy is cheap and a panorama is handed from the job's thread to the window's by value. The
// full-size panorama is used by one thread at a time (FullSizePanorama).
class Panorama
{
public:
    // No panorama.
    Panorama() = default;
    // A panorama at full size. Its coverage mask (CoverageMask) may be null: nothing is known then,
    // and Auto Crop keeps to the whole picture.
    explicit Panorama(const QImage &pixels, const QImage &coverage = QImage(),
                      const PanoramaMetadata &metadata = PanoramaMetadata());
    // A reduced view (pixels and coverage, possibly null) of the full-size panorama fullSize;
    // metadata is the full size's.
    Panorama(const QImage &pixels, const QImage &coverage, const PanoramaMetadata &metadata,
             std::shared_ptr<FullSizePanorama> fullSize);
    // The panorama a job gave: its picture, coverage and metadata, and its full size when it was
    // too large to hold; no panorama unless the job succeeded.
    static Panorama fromResult(const StitchResult &result);
    // A preview of a panorama of fullSize pixels that is still being composed: its pixels and
    // coverage at a reduced scale, without metadata. It is cropped as a reduced view is, and what
    // was done to it carries over to the panorama once that arrives (carriedOnto()).
    static Panorama preview(const QImage &pixels, const QImage &coverage, QSize fullSize);

    bool isNull() const { return pixels_.isNull() && !fullSize_; }
    bool isPreview() const { return preview_; }

    // The pixels shown: an opaque picture at full size, or the reduced view.
    const QImage &image() const { return pixels_; }
    // Which of image()'s pixels the photos cover (CoverageMask); null when not known.
    const QImage &coverage() const { return coverage_; }
    // Its colour space, EXIF and place on the sphere: of image() at full size; of the whole full
    // size (uncropped) where fullSize() composes it.
    const PanoramaMetadata &metadata() const { return metadata_; }
    // The size of the panorama's own pixels: image()'s, or the full-size part's without pixels.
    QSize size() const;

    // The rectangle Crop keeps, in the panorama's own pixels, inclusive corners; the whole
    // picture on arrival and after every crop. It may be empty, inverted or reach past the
    // picture as the tracker leaves it.
    QRect cropRect() const { return cropRect_; }
    void setCropRect(const QRect &rect) { cropRect_ = rect; }

    // The panorama cut to cropRect() (clipped to the picture), with its coverage cut alike
    // (null unless it had the picture's size), its metadata moved to the kept part (at full
    // size; a full size's stays whole) and shownInFullSize() narrowed to it; the crop rectangle
    // then covers the whole new picture. An empty or inverted rectangle, or one that keeps
    // nothing, leaves the panorama as it is but for that rectangle.
    Panorama cropped() const;

    // The panorama that arrived for this preview (the whole of it, just composed), cut as this
    // preview was cut and with its crop rectangle: both carried from the preview's pixels to the
    // arrived panorama's own through full-size pixels. arrived unchanged when this is no preview
    // of a panorama of its size.
    Panorama carriedOnto(const Panorama &arrived) const;

    // Where the full size is composed from: set for a reduced view or a panorama composed later,
    // null at full size.
    const std::shared_ptr<FullSizePanorama> &fullSize() const { return fullSize_; }
    // The part of the full size that this panorama stands for, in full-size pixels; null
    // without fullSize(), unless a preview.
    QRectF shownInFullSize() const { return shownInFullSize_; }
    // shownInFullSize() in whole full-size pixels (its edges rounded, inside the full size): what
    // a file of this panorama holds. Null without fullSize().
    QRect fullSizePart() const;

    // The size of the picture a file of this panorama holds: image()'s at full size, the
    // full-size part's otherwise (a preview's too: the part of the panorama to come).
    QSize fileSize() const;
    // What that file embeds besides its pixels: the metadata of image(), or of the full-size
    // part (the full size's metadata moved to it).
    MetadataBlocks fileMetadata() const;

private:
    QImage pixels_;
    QImage coverage_;
    PanoramaMetadata metadata_;
    QRect cropRect_;
    std::shared_ptr<FullSizePanorama> fullSize_;
    QSize fullSizeSize_;      // fullSize_'s size, read once
    QRectF shownInFullSize_;  // in full-size pixels
    bool preview_ = false;
};

} // namespace Engine
