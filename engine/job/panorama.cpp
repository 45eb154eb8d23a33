#include "engine/job/panorama.h"

#include "engine/compose/fullsizepanorama.h"
#include "engine/crop/coveragemask.h"
#include "engine/job/stitchjob.h"

#include <QPointF>
#include <QSizeF>

#include <utility>

namespace Engine {

Panorama::Panorama(const QImage &pixels, const QImage &coverage, const PanoramaMetadata &metadata)
    : pixels_(pixels)
    , coverage_(coverage)
    , metadata_(metadata)
    , cropRect_(pixels.rect())
{
}

Panorama::Panorama(const QImage &pixels, const QImage &coverage, const PanoramaMetadata &metadata,
                   std::shared_ptr<FullSizePanorama> fullSize)
    : Panorama(pixels, coverage, metadata)
{
    fullSize_ = std::move(fullSize);
    if (!fullSize_)
        return;
    fullSizeSize_ = fullSize_->size();
    shownInFullSize_ = QRectF(QPointF(0, 0), QSizeF(fullSizeSize_));
    if (pixels_.isNull())
        cropRect_ = QRect(QPoint(0, 0), fullSizeSize_);
}

Panorama Panorama::fromResult(const StitchResult &result)
{
    if (!result.succeeded())
        return Panorama();
    if (result.fullSize)
        return Panorama(result.panorama, result.coverage, result.metadata, result.fullSize);
    return Panorama(result.panorama, result.coverage, result.metadata);
}

Panorama Panorama::preview(const QImage &pixels, const QImage &coverage, QSize fullSize)
{
    Panorama result(pixels, coverage);
    result.preview_ = true;
    result.fullSizeSize_ = fullSize;
    result.shownInFullSize_ = QRectF(QPointF(0, 0), QSizeF(fullSize));
    return result;
}

namespace {

// rect's edges scaled by factor and moved by offset, rounded to whole pixels (inclusive corners).
QRect mapped(const QRectF &rect, double factor, const QPointF &offset = QPointF())
{
    const QRectF scaled((rect.topLeft() - offset) * factor, rect.size() * factor);
    return QRect(QPoint(qRound(scaled.left()), qRound(scaled.top())),
                 QPoint(qRound(scaled.right()) - 1, qRound(scaled.bottom()) - 1));
}

} // namespace

Panorama Panorama::carriedOnto(const Panorama &arrived) const
{
    const QSize arrivedFull = arrived.fullSize_ ? arrived.fullSizeSize_ : arrived.size();
    if (!preview_ || pixels_.isNull() || arrivedFull != fullSizeSize_)
        return arrived;
    // The arrived panorama's own pixels per full-size pixel (a reduced view has fewer).
    const double own = arrived.fullSize_ && !arrived.pixels_.isNull()
                           ? arrived.pixels_.width() / arrived.shownInFullSize_.width()
                           : 1.0;
    Panorama result = arrived;
    const QRectF whole(QPointF(0, 0), QSizeF(fullSizeSize_));
    if (shownInFullSize_ != whole) {
        result.setCropRect(mapped(shownInFullSize_, own));
        result = result.cropped();
    }
    // The crop rectangle, from the preview's pixels to full-size ones, then to the result's own.
    const QRectF dragged(QPointF(cropRect_.topLeft()), QSizeF(cropRect_.size()));
    const double perPixel = shownInFullSize_.width() / pixels_.width();
    const QRectF inFullSize(shownInFullSize_.topLeft() + dragged.topLeft() * perPixel, dragged.size() * perPixel);
    if (cropRect_ != pixels_.rect())
        result.setCropRect(mapped(inFullSize, own, shownInFullSize_.topLeft()));
    return result;
}

QSize Panorama::size() const
{
    return pixels_.isNull() ? fullSizePart().size() : pixels_.size();
}

Panorama Panorama::cropped() const
{
    Panorama result = *this;
    const QRect whole(QPoint(0, 0), size());
    // A rectangle reaching past the picture is clipped to it rather than padded; one that keeps
    // nothing (dragged to nothing, or outside) keeps the picture, since a copy would be null.
    const QRect kept = cropRect_.isValid() ? cropRect_ & whole : QRect();
    const QImage copy = pixels_.isNull() || kept.isEmpty() ? QImage() : pixels_.copy(kept);
    if (!kept.isEmpty() && (pixels_.isNull() || !copy.isNull())) {
        result.pixels_ = copy;
        // The mask is cut with the picture, so that Auto Crop keeps working on the cropped one.
        result.coverage_ = coverage_.size() == whole.size() ? CoverageMask::cut(coverage_, kept) : QImage();
        if (fullSize_ || preview_) {
            // The full-size part the kept pixels stand for; the metadata stays the full size's.
            const double factor = pixels_.isNull() ? 1.0 : shownInFullSize_.width() / pixels_.width();
            result.shownInFullSize_ = QRectF(shownInFullSize_.topLeft() + QPointF(kept.topLeft()) * factor,
                                             QSizeF(kept.size()) * factor);
        } else {
            result.metadata_ = metadata_.cropped(kept); // the kept part's place on the sphere
        }
    }
    result.cropRect_ = QRect(QPoint(0, 0), result.size());
    return result;
}

QRect Panorama::fullSizePart() const
{
    if (!fullSize_ && !preview_)
        return QRect();
    const QRectF &shown = shownInFullSize_;
    return QRect(QPoint(0, 0), fullSizeSize_)
           & QRect(QPoint(qRound(shown.left()), qRound(shown.top())),
                   QPoint(qRound(shown.right()) - 1, qRound(shown.bottom()) - 1));
}

QSize Panorama::fileSize() const
{
    return fullSize_ || preview_ ? fullSizePart().size() : pixels_.size();
}

MetadataBlocks Panorama::fileMetadata() const
{
    if (!fullSize_)
        return metadata_.blocks(pixels_.size());
    const QRect part = fullSizePart();
    return metadata_.cropped(part).blocks(part.size());
}

} // namespace Engine
