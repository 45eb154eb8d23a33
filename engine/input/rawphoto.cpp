#include "engine/input/rawphoto.h"

#include <memory>

#include <libraw.h>

namespace Engine {

namespace RawPhoto {

namespace {

using PhotoReader::Problem;
using PhotoReader::Result;
using PhotoReader::refused;

// The file's bytes, counting the reads that found the data ended: a decoder that asks again
// and again past the end is decoding a file cut short, even where it fills the rest with black
// without saying so (some compressed formats do).
class WatchedBuffer : public LibRaw_buffer_datastream
{
public:
    WatchedBuffer(const uchar *data, qint64 size)
        : LibRaw_buffer_datastream(const_cast<uchar *>(data), size_t(size))
    {
    }

    int read(void *buffer, size_t size, size_t count) override
    {
        const int got = LibRaw_buffer_datastream::read(buffer, size, count);
        if (got < 0 || size_t(got) < count)
            ++shortReads;
        return got;
    }

    int get_char() override
    {
        const int c = LibRaw_buffer_datastream::get_char();
        if (c < 0)
            ++shortReads;
        return c;
    }

    int shortReads = 0;
};

// More reads past the end than a whole file's decoder makes (a bit reader may look a few bytes
// ahead of the data it needs).
constexpr int shortReadsOfAWholeFile = 64;

// LibRaw's reports of damaged data go to the error count, not to the terminal.
void quietly(void *, const char *, const int) {}

// The development's settings (see the namespace's comment).
void setDevelopment(libraw_output_params_t &params)
{
    params.output_bps = 16;
    params.use_camera_wb = 1;
    params.use_camera_matrix = 1;
    params.output_color = 1; // sRGB
    params.gamm[0] = 1 / 2.4;
    params.gamm[1] = 12.92;
    params.no_auto_bright = 1;
    params.highlight = 0;
    params.user_flip = -1; // the file's own
}

// The developed picture in LibRaw's interleaved 16-bit samples, turned upright by LibRaw, as
// a 16-bit picture (grey for a monochrome camera). LibRaw writes its rows into the picture's own
// rows, which are then widened in place to four samples a pixel, from the right end.
QImage pictureOf(LibRaw &raw)
{
    int width = 0;
    int height = 0;
    int colours = 0;
    int bits = 0;
    raw.get_mem_image_format(&width, &height, &colours, &bits);
    if (width <= 0 || height <= 0 || bits != 16 || (colours != 3 && colours != 1))
        return QImage();
    QImage picture(width, height, QImage::Format_RGBX64);
    if (picture.isNull()
        || raw.copy_mem_image(picture.bits(), int(picture.bytesPerLine()), 0) != LIBRAW_SUCCESS)
        return QImage();
    raw.recycle(); // the raw and developed data go before the rows are widened
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<quint16 *>(picture.scanLine(y));
        for (int x = width - 1; x >= 0; --x) {
            const quint16 *in = row + colours * x;
            const quint16 red = in[0];
            const quint16 green = in[colours == 3 ? 1 : 0];
            const quint16 blue = in[colours == 3 ? 2 : 0];
            row[4 * x] = red;
            row[4 * x + 1] = green;
            row[4 * x + 2] = blue;
            row[4 * x + 3] = 65535;
        }
    }
    return picture;
}

// The upright size the header gives, as the development will make it.
QSize uprightSizeOf(const libraw_data_t &data)
{
    const QSize stored(data.sizes.width, data.sizes.height);
    return (data.sizes.flip & 4) ? stored.transposed() : stored;
}

} // namespace

PhotoReader::Header header(const uchar *data, qint64 size)
{
    const auto raw = std::make_unique<LibRaw>();
    raw->set_dataerror_handler(&quietly, nullptr);
    WatchedBuffer buffer(data, size);
    if (raw->open_datastream(&buffer) != LIBRAW_SUCCESS)
        return PhotoReader::Header();
    return PhotoReader::Header{uprightSizeOf(raw->imgdata), true};
}

QColorSpace outputSpace()
{
    return QColorSpace(QColorSpace::SRgb);
}

Result read(const uchar *data, qint64 size)
{
    const auto raw = std::make_unique<LibRaw>();
    raw->set_dataerror_handler(&quietly, nullptr);
    WatchedBuffer buffer(data, size);
    const int opened = raw->open_datastream(&buffer);
    if (opened == LIBRAW_FILE_UNSUPPORTED)
        return refused(Problem::UnknownFormat);
    if (opened != LIBRAW_SUCCESS)
        return refused(Problem::Damaged, QSize(), QString::fromUtf8(libraw_strerror(opened)));
    const QSize upright = uprightSizeOf(raw->imgdata);
    const Problem sizeProblem = PhotoReader::sizeProblem(upright);
    if (sizeProblem != Problem::None)
        return refused(sizeProblem, upright);

    buffer.shortReads = 0; // identifying the file may look past its end
    const int unpacked = raw->unpack();
    if (unpacked != LIBRAW_SUCCESS || raw->error_count() > 0 || buffer.shortReads > shortReadsOfAWholeFile)
        return refused(Problem::Damaged, upright);
    setDevelopment(raw->imgdata.params);
    if (raw->dcraw_process() != LIBRAW_SUCCESS)
        return refused(Problem::Damaged, upright);

    Result result;
    result.image = pictureOf(*raw);
    if (result.image.isNull())
        return refused(Problem::Damaged, upright);
    // A sensor turned 45 degrees (some Fujifilm cameras) or of pixels that are not square is
    // developed to another size than it stores.
    result.size = result.image.size();
    if (PhotoReader::sizeProblem(result.size) != Problem::None)
        return refused(PhotoReader::sizeProblem(result.size), result.size);
    result.image.setColorSpace(outputSpace());
    result.problem = Problem::None;
    return result;
}

} // namespace RawPhoto

} // namespace Engine
