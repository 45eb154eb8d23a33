#pragma once

#include "engine/imagefile/imagefilewriter.h"

#include <QtGlobal>

#include <memory>

namespace Engine {

// A TIFF file written strip by strip with libtiff: red-green-blue of 8 bits, or 16 where the
// picture has them (Options::sixteenBits), top row first, each
// strip compressed with Deflate ("ZIP") after horizontal differencing. Deflate is lossless,
// makes photographs smaller than LZW does, and every program photographers use reads it. A file
// that may grow past 4 GB is a BigTIFF, decided before the first byte from the picture's size.
// The resolution is recorded as the JPEG writer records it (whole dots per inch or per
// centimetre); the ICC profile and XMP go into their tags. The EXIF is taken apart into the
// file's own EXIF and GPS directories and the main directory's descriptive tags (TiffExif),
// written before the picture.
//
// libtiff's errors and warnings end in this writer, never on standard error.
class TiffWriter : public ImageFileWriter
{
public:
    explicit TiffWriter(const QString &fileName, const Options &options = Options());
    TiffWriter(int descriptor, const Options &options);
    ~TiffWriter() override;

    // Whether a picture of width x height pixels of bytesPerSample a sample with extraBytes of
    // metadata may make a file of 4 GB or more, the most a classic TIFF addresses (compressed
    // strips may, rarely, be larger than the pixels).
    static bool needsBigTiff(qint64 width, qint64 height, qint64 extraBytes, int bytesPerSample = 1);
    // Whether the file is a BigTIFF; known once begin() succeeded.
    bool isBigTiff() const { return bigTiff_; }

protected:
    const ImageFile::Format &format() const override;
    bool start() override;
    bool writeRows(const cv::Mat &rows) override;
    bool end() override;

private:
    struct State;
    bool failed();
    int sampleBytes() const;

    std::unique_ptr<State> state_;
    bool bigTiff_ = false;
};

} // namespace Engine
