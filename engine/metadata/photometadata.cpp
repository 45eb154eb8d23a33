#include "engine/metadata/photometadata.h"

#include "engine/input/decodermessages.h"
#include "engine/input/regularfile.h"
#include "engine/metadata/exiv2support.h"

#include <QFile>

#include <exiv2/webpimage.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <limits>

namespace Engine {

namespace {

// The tags of the photo's main directory that describe the picture and its making rather than
// the file's pixels: its description, the camera, the software and date, its author and rights,
// ratings and Windows' own titles. Its width and length stay for the panorama's to replace.
bool keptInMainDirectory(uint16_t tag)
{
    switch (tag) {
    case 0x0100: // ImageWidth
    case 0x0101: // ImageLength
    case 0x010d: // DocumentName
    case 0x010e: // ImageDescription
    case 0x010f: // Make
    case 0x0110: // Model
    case 0x0131: // Software
    case 0x0132: // DateTime
    case 0x013b: // Artist
    case 0x013c: // HostComputer
    case 0x4746: // Rating
    case 0x4749: // RatingPercent
    case 0x8298: // Copyright
    case 0x9c9b: // XPTitle
    case 0x9c9c: // XPComment
    case 0x9c9d: // XPAuthor
    case 0x9c9e: // XPKeywords
    case 0x9c9f: // XPSubject
        return true;
    default:
        return false;
    }
}

// The EXIF directory's tags that belong to this photo alone: the maker note, the pixels' size
// (the panorama's is written), how they were compressed, places in the picture, its identity,
// and Windows' padding. Tags Exiv2 cannot name are left out too: nobody can tell whether they
// point into the original file.
bool leftOutOfExifDirectory(const Exiv2::Exifdatum &datum)
{
    switch (datum.tag()) {
    case 0x927c: // MakerNote
    case 0x9102: // CompressedBitsPerPixel
    case 0x9214: // SubjectArea
    case 0xa002: // PixelXDimension
    case 0xa003: // PixelYDimension
    case 0xa005: // InteroperabilityTag, a pointer the encoder writes where it is needed
    case 0xa214: // SubjectLocation
    case 0xa420: // ImageUniqueID
    case 0xea1c: // Padding
    case 0xea1d: // OffsetSchema
        return true;
    default:
        return datum.tagName().rfind("0x", 0) == 0;
    }
}

bool isKept(const Exiv2::Exifdatum &datum)
{
    // An entry whose value lay outside the data is read as an empty one.
    if (datum.count() == 0 || datum.size() == 0)
        return false;
    const std::string group = datum.groupName();
    if (group == "Image")
        return keptInMainDirectory(datum.tag());
    if (group == "Photo")
        return !leftOutOfExifDirectory(datum);
    return group == "GPSInfo" || group == "Iop";
}

// A name a maker note gives the lens: Exiv2 knows where each maker keeps it and how to print
// it. Numbers it cannot resolve print in brackets; those say nothing.
std::string lensFromMakerNote(const Exiv2::ExifData &data)
{
    const auto lens = Exiv2::lensName(data);
    if (lens == data.end() || !Exiv2::ExifTags::isMakerGroup(lens->groupName()))
        return std::string();
    const std::string name = lens->print(&data);
    const bool hasLetters = std::any_of(name.begin(), name.end(), [](char c) { return std::isalpha(uchar(c)); });
    if (!hasLetters || name.front() == '(' || name.rfind("Unknown", 0) == 0 || name == "n/a")
        return std::string();
    return name;
}

// The photo's EXIF cut down to what is kept, encoded in its own byte order.
QByteArray keptExif(const Exiv2::ExifData &data, Exiv2::ByteOrder byteOrder)
{
    Exiv2::ExifData kept;
    for (const Exiv2::Exifdatum &datum : data) {
        if (isKept(datum))
            kept.add(datum);
    }
    if (kept.findKey(Exiv2::ExifKey("Exif.Photo.LensModel")) == kept.end()) {
        const std::string lens = lensFromMakerNote(data);
        if (!lens.empty())
            kept["Exif.Photo.LensModel"] = lens;
    }
    const QByteArray blob = Exiv2Support::encode(kept, byteOrder);
    return blob.size() <= PhotoMetadata::maxExifBytes ? blob : QByteArray();
}

// Only the formats a photo arrives in, whose metadata sits in a few header segments, chunks or
// boxes: JPEG, PNG, TIFF (and the RAW formats built on it, DNG among them), WebP, HEIF and
// Canon's CR3 (ISO media files), and the makers' RAW formats of their own.
bool isLookedInto(int type)
{
    switch (type) {
    case Exiv2::ImageType::jpeg:
    case Exiv2::ImageType::png:
    case Exiv2::ImageType::tiff:
    case Exiv2::ImageType::webp:
    case Exiv2::ImageType::bmff:
    case Exiv2::ImageType::cr2:
    case Exiv2::ImageType::crw:
    case Exiv2::ImageType::mrw:
    case Exiv2::ImageType::orf:
    case Exiv2::ImageType::raf:
    case Exiv2::ImageType::rw2:
        return true;
    default:
        return false;
    }
}

// What Exiv2 reads from a photo file's header: the kept EXIF, the embedded colour profile and
// what the EXIF says of the focal length.
struct HeaderBlocks
{
    QByteArray exif;
    QByteArray iccProfile;
    CameraFocal focal;
};

// The number a tag holds, or 0 where it has none that reads as a positive number.
double positiveValue(const Exiv2::ExifData &data, const char *key)
{
    const auto found = data.findKey(Exiv2::ExifKey(key));
    if (found == data.end() || found->count() == 0)
        return 0;
    const double value = found->toFloat(0);
    return std::isfinite(value) && value > 0 ? value : 0;
}

std::string textValue(const Exiv2::ExifData &data, const char *key)
{
    const auto found = data.findKey(Exiv2::ExifKey(key));
    return found == data.end() ? std::string() : found->toString();
}

CameraFocal focalOf(const Exiv2::ExifData &data)
{
    CameraFocal focal;
    focal.millimetres = positiveValue(data, "Exif.Photo.FocalLength");
    focal.equivalent35mm = positiveValue(data, "Exif.Photo.FocalLengthIn35mmFilm");
    // The unit of the focal plane's resolution: 2 inches (the default), 3 centimetres, 4 mm.
    const double unit = positiveValue(data, "Exif.Photo.FocalPlaneResolutionUnit");
    const double unitMm = unit == 3 ? 10 : unit == 4 ? 1 : 25.4;
    focal.planePixelsPerMm = positiveValue(data, "Exif.Photo.FocalPlaneXResolution") / unitMm;
    focal.recorded = QSize(int(positiveValue(data, "Exif.Photo.PixelXDimension")),
                           int(positiveValue(data, "Exif.Photo.PixelYDimension")));
    const double orientation = positiveValue(data, "Exif.Image.Orientation");
    focal.quarterTurned = orientation >= 5 && orientation <= 8;
    focal.camera = QString::fromStdString(textValue(data, "Exif.Image.Make") + ' ' + textValue(data, "Exif.Image.Model"))
                       .simplified();
    return focal;
}

HeaderBlocks readHeader(const uchar *data, qint64 size)
{
    Exiv2Support::prepare();
    HeaderBlocks blocks;
    if (!data || size <= 0 || size > std::numeric_limits<long>::max())
        return blocks;
    try {
        if (!isLookedInto(Exiv2::ImageFactory::getType(data, long(size))))
            return blocks;
        // Exiv2 reads from the bytes in place; it copies them only on a write, which never comes.
        auto image = Exiv2::ImageFactory::open(data, long(size));
        if (!image.get())
            return blocks;
        image->readMetadata();
        if (image->iccProfileDefined()) {
            const Exiv2::DataBuf *profile = image->iccProfile();
            blocks.iccProfile = QByteArray(reinterpret_cast<const char *>(profile->pData_), int(profile->size_));
        }
        if (!image->exifData().empty()) {
            blocks.exif = keptExif(image->exifData(), image->byteOrder());
            blocks.focal = focalOf(image->exifData());
        }
    } catch (...) {
        // Damaged beyond what Exiv2 reads around: what was read before is not trusted.
        return HeaderBlocks();
    }
    return blocks;
}

} // namespace

PhotoMetadata PhotoMetadata::fromData(const uchar *data, qint64 size, const QColorSpace &decodedSpace)
{
    const HeaderBlocks blocks = readHeader(data, size);
    PhotoMetadata metadata;
    if (decodedSpace.isValid()) {
        metadata.colourSpace = decodedSpace;
    } else if (!blocks.iccProfile.isEmpty()) {
        const DecoderMessages silenced; // the parser's complaints; said once, in profileIgnored
        metadata.colourSpace = QColorSpace::fromIccProfile(blocks.iccProfile);
        metadata.profileIgnored = !metadata.colourSpace.isValid();
    }
    metadata.exif = blocks.exif;
    metadata.focal = blocks.focal;
    return metadata;
}

PhotoMetadata PhotoMetadata::fromFile(const QString &fileName, const QColorSpace &decodedSpace)
{
    QFile file;
    if (openRegularFile(fileName, file) != FileOpening::Opened)
        return fromData(nullptr, 0, decodedSpace);
    // Mapped, not read: Exiv2 touches only the pages of the header. A file that cannot be
    // mapped is not read whole instead (a TIFF photo may be gigabytes): it has no EXIF then.
    const qint64 size = file.size();
    uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
    const PhotoMetadata metadata = fromData(mapped, mapped ? size : 0, decodedSpace);
    if (mapped)
        file.unmap(mapped);
    return metadata;
}

} // namespace Engine
