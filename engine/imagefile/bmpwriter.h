#pragma once

#include "engine/imagefile/imagefilewriter.h"

#include <QtGlobal>

#include <vector>

namespace Engine {

// A BMP file as Qt's BMP writer writes an opaque picture: a Windows header of 40 bytes, 24 bits a
// pixel, rows padded to 4 bytes and stored from the bottom up. Each band is written at its place
// in the file, whose size is known from the start and asked of the disk before the first row.
// BMP has no room for metadata; the blocks are not written.
class BmpWriter : public ImageFileWriter
{
public:
    explicit BmpWriter(const QString &fileName, const Options &options = Options());
    BmpWriter(int descriptor, const Options &options);

    // The bytes of one stored row of a picture width pixels wide.
    static qint64 rowBytes(qint64 width) { return (width * 24 + 31) / 32 * 4; }
    static constexpr qint64 headerBytes = 14 + 40;

protected:
    const ImageFile::Format &format() const override;
    bool start() override;
    bool writeRows(const cv::Mat &rows) override;
    bool end() override;

private:
    std::vector<char> band_; // the rows of a band as stored: bottom up, padded
};

} // namespace Engine
