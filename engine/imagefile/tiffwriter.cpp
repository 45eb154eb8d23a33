#include "engine/imagefile/tiffwriter.h"

#include "engine/imagefile/density.h"
#include "engine/imagefile/imagefile.h"
#include "engine/metadata/tiffexif.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <vector>

#include <tiffio.h>

namespace Engine {

namespace {

// Strips of about this many bytes before compression: large enough for Deflate to find what
// repeats, small enough that a reader need not hold much of a wide picture.
constexpr qint64 stripBytes = 256 * 1024;

struct Client
{
    FileOutput *output = nullptr;
    char message[512] = {};
};

int keepError(TIFF *, void *user, const char *module, const char *format, va_list arguments)
{
    auto *client = static_cast<Client *>(user);
    if (client->message[0] == '\0') {
        char text[400];
        std::vsnprintf(text, sizeof text, format, arguments);
        std::snprintf(client->message, sizeof client->message, "%s%s%s", module ? module : "", module ? ": " : "",
                      text);
    }
    return 1; // handled: nothing printed
}

int dropWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

FileOutput &outputOf(thandle_t handle)
{
    return *static_cast<Client *>(handle)->output;
}

tmsize_t readProc(thandle_t handle, void *data, tmsize_t size)
{
    return static_cast<tmsize_t>(outputOf(handle).read(static_cast<char *>(data), size));
}

tmsize_t writeProc(thandle_t handle, void *data, tmsize_t size)
{
    // The file keeps the system's reason; libtiff's error only ends the encoding.
    return outputOf(handle).write(static_cast<const char *>(data), size) ? size : -1;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    FileOutput &output = outputOf(handle);
    qint64 target = static_cast<qint64>(offset);
    if (whence == SEEK_CUR)
        target += output.position();
    else if (whence == SEEK_END)
        target += output.size();
    return output.seek(target) ? static_cast<toff_t>(target) : static_cast<toff_t>(-1);
}

int closeProc(thandle_t)
{
    return 0; // the file is closed by its owner
}

toff_t sizeProc(thandle_t handle)
{
    return static_cast<toff_t>(qMax<qint64>(outputOf(handle).size(), 0));
}

int mapProc(thandle_t, void **, toff_t *)
{
    return 0;
}

void unmapProc(thandle_t, void *, toff_t) {}

} // namespace

struct TiffWriter::State
{
    TIFF *tiff = nullptr;
    Client client;
    std::vector<uchar> row; // one row in red-green-blue order

    // Frees the encoder; what it still holds goes to a file that is given up by then.
    void abandon()
    {
        if (tiff)
            TIFFCleanup(tiff);
        tiff = nullptr;
    }
    ~State() { abandon(); }
};

TiffWriter::TiffWriter(const QString &fileName, const Options &options)
    : ImageFileWriter(fileName, options), state_(std::make_unique<State>())
{
}

TiffWriter::TiffWriter(int descriptor, const Options &options)
    : ImageFileWriter(descriptor, options), state_(std::make_unique<State>())
{
}

TiffWriter::~TiffWriter()
{
    // A writer given up halfway: the file goes before the encoder, which would write what it holds.
    output().discard();
}

bool TiffWriter::needsBigTiff(qint64 width, qint64 height, qint64 extraBytes, int bytesPerSample)
{
    const qint64 pixelBytes = width * height * 3 * bytesPerSample;
    // Deflate's worst case adds far less than 1/64; each strip has two offsets of 8 bytes.
    const qint64 strips = height;
    const qint64 bound = pixelBytes + pixelBytes / 64 + extraBytes + strips * 16 + 64 * 1024;
    return bound >= qint64(std::numeric_limits<quint32>::max());
}

const ImageFile::Format &TiffWriter::format() const
{
    return ImageFile::format(ImageFile::Kind::Tiff);
}

bool TiffWriter::failed()
{
    const QString words = QString::fromLatin1(state_->client.message);
    // The file is given up first: freeing the encoder would otherwise write what it holds.
    encoderFailed(words.isEmpty() ? QStringLiteral("libtiff failed") : words);
    state_->abandon();
    return false;
}

bool TiffWriter::start()
{
    State &state = *state_;
    const MetadataBlocks &metadata = options().metadata;
    bigTiff_ = options().bigTiff
               || needsBigTiff(width(), height(), metadata.iccProfile.size() + metadata.xmp.size() + metadata.exif.size(),
                               sampleBytes());
    state.client.output = &output();

    TIFFOpenOptions *openOptions = TIFFOpenOptionsAlloc();
    if (!openOptions)
        return encoderFailed(QStringLiteral("out of memory"));
    TIFFOpenOptionsSetErrorHandlerExtR(openOptions, &keepError, &state.client);
    TIFFOpenOptionsSetWarningHandlerExtR(openOptions, &dropWarning, &state.client);
    // Little-endian, as most TIFF files are, whatever the machine.
    state.tiff = TIFFClientOpenExt("panorama", bigTiff_ ? "w8l" : "wl", &state.client, &readProc, &writeProc,
                                   &seekProc, &closeProc, &sizeProc, &mapProc, &unmapProc, openOptions);
    TIFFOpenOptionsFree(openOptions);
    if (!state.tiff)
        return failed();
    // The EXIF's own directories come first, so that nothing is rewritten after the pixels. A
    // directory libtiff refuses costs the EXIF, not the picture; a file that cannot be written
    // fails with the picture's own first write.
    TiffExif exif(metadata.exif);
    if (!exif.writeDirectories(state.tiff))
        state.client.message[0] = '\0'; // the picture's own errors are the ones to tell

    const qint64 rowBytes = qint64(width()) * 3 * sampleBytes();
    const auto rowsPerStrip = static_cast<uint32_t>(std::clamp<qint64>(stripBytes / rowBytes, 1, height()));
    TIFF *tiff = state.tiff;
    bool set = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width()))
               && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height()))
               && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8 * sampleBytes())
               && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3)
               && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB)
               && TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
               && TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT)
               && TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE)
               && TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL)
               && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    const Density density = Density::of(options().dotsPerMeterX, options().dotsPerMeterY);
    if (set && density.unit != Density::Unit::None)
        set = TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, density.unit == Density::Unit::Inch ? RESUNIT_INCH : RESUNIT_CENTIMETER)
              && TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<double>(density.x))
              && TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<double>(density.y));
    if (set && !metadata.iccProfile.isEmpty())
        set = TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(metadata.iccProfile.size()),
                           metadata.iccProfile.constData());
    if (set && !metadata.xmp.isEmpty())
        set = TIFFSetField(tiff, TIFFTAG_XMLPACKET, static_cast<uint32_t>(metadata.xmp.size()), metadata.xmp.constData());
    if (set)
        exif.setImageFields(tiff);
    if (!set)
        return failed();
    state.row.resize(static_cast<size_t>(rowBytes));
    return true;
}

namespace {

// One row of blue-green-red samples as red-green-blue.
template<typename Sample>
void swapRedAndBlue(const Sample *from, Sample *to, int width)
{
    for (int x = 0; x < width; ++x, from += 3, to += 3) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
    }
}

} // namespace

int TiffWriter::sampleBytes() const
{
    return writesSixteenBits() ? 2 : 1;
}

bool TiffWriter::writeRows(const cv::Mat &rows)
{
    State &state = *state_;
    for (int y = 0; y < rows.rows; ++y) {
        // libtiff stores the samples in the file's byte order itself.
        if (rows.depth() == CV_16U)
            swapRedAndBlue(rows.ptr<quint16>(y), reinterpret_cast<quint16 *>(state.row.data()), width());
        else
            swapRedAndBlue(rows.ptr<uchar>(y), state.row.data(), width());
        if (TIFFWriteScanline(state.tiff, state.row.data(), static_cast<uint32_t>(rowsWritten() + y), 0) < 0)
            return failed();
    }
    return true;
}

bool TiffWriter::end()
{
    State &state = *state_;
    if (!TIFFFlush(state.tiff))
        return failed();
    TIFFClose(state.tiff); // frees it; the file itself is closed by its owner
    state.tiff = nullptr;
    return true;
}

} // namespace Engine
