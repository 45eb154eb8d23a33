#include "engine/imagefile/jpegwriter.h"

#include "engine/imagefile/density.h"
#include "engine/imagefile/imagefile.h"

#include <csetjmp>
#include <cstdio> // before jpeglib.h, which needs FILE
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace Engine {

namespace {

// The most bytes one marker segment carries after its length.
constexpr int maxSegmentBytes = 65533;
const char exifHeader[] = "Exif\0"; // with the string's own end: "Exif\0\0"
const char xmpHeader[] = "http://ns.adobe.com/xap/1.0/"; // with the string's own end
constexpr int exifHeaderBytes = sizeof exifHeader;
constexpr int xmpHeaderBytes = sizeof xmpHeader;

// libjpeg's errors end here: the message is kept and the call that failed is left.
struct ErrorManager : jpeg_error_mgr
{
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that its error_exit never returns. The cast holds because start() points
// info.err at the ErrorManager of the State.
void exitWithError(j_common_ptr info)
{
    auto *errors = static_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings are not printed (libjpeg's default prints them on standard error).
void dropMessage(j_common_ptr) {}

struct Destination : jpeg_destination_mgr
{
    FileOutput *output = nullptr;
    JOCTET buffer[64 * 1024];
};

void initDestination(j_compress_ptr info)
{
    auto *destination = static_cast<Destination *>(info->dest);
    destination->next_output_byte = destination->buffer;
    destination->free_in_buffer = sizeof destination->buffer;
}

// Called when the buffer is full. The whole buffer is written without a look at free_in_buffer,
// which libjpeg does not keep up to date at this point.
boolean emptyOutputBuffer(j_compress_ptr info)
{
    auto *destination = static_cast<Destination *>(info->dest);
    // The file keeps the system's reason; libjpeg's error only ends the encoding.
    if (!destination->output->write(reinterpret_cast<const char *>(destination->buffer), sizeof destination->buffer))
        ERREXIT(info, JERR_FILE_WRITE);
    destination->next_output_byte = destination->buffer;
    destination->free_in_buffer = sizeof destination->buffer;
    return TRUE;
}

// Writes what is left in the buffer, called from jpeg_finish_compress(). With 60,000 of the 65,536
// bytes still free, that is 5,536 bytes.
void termDestination(j_compress_ptr info)
{
    auto *destination = static_cast<Destination *>(info->dest);
    const qint64 size = qint64(sizeof destination->buffer) - qint64(destination->free_in_buffer);
    if (!destination->output->write(reinterpret_cast<const char *>(destination->buffer), size))
        ERREXIT(info, JERR_FILE_WRITE);
}

// Writes header and block as one marker segment. A block too large for that is left out and the
// picture is written without it: after the 29 bytes of the XMP header, 65,504 bytes still fit.
void writeSegment(j_compress_ptr info, int marker, const char *header, int headerBytes, const QByteArray &block)
{
    if (block.isEmpty() || headerBytes + block.size() > maxSegmentBytes)
        return;
    jpeg_write_m_header(info, marker, static_cast<unsigned>(headerBytes + block.size()));
    for (int i = 0; i < headerBytes; ++i)
        jpeg_write_m_byte(info, static_cast<uchar>(header[i]));
    for (const char byte : block)
        jpeg_write_m_byte(info, static_cast<uchar>(byte));
}

} // namespace

// Lives on the heap, so libjpeg's pointers to the error manager and the destination stay valid
// from start() to end(). Destroying it frees the encoder without flushing the buffer.
struct JpegWriter::State
{
    jpeg_compress_struct info {};
    ErrorManager errors {};
    Destination destination;
    std::vector<JSAMPROW> rows; // the band being written
    bool created = false;

    void destroy()
    {
        if (created)
            jpeg_destroy_compress(&info);
        created = false;
    }
    ~State() { destroy(); }
};

JpegWriter::JpegWriter(const QString &fileName, const Options &options)
    : ImageFileWriter(fileName, options), state_(std::make_unique<State>())
{
}

JpegWriter::JpegWriter(int descriptor, const Options &options)
    : ImageFileWriter(descriptor, options), state_(std::make_unique<State>())
{
}

JpegWriter::~JpegWriter() = default;

const ImageFile::Format &JpegWriter::format() const
{
    return ImageFile::format(ImageFile::Kind::Jpeg);
}

// The landing place after a jump. A failed write also arrives here, but the output then keeps the
// system's error, not libjpeg's words.
bool JpegWriter::failed()
{
    const QString words = QString::fromLatin1(state_->errors.message);
    state_->destroy();
    return encoderFailed(words);
}

bool JpegWriter::start()
{
    State &state = *state_;
    state.info.err = jpeg_std_error(&state.errors);
    state.errors.error_exit = &exitWithError;
    state.errors.output_message = &dropMessage;
    state.destination.output = &output();
    state.destination.init_destination = &initDestination;
    state.destination.empty_output_buffer = &emptyOutputBuffer;
    state.destination.term_destination = &termDestination;
    if (setjmp(state.errors.jump))
        return failed();

    jpeg_create_compress(&state.info);
    state.created = true;
    state.info.dest = &state.destination;
    state.info.image_width = static_cast<JDIMENSION>(width());
    state.info.image_height = static_cast<JDIMENSION>(height());
    // libjpeg-turbo reads blue-green-red itself and encodes exactly as from red-green-blue.
    state.info.input_components = 3;
    state.info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&state.info);

    const Density density = Density::of(options().dotsPerMeterX, options().dotsPerMeterY);
    if (density.unit != Density::Unit::None) {
        state.info.density_unit = density.unit == Density::Unit::Inch ? 1 : 2;
        state.info.X_density = static_cast<UINT16>(density.x);
        state.info.Y_density = static_cast<UINT16>(density.y);
    }
    const int quality = options().quality >= 0 ? qMin(options().quality, 100) : 75;
    jpeg_set_quality(&state.info, quality, TRUE);
    jpeg_start_compress(&state.info, TRUE);

    const MetadataBlocks &metadata = options().metadata;
    writeSegment(&state.info, JPEG_APP0 + 1, exifHeader, exifHeaderBytes, metadata.exif);
    writeSegment(&state.info, JPEG_APP0 + 1, xmpHeader, xmpHeaderBytes, metadata.xmp);
    // A profile more segments would carry makes a file readers call damaged (the count wraps).
    if (!metadata.iccProfile.isEmpty() && metadata.iccProfile.size() <= format().maxProfileBytes)
        jpeg_write_icc_profile(&state.info, reinterpret_cast<const JOCTET *>(metadata.iccProfile.constData()),
                               static_cast<unsigned>(metadata.iccProfile.size()));
    return true;
}

bool JpegWriter::writeRows(const cv::Mat &rows)
{
    State &state = *state_;
    // libjpeg only reads the rows it is given.
    state.rows.resize(static_cast<size_t>(rows.rows));
    // Each row is addressed by itself, so the band's rows need not lie next to each other in
    // memory.
    for (int y = 0; y < rows.rows; ++y)
        state.rows[static_cast<size_t>(y)] = const_cast<JSAMPROW>(rows.ptr<JSAMPLE>(y));
    if (setjmp(state.errors.jump))
        return failed();
    const auto count = static_cast<JDIMENSION>(rows.rows);
    if (jpeg_write_scanlines(&state.info, state.rows.data(), count) != count)
        return encoderFailed(QStringLiteral("the encoder took fewer rows than it was given"));
    return true;
}

bool JpegWriter::end()
{
    State &state = *state_;
    if (setjmp(state.errors.jump))
        return failed();
    // Ends with termDestination(), so the last bytes reach the output before finish() commits it.
    jpeg_finish_compress(&state.info);
    state.destroy();
    return true;
}

} // namespace Engine
