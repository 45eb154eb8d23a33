#pragma once

#include "engine/imagefile/imagefilewriter.h"

#include <memory>

namespace Engine {

// A JPEG file written scanline by scanline with libjpeg, as Qt's JPEG writer writes it: the
// same quality (-1 is 75), baseline, 4:2:0, Huffman tables of the standard, the density in
// whole dots per inch or per centimetre, whichever is nearer. The metadata follows the JFIF
// header: EXIF in APP1 ("Exif\0\0"), XMP in APP1 (Adobe's namespace header), the ICC profile in
// APP2 segments. An EXIF or XMP block larger than one segment holds (64 KB) is left out: a
// camera's EXIF fits, and XMP that large would need the extended scheme.
//
// libjpeg's errors end in this writer, never on standard error; a file that cannot be written
// is reported with the system's reason, not libjpeg's.
class JpegWriter : public ImageFileWriter
{
public:
    explicit JpegWriter(const QString &fileName, const Options &options = Options());
    JpegWriter(int descriptor, const Options &options);
    ~JpegWriter() override;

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
