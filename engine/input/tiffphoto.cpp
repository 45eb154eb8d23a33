#include "engine/input/tiffphoto.h"

#include "engine/input/photoorientation.h"

#include <QByteArray>
#include <QColorSpace>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <tiffio.h>

namespace Engine {

namespace TiffPhoto {

namespace {

using PhotoReader::Problem;
using PhotoReader::Result;
using PhotoReader::refused;

// The file's bytes as libtiff reads them, and the first error it reported.
struct Source
{
    const uchar *data = nullptr;
    qint64 size = 0;
    qint64 position = 0;
    bool failed = false;
    char message[400] = {};
};

Source &sourceOf(thandle_t handle)
{
    return *static_cast<Source *>(handle);
}

tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t size)
{
    Source &source = sourceOf(handle);
    const qint64 count = qBound(qint64(0), qint64(source.size - source.position), qint64(size));
    std::memcpy(buffer, source.data + source.position, size_t(count));
    source.position += count;
    return tmsize_t(count);
}

tmsize_t writeProc(thandle_t, void *, tmsize_t)
{
    return -1;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    Source &source = sourceOf(handle);
    qint64 target = qint64(offset);
    if (whence == SEEK_CUR)
        target += source.position;
    else if (whence == SEEK_END)
        target += source.size;
    if (target < 0)
        return toff_t(-1);
    source.position = target;
    return toff_t(target);
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return toff_t(sourceOf(handle).size);
}

// The bytes are in memory already: libtiff reads the strips in place.
int mapProc(thandle_t handle, void **base, toff_t *size)
{
    Source &source = sourceOf(handle);
    *base = const_cast<uchar *>(source.data);
    *size = toff_t(source.size);
    return 1;
}

void unmapProc(thandle_t, void *, toff_t) {}

int keepError(TIFF *, void *user, const char *module, const char *format, va_list arguments)
{
    Source &source = *static_cast<Source *>(user);
    if (!source.failed) {
        char text[300];
        std::vsnprintf(text, sizeof text, format, arguments);
        std::snprintf(source.message, sizeof source.message, "%s%s%s", module ? module : "", module ? ": " : "",
                      text);
    }
    source.failed = true;
    return 1; // handled: nothing printed
}

int dropWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1; // unknown tags and the like: the picture reads all the same
}

struct TiffCloser
{
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle open(Source &source)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &keepError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &dropWarning, &source);
    TIFF *tiff = TIFFClientOpenExt("photo", "r", &source, &readProc, &writeProc, &seekProc, &closeProc, &sizeProc,
                                   &mapProc, &unmapProc, options);
    TIFFOpenOptionsFree(options);
    return TiffHandle(tiff);
}

// What the first directory says of the picture's samples.
struct Layout
{
    quint32 width = 0;
    quint32 height = 0;
    quint16 bitsPerSample = 1;
    quint16 samplesPerPixel = 1;
    quint16 sampleFormat = SAMPLEFORMAT_UINT;
    quint16 photometric = 0xffff; // none given
    quint16 planar = PLANARCONFIG_CONTIG;
    quint16 orientation = ORIENTATION_TOPLEFT;
    int colours = 0;      // 1 grey, 3 RGB: the kinds kept at 16 bits; 0 for the others
    int alphaSample = -1; // the sample that holds alpha, if any
    bool premultiplied = false;
};

Layout layoutOf(TIFF *tiff)
{
    Layout layout;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &layout.orientation);
    if (layout.bitsPerSample != 16 || layout.sampleFormat != SAMPLEFORMAT_UINT)
        return layout;
    const bool grey = layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE;
    const int colours = grey ? 1 : layout.photometric == PHOTOMETRIC_RGB ? 3 : 0;
    if (colours == 0 || layout.samplesPerPixel < colours)
        return layout;
    layout.colours = colours;
    quint16 extras = 0;
    quint16 *kinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extras, &kinds) && extras > 0 && colours + extras <= layout.samplesPerPixel
        && (kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA)) {
        layout.alphaSample = colours;
        layout.premultiplied = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    return layout;
}

// Writes the samples of one run of pixels (count pixels from (x, y), step samples apart,
// starting at sample `first` of each) into the 16-bit picture.
void putSamples(QImage &image, const Layout &layout, const quint16 *samples, int x, int y, int count, int first,
                int step)
{
    auto *row = reinterpret_cast<quint16 *>(image.scanLine(y)) + 4 * x;
    const bool inverted = layout.photometric == PHOTOMETRIC_MINISWHITE;
    for (int i = 0; i < count; ++i) {
        const quint16 *pixel = samples + i * step;
        quint16 *out = row + 4 * i;
        for (int sample = first; sample < first + step && sample < layout.samplesPerPixel; ++sample) {
            const quint16 value = pixel[sample - first];
            if (sample < layout.colours) {
                if (layout.colours == 1)
                    out[0] = out[1] = out[2] = inverted ? quint16(65535 - value) : value;
                else
                    out[sample] = value;
            } else if (sample == layout.alphaSample) {
                out[3] = value;
            }
        }
    }
}

// The 16-bit picture, read strip row by strip row or tile by tile; false on a decoding error.
bool readSixteenBits(TIFF *tiff, const Layout &layout, QImage &image)
{
    const int planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samplesPerPixel : 1;
    const int step = planes > 1 ? 1 : layout.samplesPerPixel;
    if (!TIFFIsTiled(tiff)) {
        std::vector<quint16> line(size_t(TIFFScanlineSize64(tiff) / 2 + 1));
        for (int plane = 0; plane < planes; ++plane) {
            for (quint32 y = 0; y < layout.height; ++y) {
                if (TIFFReadScanline(tiff, line.data(), y, quint16(plane)) < 0)
                    return false;
                putSamples(image, layout, line.data(), 0, int(y), int(layout.width), planes > 1 ? plane : 0, step);
            }
        }
        return true;
    }
    quint32 tileWidth = 0;
    quint32 tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    if (tileWidth == 0 || tileHeight == 0)
        return false;
    std::vector<quint16> tile(size_t(TIFFTileSize64(tiff) / 2 + 1));
    for (int plane = 0; plane < planes; ++plane) {
        for (quint32 y = 0; y < layout.height; y += tileHeight) {
            for (quint32 x = 0; x < layout.width; x += tileWidth) {
                if (TIFFReadTile(tiff, tile.data(), x, y, 0, quint16(plane)) < 0)
                    return false;
                const int columns = int(qMin(tileWidth, layout.width - x));
                for (quint32 row = 0; row < tileHeight && y + row < layout.height; ++row)
                    putSamples(image, layout, tile.data() + size_t(row) * tileWidth * step, int(x), int(y + row),
                               columns, planes > 1 ? plane : 0, step);
            }
        }
    }
    return true;
}

// The picture through libtiff's RGBA interface, 8 bits a channel, in the stored orientation.
Result readEightBits(TIFF *tiff, const Layout &layout, Source &source)
{
    char reason[1024] = {};
    TIFFRGBAImage rgba{};
    if (!TIFFRGBAImageOK(tiff, reason) || !TIFFRGBAImageBegin(&rgba, tiff, 1, reason))
        return refused(Problem::Unsupported, QSize(), QString::fromLatin1(reason));
    // Turned by PhotoOrientation as every photo is, not by libtiff (which only flips).
    rgba.req_orientation = rgba.orientation;
    // Rows of 32-bit pixels, red first in memory: libtiff's raster.
    Result result;
    result.image = QImage(int(layout.width), int(layout.height),
                          rgba.alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBX8888);
    const bool read = !result.image.isNull()
                      && TIFFRGBAImageGet(&rgba, reinterpret_cast<uint32_t *>(result.image.bits()), layout.width,
                                          layout.height)
                      && !source.failed;
    TIFFRGBAImageEnd(&rgba);
    if (!read)
        return refused(Problem::Damaged);
    result.image = std::move(result.image).convertToFormat(rgba.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    result.problem = Problem::None;
    return result;
}

// The embedded profile's space; invalid without one, and (with *ignored set) for one that
// does not read.
QColorSpace profileOf(TIFF *tiff, bool *ignored)
{
    quint32 length = 0;
    void *profile = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &profile) || !profile || length == 0)
        return QColorSpace();
    const QColorSpace space = QColorSpace::fromIccProfile(QByteArray(static_cast<const char *>(profile), int(length)));
    *ignored = !space.isValid();
    return space;
}

QSize uprightSizeOf(const Layout &layout)
{
    const QSize stored(int(qMin<quint32>(layout.width, INT_MAX)), int(qMin<quint32>(layout.height, INT_MAX)));
    return PhotoOrientation::uprightSize(stored, layout.orientation);
}

} // namespace

Result read(const uchar *data, qint64 size)
{
    Source source;
    source.data = data;
    source.size = size;
    const TiffHandle tiff = open(source);
    if (!tiff)
        return refused(Problem::Damaged);
    const Layout layout = layoutOf(tiff.get());
    const QSize upright = uprightSizeOf(layout);
    const QSize stored(int(layout.width), int(layout.height));
    const Problem sizeProblem = PhotoReader::sizeProblem(upright);
    if (sizeProblem != Problem::None)
        return refused(sizeProblem, upright);

    Result result;
    if (layout.colours > 0) {
        result.image = QImage(stored, layout.alphaSample < 0 ? QImage::Format_RGBX64
                                      : layout.premultiplied ? QImage::Format_RGBA64_Premultiplied
                                                             : QImage::Format_RGBA64);
        if (result.image.isNull())
            return refused(Problem::TooLarge, upright);
        result.image.fill(Qt::black); // alpha opaque where the file has none
        if (!readSixteenBits(tiff.get(), layout, result.image) || source.failed)
            return refused(Problem::Damaged, upright);
        if (layout.premultiplied)
            result.image = std::move(result.image).convertToFormat(QImage::Format_RGBA64);
        result.problem = Problem::None;
    } else {
        result = readEightBits(tiff.get(), layout, source);
        if (!result.succeeded()) {
            result.size = upright;
            return result;
        }
    }
    result.image = PhotoOrientation::upright(result.image, layout.orientation);
    result.image.setColorSpace(profileOf(tiff.get(), &result.profileIgnored));
    result.size = upright;
    return result;
}

PhotoReader::Header header(const uchar *data, qint64 size)
{
    Source source;
    source.data = data;
    source.size = size;
    const TiffHandle tiff = open(source);
    if (!tiff)
        return PhotoReader::Header();
    const Layout layout = layoutOf(tiff.get());
    return PhotoReader::Header{uprightSizeOf(layout), layout.colours > 0};
}

} // namespace TiffPhoto

} // namespace Engine
