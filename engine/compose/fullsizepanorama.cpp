#include "engine/compose/fullsizepanorama.h"

#include "engine/compose/photoprovider.h"
#include "engine/crop/coveragemask.h"
#include "engine/input/imageconvert.h"
#include "engine/job/jobbudget.h"
#include "engine/imagefile/rowsink.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace Engine {

namespace {

cv::Rect toCv(const QRect &rect)
{
    return rect.isNull() ? cv::Rect() : cv::Rect(rect.x(), rect.y(), rect.width(), rect.height());
}

// Rows into an opaque 32-bit picture (64-bit for 16-bit photos) and, from the bands' coverage,
// its mask.
class ImageSink : public RowSink
{
public:
    ImageSink(QImage &picture, QImage &coverage, bool deep)
        : picture_(picture), coverage_(coverage), format_(deep ? QImage::Format_RGBX64 : QImage::Format_RGB32)
    {
    }

    bool begin(int width, int height) override
    {
        picture_ = QImage(width, height, format_);
        coverage_ = CoverageMask::create(width, height);
        if (picture_.isNull() || coverage_.isNull()) {
            error_ = QStringLiteral("a picture of %1 x %2 pixels is too large for an image").arg(width).arg(height);
            return false;
        }
        return true;
    }
    bool write(const cv::Mat &rows) override
    {
        // A view of the picture's rows, which the conversion fills in place.
        QImage target(picture_.scanLine(top_), picture_.width(), rows.rows, picture_.bytesPerLine(), format_);
        matToQImage(rows, target);
        top_ += rows.rows;
        return true;
    }
    bool coverageRows(const cv::Mat &rows)
    {
        const bool set = CoverageMask::setRows(coverage_, coverageTop_, rows);
        coverageTop_ += rows.rows;
        return set;
    }
    bool finish() override { return top_ == picture_.height(); }
    QString errorString() const override { return error_; }

private:
    QImage &picture_;
    QImage &coverage_;
    QImage::Format format_;
    int top_ = 0;
    int coverageTop_ = 0;
    QString error_;
};

} // namespace

FullSizePanorama::FullSizePanorama(const CompositionInput &input, std::shared_ptr<PhotoProvider> photos)
    : input_(input), photos_(std::move(photos)), composer_(input_, *photos_)
{
}

FullSizePanorama::~FullSizePanorama() = default;

bool FullSizePanorama::prepare(JobProgress *progress)
{
    const bool prepared = composer_.prepare(progress);
    error_ = composer_.errorString();
    return prepared;
}

QSize FullSizePanorama::size(double scale)
{
    const cv::Size size = composer_.panoramaSize(scale);
    return QSize(size.width, size.height);
}

bool FullSizePanorama::sixteenBits() const
{
    return photos_->depth() == CV_16U;
}

BandPlan FullSizePanorama::plan(double scale, const MemoryBudget &budget, const QRect &crop)
{
    // Within the lean budget where the bands fit it: more memory is no faster.
    const BandPlan lean = composer_.plan(scale, JobBudget::lean(budget).bytes(), toCv(crop));
    if (lean.fits)
        return lean;
    return composer_.plan(scale, budget.isLimited() ? budget.bytes() : std::numeric_limits<qint64>::max(), toCv(crop));
}

bool FullSizePanorama::compose(RowSink &sink, double scale, const QRect &crop,
                               const std::optional<MemoryBudget> &budget,
                               const std::function<bool(const cv::Mat &)> &coverageRows, JobProgress *progress)
{
    const MemoryBudget &within = budget ? *budget : budget_;
    const BandPlan bands = plan(scale, within, crop);
    if (!bands.fits) {
        error_ = QStringLiteral("composing needs %1 bytes, more than the %2 there are").arg(bands.bytes).arg(within.bytes());
        return false;
    }
    BandComposer::Options options;
    options.scale = scale;
    options.crop = toCv(crop);
    options.bandHeight = bands.bandHeight;
    options.tileWidth = bands.tileWidth;
    options.bandsAtOnce = bands.bandsAtOnce;
    options.coverageRows = coverageRows;
    options.progress = progress;
    const bool composed = composer_.compose(sink, options);
    error_ = composer_.errorString();
    return composed;
}

bool FullSizePanorama::composeImage(double scale, const MemoryBudget &budget, QImage &picture, QImage &coverage,
                                    JobProgress *progress)
{
    ImageSink sink(picture, coverage, photos_->depth() == CV_16U);
    // The picture and its mask are the budget's too.
    const QSize shown = size(scale);
    const bool composed = compose(sink, scale, QRect(), budget.less(JobBudget::shownBytes(shown, sixteenBits())),
                                  [&sink](const cv::Mat &rows) { return sink.coverageRows(rows); }, progress);
    if (!composed) {
        picture = QImage();
        coverage = QImage();
    }
    return composed;
}

QImage FullSizePanorama::coverage(const QRect &crop)
{
    const QImage mask = composer_.coverage(1, toCv(crop));
    error_ = composer_.errorString();
    return mask;
}

} // namespace Engine
