#pragma once

#include "engine/imagefile/imagefilewriter.h"

#include <memory>

namespace Engine {

// A PNG file written row by row with libpng, as Qt's PNG writer writes an opaque picture: 8-bit
// red-green-blue (16-bit where the picture has more than 8 bits: Options::sixteenBits), not
// interlaced, the compression level Qt derives from the quality, the
// resolution in pHYs. The metadata goes before the pixels: the ICC profile in iCCP, EXIF in
// eXIf, XMP in an uncompressed iTXt chunk with the keyword "XML:com.adobe.xmp".
//
// libpng's errors and warnings end in this writer, never on standard error.
class PngWriter : public ImageFileWriter
{
public:
    explicit PngWriter(const QString &fileName, const Options &options = Options());
    PngWriter(int descriptor, const Options &options);
    ~PngWriter() override;

    // The zlib level Qt's PNG writer uses for a quality as QImage::save takes it; -1 for
    // libpng's default.
    static int compressionLevel(int quality);

protected:
    const ImageFile::Format &format() const override;
    bool start() override;
    bool writeRows(const cv::Mat &rows) override;
    bool end() override;

private:
    struct State;
    bool failed();

    std::unique_ptr<State> state_;
};

} // namespace Engine
