#include "engine/imagefile/bmpwriter.h"

#include "engine/imagefile/imagefile.h"

#include <QtEndian>

#include <cstring>

namespace Engine {

namespace {

// Qt's writer records 72 dots per inch where the picture has no resolution.
constexpr int defaultDotsPerMeter = 2834;

void put16(char *at, quint16 value)
{
    qToLittleEndian(value, at);
}

void put32(char *at, quint32 value)
{
    qToLittleEndian(value, at);
}

} // namespace

BmpWriter::BmpWriter(const QString &fileName, const Options &options) : ImageFileWriter(fileName, options) {}

BmpWriter::BmpWriter(int descriptor, const Options &options) : ImageFileWriter(descriptor, options) {}

const ImageFile::Format &BmpWriter::format() const
{
    return ImageFile::format(ImageFile::Kind::Bmp);
}

bool BmpWriter::start()
{
    const qint64 pixelBytes = rowBytes(width()) * height();
    char header[headerBytes] = {};
    // The file header.
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, static_cast<quint32>(headerBytes + pixelBytes));
    put32(header + 10, static_cast<quint32>(headerBytes));
    // The information header.
    char *info = header + 14;
    put32(info, 40);
    put32(info + 4, static_cast<quint32>(width()));
    put32(info + 8, static_cast<quint32>(height())); // positive: bottom up
    put16(info + 12, 1);                             // planes
    put16(info + 14, 24);                            // bits a pixel
    put32(info + 16, 0);                             // no compression
    put32(info + 20, static_cast<quint32>(pixelBytes));
    put32(info + 24, static_cast<quint32>(options().dotsPerMeterX > 0 ? options().dotsPerMeterX : defaultDotsPerMeter));
    put32(info + 28, static_cast<quint32>(options().dotsPerMeterY > 0 ? options().dotsPerMeterY : defaultDotsPerMeter));
    // No colour table: colours used and important stay 0.
    return output().reserve(headerBytes + pixelBytes) && output().write(header, headerBytes);
}

bool BmpWriter::writeRows(const cv::Mat &rows)
{
    const qint64 stored = rowBytes(width());
    const size_t bytes = static_cast<size_t>(stored * rows.rows);
    if (band_.size() < bytes)
        band_.resize(bytes);
    // The band's rows lie in the file one after another, the last one first.
    for (int y = 0; y < rows.rows; ++y) {
        char *to = band_.data() + stored * (rows.rows - 1 - y);
        std::memcpy(to, rows.ptr(y), static_cast<size_t>(width()) * 3);
        std::memset(to + qint64(width()) * 3, 0, static_cast<size_t>(stored - qint64(width()) * 3));
    }
    const qint64 lastRow = rowsWritten() + rows.rows - 1;
    const qint64 offset = headerBytes + (height() - 1 - lastRow) * stored;
    return output().writeAt(offset, band_.data(), static_cast<qint64>(bytes));
}

bool BmpWriter::end()
{
    return true;
}

} // namespace Engine
