#include "engine/metadata/tiffexif.h"

#include "engine/metadata/exiv2support.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace Engine {

namespace {

bool isRational(TIFFDataType type)
{
    return type == TIFF_RATIONAL || type == TIFF_SRATIONAL;
}

// The i-th number of datum in full precision: a rational's own numerator and denominator, not
// Exiv2's single-precision quotient (a GPS second has more digits than a float keeps). NaN for
// a zero denominator.
double number(const Exiv2::Exifdatum &datum, long i)
{
    const Exiv2::Value &value = datum.value();
    if (value.typeId() == Exiv2::unsignedRational) {
        const Exiv2::URational r = static_cast<const Exiv2::URationalValue &>(value).value_.at(size_t(i));
        return r.second == 0 ? std::nan("") : double(r.first) / double(r.second);
    }
    if (value.typeId() == Exiv2::signedRational) {
        const Exiv2::Rational r = static_cast<const Exiv2::RationalValue &>(value).value_.at(size_t(i));
        return r.second == 0 ? std::nan("") : double(r.first) / double(r.second);
    }
    return double(value.toLong(i));
}

// The values of datum as libtiff keeps the tag's values: n elements of `size` bytes, floating
// point for rationals, whole numbers otherwise. Empty when a value is not a number.
std::vector<unsigned char> storage(const Exiv2::Exifdatum &datum, TIFFDataType type, int size, long n)
{
    std::vector<unsigned char> bytes(size_t(size) * size_t(n));
    for (long i = 0; i < n; ++i) {
        unsigned char *at = bytes.data() + size_t(size) * size_t(i);
        const bool floating = isRational(type) || type == TIFF_FLOAT || type == TIFF_DOUBLE;
        const double value = floating ? number(datum, i) : 0;
        if (floating && !std::isfinite(value))
            return {};
        const long whole = floating ? 0 : datum.toLong(i);
        switch (size) {
        case 1: {
            const uint8_t v = uint8_t(whole);
            std::memcpy(at, &v, 1);
            break;
        }
        case 2: {
            const uint16_t v = uint16_t(whole);
            std::memcpy(at, &v, 2);
            break;
        }
        case 4:
            if (floating) {
                const float v = float(value);
                std::memcpy(at, &v, 4);
            } else {
                const uint32_t v = uint32_t(whole);
                std::memcpy(at, &v, 4);
            }
            break;
        case 8:
            if (floating) {
                std::memcpy(at, &value, 8);
            } else {
                const uint64_t v = uint64_t(whole);
                std::memcpy(at, &v, 8);
            }
            break;
        default:
            return {};
        }
    }
    return bytes;
}

// Sets datum as the field of its tag in tiff's current directory, in the way libtiff's table
// for the tag asks its values to be passed. False when libtiff does not know the tag, the
// datum has too few values for it, or a value does not fit.
bool setField(TIFF *tiff, const Exiv2::Exifdatum &datum)
{
    const uint32_t tag = datum.tag();
    const TIFFField *field = TIFFFindField(tiff, tag, TIFF_ANY);
    const long count = datum.count();
    if (!field || count <= 0)
        return false;
    const TIFFDataType type = TIFFFieldDataType(field);
    if (type == TIFF_ASCII) {
        std::string text = datum.toString();
        text = text.substr(0, text.find('\0'));
        return !text.empty() && TIFFSetField(tiff, tag, text.c_str()) == 1;
    }
    const bool passCount = TIFFFieldPassCount(field) != 0;
    const int writeCount = TIFFFieldWriteCount(field);
    const int size = TIFFFieldSetGetSize(field);
    const long n = passCount ? std::min<long>(count, 65535) : writeCount > 0 ? writeCount : 1;
    if (n > count || datum.value().typeId() == Exiv2::asciiString)
        return false;
    const std::vector<unsigned char> values = storage(datum, type, size, n);
    if (values.empty())
        return false;
    const void *array = values.data();
    if (passCount) {
        if (TIFFFieldSetGetCountSize(field) == 4)
            return TIFFSetField(tiff, tag, uint32_t(n), array) == 1;
        return TIFFSetField(tiff, tag, int(n), array) == 1;
    }
    if (n > 1)
        return TIFFSetField(tiff, tag, array) == 1;
    // One value, passed as C passes it through "...".
    const bool floating = isRational(type) || type == TIFF_FLOAT || type == TIFF_DOUBLE;
    if (floating)
        return TIFFSetField(tiff, tag, size == 4 ? double(*static_cast<const float *>(array))
                                                 : *static_cast<const double *>(array)) == 1;
    switch (size) {
    case 1:
        return TIFFSetField(tiff, tag, int(values[0])) == 1;
    case 2:
        return TIFFSetField(tiff, tag, int(*static_cast<const uint16_t *>(array))) == 1;
    case 4:
        return TIFFSetField(tiff, tag, *static_cast<const uint32_t *>(array)) == 1;
    case 8:
        return TIFFSetField(tiff, tag, *static_cast<const uint64_t *>(array)) == 1;
    default:
        return false;
    }
}

// Writes the custom directory of group's tags (created by create), returning its offset; 0
// when none of them was set or libtiff failed.
quint64 writeDirectory(TIFF *tiff, const Exiv2::ExifData &data, const char *group, int (*create)(TIFF *), bool *failed)
{
    bool any = false;
    for (const Exiv2::Exifdatum &datum : data) {
        if (datum.groupName() != group)
            continue;
        if (!any) {
            if (create(tiff) != 0) {
                *failed = true;
                return 0;
            }
            any = true;
        }
        setField(tiff, datum);
    }
    if (!any)
        return 0;
    uint64_t offset = 0;
    const bool written = TIFFWriteCustomDirectory(tiff, &offset) != 0;
    // Neither the next directory nor the written one frees its values.
    TIFFFreeDirectory(tiff);
    if (!written) {
        *failed = true;
        return 0;
    }
    return offset;
}

} // namespace

TiffExif::TiffExif(const QByteArray &exif)
    : exif(exif)
{
}

bool TiffExif::writeDirectories(TIFF *tiff)
{
    exifDirectory = gpsDirectory = 0;
    const Exiv2::ExifData data = Exiv2Support::decode(exif);
    if (!tiff || data.empty())
        return true;
    bool failed = false;
    try {
        exifDirectory = writeDirectory(tiff, data, "Photo", &TIFFCreateEXIFDirectory, &failed);
        if (!failed)
            gpsDirectory = writeDirectory(tiff, data, "GPSInfo", &TIFFCreateGPSDirectory, &failed);
    } catch (...) {
        failed = true;
    }
    if (failed)
        exifDirectory = gpsDirectory = 0;
    // Back to a directory for the picture, with the ordinary tags.
    TIFFFreeDirectory(tiff);
    return TIFFCreateDirectory(tiff) == 0 && !failed;
}

void TiffExif::setImageFields(TIFF *tiff) const
{
    if (!tiff)
        return;
    static const uint32_t descriptive[] = {TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE,   TIFFTAG_MODEL,
                                           TIFFTAG_SOFTWARE,         TIFFTAG_DATETIME, TIFFTAG_ARTIST,
                                           TIFFTAG_HOSTCOMPUTER,     TIFFTAG_COPYRIGHT};
    const Exiv2::ExifData data = Exiv2Support::decode(exif);
    try {
        for (const Exiv2::Exifdatum &datum : data) {
            if (datum.groupName() == "Image"
                && std::find(std::begin(descriptive), std::end(descriptive), datum.tag()) != std::end(descriptive))
                setField(tiff, datum);
        }
    } catch (...) {
    }
    if (exifDirectory)
        TIFFSetField(tiff, TIFFTAG_EXIFIFD, uint64_t(exifDirectory));
    if (gpsDirectory)
        TIFFSetField(tiff, TIFFTAG_GPSIFD, uint64_t(gpsDirectory));
}

} // namespace Engine
