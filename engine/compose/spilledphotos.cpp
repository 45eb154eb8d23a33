/*
 * Appends photos to one temporary file and reads them back, whole or by rectangle. add() notes
 * each photo's size and start, and readRows() turns a photo number and a rectangle into file
 * positions; the functions returning pixels all go through it. Photos are numbered from 0 in the
 * order they were added. A failed read gives an empty matrix and leaves its reason in
 * errorString(), while masks come straight from memory.
 */
#include "engine/compose/spilledphotos.h"

#include <QDir>
#include <QTemporaryFile>

#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace Engine {

namespace {

constexpr int pixelBytes = 3;

// Reads or writes all of buffer at offset, going on after a short transfer or an interruption.
template <typename Transfer, typename Buffer>
bool transferAll(Transfer transfer, int descriptor, Buffer buffer, qint64 bytes, qint64 offset)
{
    while (bytes > 0) {
        // The callers pass pread or pwrite, which leave the descriptor's own position alone. If
        // 4096 of 9000 bytes at offset 0 are done, the next turn asks for 4904 at 4096.
        const ssize_t done = transfer(descriptor, buffer, size_t(bytes), off_t(offset));
        if (done < 0 && errno == EINTR)
            continue;
        // Zero is a failure too: for a read it means the file ended early, and going on would loop
        // forever.
        if (done <= 0)
            return false;
        buffer += done;
        bytes -= done;
        offset += done;
    }
    return true;
}

} // namespace

SpilledPhotos::SpilledPhotos() = default;

// Defined here because the header only declares QTemporaryFile, and unique_ptr needs the complete
// type to delete it.
SpilledPhotos::~SpilledPhotos() = default;

bool SpilledPhotos::add(const cv::Mat &photo)
{
    if (photo.type() != CV_8UC3 || photo.empty()) {
        error_ = QStringLiteral("not a photo to keep");
        return false;
    }
    // The file is made on the first add(). If opening fails it is dropped again, so a later add()
    // starts afresh.
    if (!file_) {
        file_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/vistamosaicer-photos-XXXXXX"));
        if (!file_->open()) {
            error_ = QStringLiteral("cannot create a temporary file in %1: %2").arg(QDir::tempPath(), file_->errorString());
            file_.reset();
            return false;
        }
    }
    const qint64 rowBytes = qint64(photo.cols) * pixelBytes;
    // Row by row, since a matrix may have gaps between its rows while the file has none.
    for (int y = 0; y < photo.rows; ++y) {
        if (!transferAll(::pwrite, file_->handle(), photo.ptr<const char>(y), rowBytes, end_ + y * rowBytes)) {
            error_ = QStringLiteral("cannot write the temporary file %1: %2")
                         .arg(file_->fileName(), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    // The photo is entered only after its last row is written. A failed add() leaves end_ where it
    // was, and the next photo overwrites the partial rows.
    sizes_.push_back(photo.size());
    offsets_.push_back(end_);
    end_ += rowBytes * photo.rows;
    return true;
}

bool SpilledPhotos::readRows(int photo, const cv::Rect &rect, cv::Mat &into)
{
    const cv::Size size = sizes_.at(size_t(photo));
    // The intersection equals rect only when rect lies wholly inside the photo.
    if ((rect & cv::Rect(cv::Point(), size)) != rect || rect.empty()) {
        error_ = QStringLiteral("a rectangle outside the photo");
        return false;
    }
    into.create(rect.size(), CV_8UC3);
    const qint64 rowBytes = qint64(size.width) * pixelBytes;
    // In a photo 100 pixels wide, a row takes 300 bytes, so a rectangle at (10, 2) starts 2 * 300
    // + 30 = 630 bytes after the photo's start.
    const qint64 first = offsets_[size_t(photo)] + rect.y * rowBytes + qint64(rect.x) * pixelBytes;
    // Full-width rows lie end to end in the file, so one read serves them all. The target must be
    // continuous too, because create() keeps a matrix that already fits, even a view with gaps.
    const bool whole = rect.width == size.width && into.isContinuous();
    const int reads = whole ? 1 : rect.height;
    const qint64 bytes = whole ? rowBytes * rect.height : qint64(rect.width) * pixelBytes;
    for (int y = 0; y < reads; ++y) {
        if (!transferAll(::pread, file_->handle(), into.ptr<char>(y), bytes, first + y * rowBytes)) {
            error_ = QStringLiteral("cannot read the temporary file %1").arg(file_->fileName());
            return false;
        }
    }
    return true;
}

cv::Mat SpilledPhotos::photo(int photo)
{
    cv::Mat result;
    if (!readRows(photo, cv::Rect(cv::Point(), size(photo)), result))
        return cv::Mat();
    return result;
}

cv::Size SpilledPhotos::size(int photo) const
{
    return sizes_.at(size_t(photo));
}

bool SpilledPhotos::hasMask(int photo) const
{
    // A negative number turns huge as size_t and fails the same test as one past the end.
    return size_t(photo) < masks_.size() && !masks_[size_t(photo)].empty();
}

cv::Mat SpilledPhotos::pixels(int photo, const cv::Rect &rect)
{
    cv::Mat result;
    if (!readRows(photo, rect, result))
        return cv::Mat();
    return result;
}

cv::Mat SpilledPhotos::mask(int photo, const cv::Rect &rect)
{
    // A view that shares the kept mask's pixels, so writing to it would change the mask.
    return hasMask(photo) ? masks_[size_t(photo)](rect) : cv::Mat();
}

cv::Mat SpilledPhotos::scaledPixels(int photo, double factor)
{
    const cv::Mat whole = this->photo(photo);
    if (whole.empty())
        return whole;
    cv::Mat scaled;
    // The size is the rounded product: 1001 columns at 0.1 become 100.
    cv::resize(whole, scaled, cv::Size(), factor, factor, cv::INTER_LINEAR_EXACT);
    return scaled;
}

} // namespace Engine
