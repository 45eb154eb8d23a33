#include "engine/metadata/panoramametadata.h"

#include "engine/process/appidentity.h"
#include "engine/metadata/colourplan.h"
#include "engine/metadata/exiv2support.h"
#include "engine/metadata/photometadata.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace Engine {

namespace {

constexpr double pi = 3.14159265358979323846;

// The panorama's EXIF: the first photo's kept tags, with the panorama's own size, upright (its
// pixels are), without a thumbnail, made by this program. Its colour space tag, where the photo
// has one, says what the panorama's pixels are in: the first joined photo need not be the
// first photo, whose space the panorama takes.
QByteArray panoramaExif(const QByteArray &photoExif, const QColorSpace &space, const QSize &picture)
{
    Exiv2::ByteOrder byteOrder = Exiv2::invalidByteOrder;
    Exiv2::ExifData data = Exiv2Support::decode(photoExif, &byteOrder);
    if (data.empty())
        return QByteArray();
    try {
        Exiv2::ExifThumb(data).erase();
        const QString software = AppIdentity::applicationName() + QLatin1Char(' ') + AppIdentity::version();
        data["Exif.Image.Software"] = std::string(software.toUtf8().constData());
        data["Exif.Image.Orientation"] = uint16_t(1);
        data["Exif.Photo.PixelXDimension"] = uint32_t(picture.width());
        data["Exif.Photo.PixelYDimension"] = uint32_t(picture.height());
        // A TIFF photo's own size, where it gave one.
        if (data.findKey(Exiv2::ExifKey("Exif.Image.ImageWidth")) != data.end())
            data["Exif.Image.ImageWidth"] = uint32_t(picture.width());
        if (data.findKey(Exiv2::ExifKey("Exif.Image.ImageLength")) != data.end())
            data["Exif.Image.ImageLength"] = uint32_t(picture.height());
        constexpr uint16_t srgb = 1;
        constexpr uint16_t uncalibrated = 0xFFFF;
        if (data.findKey(Exiv2::ExifKey("Exif.Photo.ColorSpace")) != data.end())
            data["Exif.Photo.ColorSpace"] = ColourPlan::sameSpace(space, QColorSpace()) ? srgb : uncalibrated;
    } catch (...) {
        return QByteArray();
    }
    const QByteArray blob = Exiv2Support::encode(data, byteOrder);
    return blob.size() <= PhotoMetadata::maxExifBytes ? blob : QByteArray();
}

QByteArray photoSphereXmp(const PanoramaMetadata::PhotoSphere &sphere)
{
    Exiv2Support::prepare();
    try {
        Exiv2::XmpData data;
        data["Xmp.GPano.ProjectionType"] = std::string("equirectangular");
        data["Xmp.GPano.UsePanoramaViewer"] = std::string("True");
        data["Xmp.GPano.FullPanoWidthPixels"] = std::to_string(sphere.fullWidth);
        data["Xmp.GPano.FullPanoHeightPixels"] = std::to_string(sphere.fullHeight);
        data["Xmp.GPano.CroppedAreaImageWidthPixels"] = std::to_string(sphere.width);
        data["Xmp.GPano.CroppedAreaImageHeightPixels"] = std::to_string(sphere.height);
        data["Xmp.GPano.CroppedAreaLeftPixels"] = std::to_string(sphere.left);
        data["Xmp.GPano.CroppedAreaTopPixels"] = std::to_string(sphere.top);
        std::string packet;
        // Without the toolkit's padding of a few kilobytes, which is for editing the file in place.
        const uint16_t format = Exiv2::XmpParser::useCompactFormat | Exiv2::XmpParser::readOnlyPacket;
        if (Exiv2::XmpParser::encode(packet, data, format) != 0)
            return QByteArray();
        return QByteArray(packet.data(), int(packet.size()));
    } catch (...) {
        return QByteArray();
    }
}

} // namespace

PanoramaMetadata PanoramaMetadata::cropped(const QRect &rect) const
{
    PanoramaMetadata metadata = *this;
    if (sphere.isValid())
        metadata.sphere.corner += QPointF(rect.topLeft());
    return metadata;
}

PanoramaMetadata PanoramaMetadata::scaled(double factor) const
{
    PanoramaMetadata metadata = *this;
    if (!(factor > 0) || !std::isfinite(factor)) {
        metadata.sphere = Sphere();
        return metadata;
    }
    metadata.sphere.scale *= factor;
    metadata.sphere.corner *= factor;
    return metadata;
}

PanoramaMetadata::PhotoSphere PanoramaMetadata::photoSphere(const QSize &picture) const
{
    PhotoSphere numbers;
    const double halfWidth = pi * sphere.scale; // also the whole sphere's height
    constexpr double largest = std::numeric_limits<int>::max() / 4;
    if (!sphere.isValid() || !(halfWidth < largest) || !picture.isValid() || picture.isEmpty()
        || !(std::abs(sphere.corner.x()) < largest) || !(std::abs(sphere.corner.y()) < largest))
        return numbers;
    // Twice as wide as high in whole pixels, and never smaller than the picture.
    const int half = std::max({int(std::lround(halfWidth)), (picture.width() + 1) / 2, picture.height()});
    numbers.fullWidth = 2 * half;
    numbers.fullHeight = half;
    numbers.width = picture.width();
    numbers.height = picture.height();
    numbers.left = std::clamp(int(std::lround(halfWidth + sphere.corner.x())), 0, numbers.fullWidth - numbers.width);
    numbers.top = std::clamp(int(std::lround(sphere.corner.y())), 0, numbers.fullHeight - numbers.height);
    return numbers;
}

MetadataBlocks PanoramaMetadata::blocks(const QSize &picture) const
{
    MetadataBlocks blocks;
    if (colourSpace.isValid())
        blocks.iccProfile = colourSpace.iccProfile();
    if (!picture.isValid() || picture.isEmpty())
        return blocks;
    blocks.exif = panoramaExif(exif, colourSpace, picture);
    const PhotoSphere numbers = photoSphere(picture);
    if (numbers.fullWidth > 0)
        blocks.xmp = photoSphereXmp(numbers);
    return blocks;
}

} // namespace Engine
