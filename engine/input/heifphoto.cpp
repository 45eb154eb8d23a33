#include "engine/input/heifphoto.h"

#include "engine/input/heiftransforms.h"

#include <QByteArray>
#include <QColorSpace>
#include <QPointF>

#include <memory>

#include <libheif/heif.h>

namespace Engine {

namespace HeifPhoto {

namespace {

using PhotoReader::Problem;
using PhotoReader::Result;
using PhotoReader::refused;

struct ContextFree
{
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleRelease
{
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease
{
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct OptionsFree
{
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};
struct NclxFree
{
    void operator()(heif_color_profile_nclx *nclx) const { heif_nclx_color_profile_free(nclx); }
};

// A codec or a feature the library lacks is a kind of HEIF the program does not read; anything
// else that goes wrong is damage.
Result refusedFor(const heif_error &error, const QSize &size = QSize())
{
    const bool unsupported = error.code == heif_error_Unsupported_feature || error.code == heif_error_Unsupported_filetype
                             || error.code == heif_error_Plugin_loading_error;
    return refused(unsupported ? Problem::Unsupported : Problem::Damaged, size,
                   QString::fromUtf8(error.message ? error.message : ""));
}

// The transfer curves Qt describes; others (the HDR curves PQ and HLG among them) are not.
bool transferOf(heif_transfer_characteristics transfer, QColorSpace::TransferFunction &function, float &gamma)
{
    gamma = 0;
    switch (transfer) {
    case heif_transfer_characteristic_IEC_61966_2_1:
    case heif_transfer_characteristic_unspecified:
    case heif_transfer_characteristic_ITU_R_BT_709_5: // as phones mark sRGB, and close to it
    case heif_transfer_characteristic_ITU_R_BT_601_6:
        function = QColorSpace::TransferFunction::SRgb;
        return true;
    case heif_transfer_characteristic_linear:
        function = QColorSpace::TransferFunction::Linear;
        return true;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
        function = QColorSpace::TransferFunction::Gamma;
        gamma = 2.2f;
        return true;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
        function = QColorSpace::TransferFunction::Gamma;
        gamma = 2.8f;
        return true;
    default:
        return false;
    }
}

// The space an nclx description names; invalid for sRGB itself (as a photo without a profile)
// and for what Qt cannot describe.
QColorSpace spaceOf(const heif_color_profile_nclx &nclx)
{
    QColorSpace::TransferFunction function = QColorSpace::TransferFunction::SRgb;
    float gamma = 0;
    if (!transferOf(nclx.transfer_characteristics, function, gamma))
        return QColorSpace();
    const bool srgbPrimaries = nclx.color_primaries == heif_color_primaries_ITU_R_BT_709_5
                               || nclx.color_primaries == heif_color_primaries_unspecified;
    if (srgbPrimaries && function == QColorSpace::TransferFunction::SRgb)
        return QColorSpace();
    if (srgbPrimaries)
        return QColorSpace(QColorSpace::Primaries::SRgb, function, gamma);
    const QColorSpace space(QPointF(nclx.color_primary_white_x, nclx.color_primary_white_y),
                            QPointF(nclx.color_primary_red_x, nclx.color_primary_red_y),
                            QPointF(nclx.color_primary_green_x, nclx.color_primary_green_y),
                            QPointF(nclx.color_primary_blue_x, nclx.color_primary_blue_y), function, gamma);
    return space;
}

// The space of the ICC profile, or of the nclx description; a profile that does not read is
// ignored (*ignored set).
QColorSpace colourSpaceOf(const heif_image_handle *handle, bool *ignored)
{
    const size_t length = heif_image_handle_get_raw_color_profile_size(handle);
    if (length > 0 && length < size_t(64) << 20) {
        QByteArray profile(int(length), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code == heif_error_Ok) {
            const QColorSpace space = QColorSpace::fromIccProfile(profile);
            *ignored = !space.isValid();
            return space;
        }
    }
    heif_color_profile_nclx *nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx)
        return QColorSpace();
    const std::unique_ptr<heif_color_profile_nclx, NclxFree> owned(nclx);
    return spaceOf(*nclx);
}

// The decoded interleaved samples as a picture: 8 bits into Format_RGB32 or Format_ARGB32,
// more into Format_RGBX64 or Format_RGBA64 scaled from their range to 16 bits.
QImage pictureOf(const heif_image *decoded, bool alpha, bool deep)
{
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (!plane || width <= 0 || height <= 0)
        return QImage();
    const int channels = alpha ? 4 : 3;
    if (!deep) {
        // Wrapped, then copied into the program's own 32-bit layout.
        const QImage wrapped(plane, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        return wrapped.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    const int bits = heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved);
    const quint32 top = (1u << qBound(9, bits, 16)) - 1;
    QImage picture(width, height, alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    if (picture.isNull())
        return picture;
    for (int y = 0; y < height; ++y) {
        const auto *in = reinterpret_cast<const quint16 *>(plane + qint64(y) * stride);
        auto *out = reinterpret_cast<quint16 *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c) {
                const quint32 value = c < channels ? qMin<quint32>(in[channels * x + c], top) : top;
                out[4 * x + c] = quint16((value * 65535u + top / 2) / top);
            }
        }
    }
    return picture;
}

using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;

// The file's boxes read and its primary image found; the error otherwise.
heif_error openPrimary(const uchar *data, qint64 size, Context &context, Handle &handle)
{
    context.reset(heif_context_alloc());
    if (!context)
        return heif_error{heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory"};
    const heif_error opened = heif_context_read_from_memory_without_copy(context.get(), data, size_t(size), nullptr);
    if (opened.code != heif_error_Ok)
        return opened;
    heif_image_handle *primary = nullptr;
    const heif_error found = heif_context_get_primary_image_handle(context.get(), &primary);
    handle.reset(primary);
    if (found.code == heif_error_Ok && !primary)
        return heif_error{heif_error_Invalid_input, heif_suberror_Unspecified, "no primary image"};
    return found;
}

// 10 and 12-bit pictures are read at 16 bits.
bool isDeep(const heif_image_handle *handle)
{
    return heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
}

} // namespace

PhotoReader::Header header(const uchar *data, qint64 size)
{
    Context context;
    Handle handle;
    if (openPrimary(data, size, context, handle).code != heif_error_Ok)
        return PhotoReader::Header();
    heif_image_handle *primary = handle.get();
    return PhotoReader::Header{QSize(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary)),
                               isDeep(primary)};
}

Result read(const uchar *data, qint64 size)
{
    Context context;
    Handle handle;
    const heif_error opened = openPrimary(data, size, context, handle);
    if (opened.code != heif_error_Ok)
        return refusedFor(opened);
    heif_image_handle *primary = handle.get();

    // The size after the rotation and the crop.
    const QSize upright(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
    const Problem sizeProblem = PhotoReader::sizeProblem(upright);
    if (sizeProblem != Problem::None)
        return refused(sizeProblem, upright);

    const bool alpha = heif_image_handle_has_alpha_channel(primary) != 0;
    const bool deep = isDeep(primary);
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    options->strict_decoding = 1;
    options->convert_hdr_to_8bit = 0;
    options->ignore_transformations = 1; // applied below, as the format defines them
    heif_image *decoded = nullptr;
    const heif_error error = heif_decode_image(primary, &decoded, heif_colorspace_RGB, chroma, options.get());
    const std::unique_ptr<heif_image, ImageRelease> image(decoded);
    if (error.code != heif_error_Ok || !decoded)
        return refusedFor(error, upright);

    Result result;
    result.size = upright;
    result.image = HeifTransforms::apply(pictureOf(decoded, alpha, deep), HeifTransforms::primaryTransforms(data, size));
    if (result.image.isNull() || result.image.size() != upright)
        return refused(Problem::Damaged, upright);
    result.image.setColorSpace(colourSpaceOf(primary, &result.profileIgnored));
    result.problem = Problem::None;
    return result;
}

} // namespace HeifPhoto

} // namespace Engine
