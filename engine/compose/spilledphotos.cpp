#include "engine/compose/spilledphotos.h"

#include "engine/imagefile/temporaryfiles.h"
#include "engine/input/imageconvert.h"
#include "engine/input/filename.h"


#include <opencv2/imgproc.hpp>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Engine {

namespace {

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

// The temporary folder as the system names it: TMPDIR, else /tmp. (Qt's own temporary path
// turns a TMPDIR that does not exist into no folder at all.)
QByteArray encodedFolder()
{
    const QByteArray set = qgetenv("TMPDIR");
    return set.isEmpty() ? QByteArrayLiteral("/tmp") : set;
}

// A new file in the temporary folder that nobody else sees: unnamed where the file system has
// such files, else removed again as soon as it is open. The descriptor, or -1 with errno set.
int createSpillFile()
{
    const QByteArray folder = encodedFolder();
    const int unnamed = TemporaryFiles::createUnnamed(folder, 0600, true);
    if (unnamed >= 0 || !TemporaryFiles::noUnnamedFiles(errno))
        return unnamed;
    QByteArray name = folder + "/vistamosaicer-photos-XXXXXX";
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor >= 0)
        ::unlink(name.constData());
    return descriptor;
}

// The cause of a spill file that could not be made or given its room.
WriteFailure spillFailure(int error)
{
    WriteFailure failure = WriteFailure::fromSystemError(error);
    if (error == ENOENT || error == ENOTDIR) {
        struct stat info {};
        const bool exists = ::stat(encodedFolder().constData(), &info) == 0;
        failure.cause = exists ? WriteFailure::Cause::NotAFolder : WriteFailure::Cause::MissingFolder;
        failure.detail = SpilledPhotos::folder();
    }
    return failure;
}

} // namespace

SpilledPhotos::SpilledPhotos() = default;

SpilledPhotos::~SpilledPhotos()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

QString SpilledPhotos::folder()
{
    return FileName::display(FileName::decode(encodedFolder()));
}

WriteFailure SpilledPhotos::folderProblem(qint64 bytes)
{
    const int descriptor = createSpillFile();
    if (descriptor < 0)
        return spillFailure(errno);
    // fallocate() and not posix_fallocate(), which writes the whole file where the file system
    // cannot reserve room.
    const int reserved = bytes > 0 ? ::fallocate(descriptor, 0, 0, off_t(bytes)) : 0;
    const int error = errno;
    ::close(descriptor);
    if (reserved != 0 && (error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO || error == EROFS))
        return spillFailure(error);
    return WriteFailure();
}

bool SpilledPhotos::add(const cv::Mat &photo)
{
    if (photo.empty()) {
        sizes_.push_back(cv::Size());
        offsets_.push_back(end_);
        return true;
    }
    // Every photo of one depth, which the first sets.
    const int type = descriptor_ < 0 ? photo.type() : type_;
    if ((type != CV_8UC3 && type != CV_16UC3) || photo.type() != type || photo.empty()) {
        error_ = QStringLiteral("not a photo to keep");
        return false;
    }
    type_ = type;
    if (descriptor_ < 0) {
        descriptor_ = createSpillFile();
        if (descriptor_ < 0) {
            error_ = QStringLiteral("cannot create a temporary file in %1: %2").arg(folder(), spillFailure(errno).reason());
            return false;
        }
    }
    const qint64 rowBytes = qint64(photo.cols) * qint64(photo.elemSize());
    for (int y = 0; y < photo.rows; ++y) {
        if (!transferAll(::pwrite, descriptor_, photo.ptr<const char>(y), rowBytes, end_ + y * rowBytes)) {
            error_ = QStringLiteral("cannot write a temporary file in %1: %2")
                         .arg(folder(), WriteFailure::fromSystemError(errno).reason());
            return false;
        }
    }
    sizes_.push_back(photo.size());
    offsets_.push_back(end_);
    end_ += rowBytes * photo.rows;
    return true;
}

bool SpilledPhotos::readRows(int photo, const cv::Rect &rect, cv::Mat &into)
{
    const cv::Size size = sizes_.at(size_t(photo));
    if ((rect & cv::Rect(cv::Point(), size)) != rect || rect.empty()) {
        error_ = QStringLiteral("a rectangle outside the photo");
        return false;
    }
    into.create(rect.size(), type_);
    const qint64 pixelBytes = qint64(into.elemSize());
    const qint64 rowBytes = qint64(size.width) * pixelBytes;
    const qint64 first = offsets_[size_t(photo)] + rect.y * rowBytes + qint64(rect.x) * pixelBytes;
    const bool whole = rect.width == size.width && into.isContinuous();
    const int reads = whole ? 1 : rect.height;
    const qint64 bytes = whole ? rowBytes * rect.height : qint64(rect.width) * pixelBytes;
    for (int y = 0; y < reads; ++y) {
        if (!transferAll(::pread, descriptor_, into.ptr<char>(y), bytes, first + y * rowBytes)) {
            error_ = QStringLiteral("cannot read back a temporary file in %1").arg(folder());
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

int SpilledPhotos::depth() const
{
    return CV_MAT_DEPTH(type_);
}

cv::Mat SpilledPhotos::scaledPixels(int photo, double factor)
{
    cv::Mat whole = this->photo(photo);
    if (whole.empty())
        return whole;
    reduceToEightBits(whole, whole);
    cv::Mat scaled;
    cv::resize(whole, scaled, cv::Size(), factor, factor, cv::INTER_LINEAR_EXACT);
    return scaled;
}

} // namespace Engine
