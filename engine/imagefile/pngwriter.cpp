#include "engine/imagefile/pngwriter.h"

#include "engine/imagefile/imagefile.h"

#include <vector>

#include <png.h>

namespace Engine {

namespace {

const char xmpKeyword[] = "XML:com.adobe.xmp";
const char iccProfileName[] = "ICC profile";

struct Errors
{
    char message[256] = {};
    FileOutput *output = nullptr;
};

// libpng forbids an error handler to return, so this one jumps. The jump runs no destructors: code
// between a setjmp and a libpng call must not hold an object that needs one. A message longer than
// 255 characters is cut, and the copy still ends in a null.
void exitWithError(png_structp png, png_const_charp message)
{
    auto *errors = static_cast<Errors *>(png_get_error_ptr(png));
    qstrncpy(errors->message, message, sizeof errors->message);
    png_longjmp(png, 1);
}

// Warnings are not printed (libpng's default prints them on standard error).
void dropWarning(png_structp, png_const_charp) {}

// The error pointer doubles as the way to the output, which is why png_set_write_fn gets a null
// I/O pointer.
void writeData(png_structp png, png_bytep data, png_size_t size)
{
    auto *errors = static_cast<Errors *>(png_get_error_ptr(png));
    // The file keeps the system's reason; libpng's error only ends the encoding.
    if (!errors->output->write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)))
        png_error(png, "Write Error");
}

// Must exist although it is empty: given a null pointer, libpng would install its own flush, which
// takes the I/O pointer for a FILE.
void flushData(png_structp) {}

} // namespace

struct PngWriter::State
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    Errors errors;

    // May be called again, since both pointers are null afterwards; errors stays readable.
    void destroy()
    {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
        png = nullptr;
        info = nullptr;
    }
    ~State() { destroy(); }
};

PngWriter::PngWriter(const QString &fileName, const Options &options)
    : ImageFileWriter(fileName, options), state_(std::make_unique<State>())
{
}

PngWriter::PngWriter(int descriptor, const Options &options)
    : ImageFileWriter(descriptor, options), state_(std::make_unique<State>())
{
}

PngWriter::~PngWriter() = default;

// Integer division: 0 gives 900 / 91 = 9, 50 gives 450 / 91 = 4, and from 90 up the result is 0,
// no compression. More than 100 counts as 100.
int PngWriter::compressionLevel(int quality)
{
    // Qt maps 0..100 onto 9..0.
    return quality >= 0 ? (100 - qMin(quality, 100)) * 9 / 91 : -1;
}

const ImageFile::Format &PngWriter::format() const
{
    return ImageFile::format(ImageFile::Kind::Png);
}

bool PngWriter::failed()
{
    const QString words = QString::fromLatin1(state_->errors.message);
    state_->destroy();
    return encoderFailed(words);
}

bool PngWriter::start()
{
    State &state = *state_;
    state.errors.output = &output();
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state.errors, &exitWithError, &dropWarning);
    if (state.png)
        state.info = png_create_info_struct(state.png);
    if (!state.png || !state.info) {
        state.destroy();
        return encoderFailed(QStringLiteral("out of memory"));
    }
    if (setjmp(png_jmpbuf(state.png)))
        return failed();

    // As Qt's writer: a problem libpng can work around (an odd ICC profile) is not an error.
    png_set_benign_errors(state.png, 1);
    const int level = compressionLevel(options().quality);
    if (level >= 0)
        png_set_compression_level(state.png, level);
    png_set_write_fn(state.png, nullptr, &writeData, &flushData);
    png_set_IHDR(state.png, state.info, static_cast<png_uint_32>(width()), static_cast<png_uint_32>(height()),
                 writesSixteenBits() ? 16 : 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);

    const MetadataBlocks &metadata = options().metadata;
    if (!metadata.iccProfile.isEmpty())
        png_set_iCCP(state.png, state.info, iccProfileName, PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(metadata.iccProfile.constData()),
                     static_cast<png_uint_32>(metadata.iccProfile.size()));
    if (options().dotsPerMeterX > 0 || options().dotsPerMeterY > 0)
        png_set_pHYs(state.png, state.info, static_cast<png_uint_32>(qMax(options().dotsPerMeterX, 0)),
                     static_cast<png_uint_32>(qMax(options().dotsPerMeterY, 0)), PNG_RESOLUTION_METER);
    if (!metadata.exif.isEmpty())
        png_set_eXIf_1(state.png, state.info, static_cast<png_uint_32>(metadata.exif.size()),
                       reinterpret_cast<png_bytep>(const_cast<char *>(metadata.exif.constData())));
    if (!metadata.xmp.isEmpty()) {
        png_text text {};
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = const_cast<char *>(xmpKeyword);
        text.text = const_cast<char *>(metadata.xmp.constData());
        text.itxt_length = static_cast<size_t>(metadata.xmp.size());
        text.lang = const_cast<char *>("");
        text.lang_key = const_cast<char *>("");
        png_set_text(state.png, state.info, &text, 1);
    }
    png_write_info(state.png, state.info);
    // The rows come blue-green-red, 16-bit samples in the machine's order.
    png_set_bgr(state.png);
    if (writesSixteenBits() && Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
        png_set_swap(state.png);
    return true;
}

bool PngWriter::writeRows(const cv::Mat &rows)
{
    State &state = *state_;
    if (setjmp(png_jmpbuf(state.png)))
        return failed();
    // Taking the pointer row by row allows for a matrix with padding between its rows; libpng
    // reads width() * 3 bytes from it.
    for (int y = 0; y < rows.rows; ++y)
        png_write_row(state.png, rows.ptr<png_byte>(y));
    return true;
}

bool PngWriter::end()
{
    State &state = *state_;
    if (setjmp(png_jmpbuf(state.png)))
        return failed();
    // Every chunk went before the pixels. Given the info again, libpng 1.6.39 would write the
    // eXIf chunk a second time, which the format forbids.
    png_write_end(state.png, nullptr);
    state.destroy();
    return true;
}

} // namespace Engine
