#include "engine/input/photomasks.h"

#include "engine/compose/bandcomposer.h"
#include "engine/compose/compositioninput.h"
#include "engine/compose/memoryphotos.h"
#include "engine/imagefile/rowsink.h"

#include <QImage>

#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

namespace Engine {

namespace PhotoMasks {

namespace {

// The composed rows, gathered into one picture.
class PictureRows : public RowSink
{
public:
    explicit PictureRows(cv::Mat &picture, int type) : picture_(picture), type_(type) {}

    bool begin(int width, int height) override
    {
        picture_.create(height, width, type_);
        filled_ = 0;
        return true;
    }
    bool write(const cv::Mat &rows) override
    {
        if (rows.type() != type_ || rows.cols != picture_.cols || filled_ + rows.rows > picture_.rows)
            return false;
        rows.copyTo(picture_.rowRange(filled_, filled_ + rows.rows));
        filled_ += rows.rows;
        return true;
    }
    bool finish() override { return filled_ == picture_.rows; }
    QString errorString() const override
    {
        return filled_ == picture_.rows ? QString() : QStringLiteral("the composed rows do not fill the panorama");
    }

private:
    cv::Mat &picture_;
    int type_;
    int filled_ = 0;
};

// The photo's part of it, or an empty matrix when every pixel is, or none: an alpha channel
// that leaves nothing of the photo is no mask (files whose alpha was cleared by mistake exist),
// and the photo is taken as it is stored.
cv::Mat maskOf(const QImage &photo)
{
    if (!photo.hasAlphaChannel())
        return cv::Mat();
    const QImage alpha = photo.convertToFormat(QImage::Format_Alpha8);
    if (alpha.isNull())
        return cv::Mat();
    const cv::Mat values(alpha.height(), alpha.width(), CV_8U, const_cast<uchar *>(alpha.constBits()),
                         size_t(alpha.bytesPerLine()));
    cv::Mat mask;
    cv::threshold(values, mask, leastOpaque - 1, 255, cv::THRESH_BINARY);
    const int inside = cv::countNonZero(mask);
    if (inside == mask.rows * mask.cols || inside == 0)
        return cv::Mat();
    return mask;
}

} // namespace

std::vector<cv::Mat> fromAlpha(const QVector<QImage> &photos)
{
    std::vector<cv::Mat> masks;
    for (const QImage &photo : photos)
        masks.push_back(maskOf(photo));
    return any(masks) ? masks : std::vector<cv::Mat>();
}

bool any(const std::vector<cv::Mat> &masks)
{
    for (const cv::Mat &mask : masks) {
        if (!mask.empty())
            return true;
    }
    return false;
}

namespace {

// One photo's transparent pixels filled (fillTransparent()), of 8 or 16 bits a channel.
template<typename Pixel>
void fillPhoto(cv::Mat &photo, const cv::Mat &mask)
{
    std::vector<int> withPhoto; // the rows that hold part of the photo, top to bottom
    for (int y = 0; y < photo.rows; ++y) {
        const uchar *inside = mask.ptr<uchar>(y);
        Pixel *pixel = photo.ptr<Pixel>(y);
        if (cv::countNonZero(mask.row(y)) == 0)
            continue;
        withPhoto.push_back(y);
        for (int x = 0; x < photo.cols;) {
            if (inside[x]) {
                ++x;
                continue;
            }
            // A run of transparent pixels: each from the nearer end of the photo beside it.
            const int start = x;
            while (x < photo.cols && !inside[x])
                ++x;
            const int left = start - 1;
            const int right = x < photo.cols ? x : -1;
            for (int k = start; k < x; ++k)
                pixel[k] = pixel[(right < 0 || (left >= 0 && k - left <= right - k)) ? left : right];
        }
    }
    if (withPhoto.empty())
        return;
    // Rows with nothing of the photo take the nearest row that has some.
    size_t after = 0; // the first row with the photo at or below y
    for (int y = 0; y < photo.rows; ++y) {
        while (after < withPhoto.size() && withPhoto[after] < y)
            ++after;
        if (after < withPhoto.size() && withPhoto[after] == y)
            continue;
        const int below = after < withPhoto.size() ? withPhoto[after] : -1;
        const int above = after > 0 ? withPhoto[after - 1] : -1;
        const int nearest = below < 0 ? above : above < 0 ? below : (y - above <= below - y ? above : below);
        photo.row(nearest).copyTo(photo.row(y));
    }
}

} // namespace

void fillTransparent(std::vector<cv::Mat> &photos, const std::vector<cv::Mat> &masks)
{
    for (size_t i = 0; i < masks.size() && i < photos.size(); ++i) {
        const cv::Mat &mask = masks[i];
        cv::Mat &photo = photos[i];
        if (mask.empty() || mask.size() != photo.size())
            continue;
        if (photo.type() == CV_8UC3)
            fillPhoto<cv::Vec3b>(photo, mask);
        else if (photo.type() == CV_16UC3)
            fillPhoto<cv::Vec3w>(photo, mask);
    }
}

std::vector<cv::Mat> scaled(const std::vector<cv::Mat> &masks, double scale)
{
    std::vector<cv::Mat> result(masks.size());
    for (size_t i = 0; i < masks.size(); ++i) {
        if (!masks[i].empty())
            cv::resize(masks[i], result[i], cv::Size(), scale, scale, cv::INTER_NEAREST);
    }
    return result;
}

bool compose(const cv::Stitcher &composer, const Surface &surface, const std::vector<cv::Mat> &photos,
             const std::vector<cv::Mat> &masks, cv::Mat &panorama, cv::Mat &coverage, QString &error)
{
    std::vector<cv::Size> sizes;
    for (const cv::Mat &photo : photos)
        sizes.push_back(photo.size());
    MemoryPhotos provider(photos, masks);
    BandComposer bands(CompositionInput::fromStitcher(composer, surface, sizes), provider);
    if (!bands.prepare()) {
        error = bands.errorString();
        return false;
    }
    coverage.release();
    PictureRows sink(panorama, photos.empty() ? CV_8UC3 : photos.front().type());
    BandComposer::Options options; // one band: the whole panorama at once
    int covered = 0;
    options.coverageRows = [&](const cv::Mat &rows) {
        if (coverage.empty())
            coverage.create(panorama.rows, panorama.cols, CV_8U);
        rows.copyTo(coverage.rowRange(covered, covered + rows.rows));
        covered += rows.rows;
        return true;
    };
    if (!bands.compose(sink, options)) {
        error = bands.errorString();
        return false;
    }
    return true;
}

} // namespace PhotoMasks

} // namespace Engine
