#pragma once

#include "engine/imagefile/fileoutput.h"
#include "engine/imagefile/writefailure.h"
#include "engine/metadata/metadatablocks.h"
#include "engine/imagefile/rowsink.h"

#include <QString>

namespace Engine {

namespace ImageFile {
struct Format;
}

// A picture file written band by band, all or nothing (FileOutput): the part every format's
// writer shares. begin() checks the size against the format's limits and opens the file,
// write() checks each band, finish() completes the file and puts it in place. A writer
// destroyed before finish() succeeded leaves nothing behind and an existing file whole.
class ImageFileWriter : public RowSink
{
public:
    struct Options
    {
        int quality = -1;      // as QImage::save takes it: -1 the format's default (JPEG 75);
                               // JPEG's quality, PNG's compression (as Qt maps it); BMP and TIFF,
                               // being lossless and uncompressed or of one compression, ignore it
        int dotsPerMeterX = 0; // the resolution the file records; 0 for none
        int dotsPerMeterY = 0;
        MetadataBlocks metadata;
        bool bigTiff = false;  // TIFF: BigTIFF even where a classic TIFF holds the file
        // The rows come CV_16UC3, 16 bits a channel (else CV_8UC3): TIFF and PNG files hold
        // them so, the others take them brought to 8 bits with correct rounding.
        bool sixteenBits = false;
    };

    ImageFileWriter(const QString &fileName, const Options &options);
    // Writes into an open descriptor, taken over (FileOutput::adopt).
    ImageFileWriter(int descriptor, const Options &options);
    ~ImageFileWriter() override;
    ImageFileWriter(const ImageFileWriter &) = delete;
    ImageFileWriter &operator=(const ImageFileWriter &) = delete;

    bool begin(int width, int height) final;
    bool write(const cv::Mat &rows) final;
    bool finish() final;
    QString errorString() const final;

    const WriteFailure &failure() const { return output_.failure(); }
    int width() const { return width_; }
    int height() const { return height_; }
    int rowsWritten() const { return rowsWritten_; }

protected:
    virtual const ImageFile::Format &format() const = 0;
    // After the file is open: the header and what comes before the pixels.
    virtual bool start() = 0;
    // The next rows in blue-green-red order, width() wide, no more than are missing: CV_16UC3
    // where the options say sixteenBits and the format holds them (writesSixteenBits()), CV_8UC3
    // otherwise.
    virtual bool writeRows(const cv::Mat &rows) = 0;
    // After the last row, before the file is put in place.
    virtual bool end() = 0;

    FileOutput &output() { return output_; }
    const Options &options() const { return options_; }
    // Whether the file holds the rows at 16 bits a channel.
    bool writesSixteenBits() const;
    // Records the encoder's failure in its own words, unless the file has failed first (a full
    // disk makes the encoders fail too, and the disk is the cause); always false.
    bool encoderFailed(const QString &words);

private:
    bool fail(WriteFailure::Cause cause, const QString &detail = QString());

    FileOutput output_;
    QString fileName_; // empty when writing into an adopted descriptor
    int descriptor_ = -1; // taken over, until begin() hands it to the output
    Options options_;
    int width_ = 0;
    int height_ = 0;
    int rowsWritten_ = 0;
    bool begun_ = false;
    bool finished_ = false;
};

} // namespace Engine
