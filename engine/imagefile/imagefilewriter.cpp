#include "engine/imagefile/imagefilewriter.h"

#include "engine/imagefile/imagefile.h"
#include "engine/input/imageconvert.h"

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace Engine {

ImageFileWriter::ImageFileWriter(const QString &fileName, const Options &options)
    : fileName_(fileName), options_(options)
{
}

ImageFileWriter::ImageFileWriter(int descriptor, const Options &options) : descriptor_(descriptor), options_(options)
{
}

ImageFileWriter::~ImageFileWriter()
{
    // Still set only when begin() never came as far as handing it over, for example after a
    // refused size.
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool ImageFileWriter::fail(WriteFailure::Cause cause, const QString &detail)
{
    WriteFailure failure;
    failure.cause = cause;
    failure.detail = detail;
    // Recorded before the discard; a failure the output already holds stays the one reported.
    output_.fail(failure);
    output_.discard();
    return false;
}

bool ImageFileWriter::encoderFailed(const QString &words)
{
    return fail(WriteFailure::Cause::EncoderError, words);
}

bool ImageFileWriter::begin(int width, int height)
{
    if (begun_)
        return fail(WriteFailure::Cause::EncoderError, QStringLiteral("the picture was begun twice"));
    begun_ = true;
    if (width <= 0 || height <= 0)
        return fail(WriteFailure::Cause::NoPicture);
    const QString tooLarge = ImageFile::sizeProblem(format(), width, height);
    if (!tooLarge.isEmpty())
        return fail(WriteFailure::Cause::TooLarge, tooLarge);
    width_ = width;
    height_ = height;
    // The member becomes -1 as the descriptor is handed over, so the destructor does not close it
    // a second time.
    const bool opened = fileName_.isEmpty() ? output_.adopt(std::exchange(descriptor_, -1)) : output_.open(fileName_);
    if (!opened) {
        if (!output_.failure().failed())
            output_.fail(WriteFailure::fromSystemError(EBADF));
        return false;
    }
    return start() && !failure().failed();
}

bool ImageFileWriter::write(const cv::Mat &rows)
{
    if (!begun_ || finished_ || failure().failed() || !output_.isOpen())
        return false;
    if (rows.empty())
        return true;
    const int type = options_.sixteenBits ? CV_16UC3 : CV_8UC3;
    if (rows.type() != type || rows.cols != width_ || rows.rows > height_ - rowsWritten_)
        return encoderFailed(QStringLiteral("rows of %1 x %2 pixels (type %3) do not continue a picture of %4 x %5 "
                                             "after %6 rows")
                                 .arg(rows.cols)
                                 .arg(rows.rows)
                                 .arg(rows.type())
                                 .arg(width_)
                                 .arg(height_)
                                 .arg(rowsWritten_));
    cv::Mat stored;
    if (options_.sixteenBits && !writesSixteenBits())
        reduceToEightBits(rows, stored);
    else
        stored = rows;
    if (!writeRows(stored) || failure().failed())
        return false;
    rowsWritten_ += rows.rows;
    return true;
}

bool ImageFileWriter::writesSixteenBits() const
{
    return options_.sixteenBits && format().sixteenBits;
}

bool ImageFileWriter::finish()
{
    if (!begun_ || finished_ || failure().failed() || !output_.isOpen())
        return false;
    // Set before the row count is checked, so finish() gets one attempt whatever its result.
    finished_ = true;
    if (rowsWritten_ != height_)
        return encoderFailed(
            QStringLiteral("the picture ended after %1 of its %2 rows").arg(rowsWritten_).arg(height_));
    if (!end() || failure().failed()) {
        output_.discard();
        return false;
    }
    return output_.commit();
}

QString ImageFileWriter::errorString() const
{
    return failure().reason();
}

} // namespace Engine
