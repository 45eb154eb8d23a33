#pragma once

#include "common/photofixtures.h"
#include "common/stitchtestdata.h"
#include "engine/metadata/metadatablocks.h"

#include <QByteArray>
#include <QColorSpace>
#include <QDir>
#include <QImage>
#include <QStringList>
#include <QTransform>
#include <QtEndian>

#include <exiv2/exiv2.hpp>

// Pictures files carrying metadata blocks as the file formats embed them, put together byte by
// byte so that the tests see the blocks' own bytes in the file, and damaged EXIF as cameras,
// editors and broken copies leave it. A test that includes this links Exiv2 (tests.cmake).
namespace MetadataFixtures {

// A JPEG marker segment: the marker, its length (counting itself) and the payload.
inline QByteArray jpegSegment(uchar marker, const QByteArray &payload)
{
    QByteArray segment;
    segment.append(char(0xFF)).append(char(marker));
    const int length = payload.size() + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    return segment + payload;
}

// jpeg with the segments inserted right after its start-of-image marker.
inline QByteArray jpegWithSegments(const QByteArray &jpeg, const QByteArray &segments)
{
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// The EXIF segment a JPEG carries: APP1, "Exif\0\0" and the TIFF structure.
inline QByteArray exifSegment(const QByteArray &tiffStructure)
{
    return jpegSegment(0xE1, QByteArray("Exif\0\0", 6) + tiffStructure);
}

// A JPEG carrying blocks: the ICC profile in one APP2 segment, the EXIF and the XMP packet in
// APP1 segments.
inline QByteArray jpegWith(const QByteArray &jpeg, const Engine::MetadataBlocks &blocks)
{
    QByteArray segments;
    if (!blocks.exif.isEmpty())
        segments += exifSegment(blocks.exif);
    if (!blocks.iccProfile.isEmpty())
        segments += jpegSegment(0xE2, QByteArray("ICC_PROFILE\0\x01\x01", 14) + blocks.iccProfile);
    if (!blocks.xmp.isEmpty())
        segments += jpegSegment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + blocks.xmp);
    return jpegWithSegments(jpeg, segments);
}

inline QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray body = QByteArray(type, 4) + data;
    QByteArray crc(4, '\0');
    qToBigEndian(PhotoFixtures::crc32(body), crc.data());
    return chunk + body + crc;
}

// A PNG carrying blocks: the ICC profile in iCCP, the EXIF in eXIf and the XMP packet in an
// iTXt chunk, all before the first image data chunk.
inline QByteArray pngWith(const QByteArray &png, const Engine::MetadataBlocks &blocks)
{
    QByteArray chunks;
    if (!blocks.iccProfile.isEmpty()) // a zlib stream: qCompress's without its length prefix
        chunks += pngChunk("iCCP", QByteArray("ICC profile\0\0", 13) + qCompress(blocks.iccProfile).mid(4));
    if (!blocks.exif.isEmpty())
        chunks += pngChunk("eXIf", blocks.exif);
    if (!blocks.xmp.isEmpty())
        chunks += pngChunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) + blocks.xmp);
    const int idat = png.indexOf("IDAT") - 4;
    return idat > 8 ? png.left(idat) + chunks + png.mid(idat) : QByteArray();
}

// A grey ICC profile, as scanners and grey photos carry it: a version 2 display profile of
// the GRAY colour space with its white point and a tone curve of gamma 2.2.
inline QByteArray greyProfile()
{
    const auto be32 = [](QByteArray &bytes, quint32 value) {
        char word[4];
        qToBigEndian(value, word);
        bytes.append(word, 4);
    };
    QByteArray whitePoint("XYZ \0\0\0\0", 8); // D50
    be32(whitePoint, 0xF6D6);
    be32(whitePoint, 0x10000);
    be32(whitePoint, 0xD32D);
    QByteArray curve("curv\0\0\0\0", 8);
    be32(curve, 1);
    curve.append("\x02\x33\0\0", 4); // gamma 2.2 in 8.8 fixed point, padded
    QByteArray table;
    be32(table, 2);
    const quint32 first = 128 + 4 + 2 * 12;
    table.append("wtpt");
    be32(table, first);
    be32(table, quint32(whitePoint.size()));
    table.append("kTRC");
    be32(table, first + quint32(whitePoint.size()));
    be32(table, quint32(curve.size()));
    const quint32 size = first + quint32(whitePoint.size() + curve.size());
    QByteArray header;
    be32(header, size);
    header.append(4, '\0');            // no preferred colour management module
    be32(header, 0x02100000);           // version 2.1
    header.append("mntrGRAYXYZ ");      // a display profile of grey, connected through XYZ
    header.append(12, '\0');           // no date
    header.append("acsp");
    header.append(28, '\0');           // platform, flags, maker, model, attributes, intent
    be32(header, 0xF6D6);               // the connection space's illuminant, D50
    be32(header, 0x10000);
    be32(header, 0xD32D);
    header.append(128 - header.size(), '\0');
    const QByteArray profile = header + table + whitePoint + curve;
    return profile;
}

// A profile cut short: its header claims more bytes than it holds.
inline QByteArray cutProfile()
{
    return QColorSpace(QColorSpace::DisplayP3).iccProfile().left(200);
}

// A camera's EXIF as Exiv2 encodes it: camera (model) and lens, exposure, date, position,
// author, an orientation, the photo's own size and resolution, sRGB as its colour space, a
// thumbnail, a maker note of makerNoteBytes unless 0.
inline QByteArray cameraExif(int makerNoteBytes, const char *model = "FX-100")
{
    Exiv2::ExifData data;
    data["Exif.Image.Make"] = "Fixture Optics";
    data["Exif.Image.Model"] = model;
    data["Exif.Image.Orientation"] = uint16_t(6); // stored turned, as a portrait
    data["Exif.Image.XResolution"] = Exiv2::URational(300, 1);
    data["Exif.Image.YResolution"] = Exiv2::URational(300, 1);
    data["Exif.Image.Artist"] = "A. Photographer";
    data["Exif.Image.Copyright"] = "CC BY 4.0 A. Photographer";
    data["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    data["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    data["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
    data["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-2, 3);
    data["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
    data["Exif.Photo.FocalLength"] = Exiv2::URational(35, 1);
    data["Exif.Photo.LensModel"] = "FX 24-70mm F2.8";
    data["Exif.Photo.PixelXDimension"] = uint32_t(6000);
    data["Exif.Photo.PixelYDimension"] = uint32_t(4000);
    data["Exif.Photo.ColorSpace"] = uint16_t(1);
    data["Exif.GPSInfo.GPSVersionID"] = "2 3 0 0";
    data["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    data["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 2964/100";
    data["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    data["Exif.GPSInfo.GPSLongitude"] = "2/1 17/1 4020/100";
    data["Exif.GPSInfo.GPSAltitudeRef"] = "0";
    data["Exif.GPSInfo.GPSAltitude"] = "355/10";
    if (makerNoteBytes > 0) {
        const QByteArray note(makerNoteBytes, '\x5A');
        Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte *>(note.constData()), long(note.size()));
        data.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &value);
    }
    QImage thumbnail(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < thumbnail.height(); ++y) {
        for (int x = 0; x < thumbnail.width(); ++x)
            thumbnail.setPixel(x, y, qRgb(x, y * 2, (x ^ y) & 0xFF));
    }
    const QByteArray jpeg = PhotoFixtures::encoded(thumbnail, "jpeg", 80);
    Exiv2::ExifThumb(data).setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()), long(jpeg.size()));
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, data);
    return QByteArray(reinterpret_cast<const char *>(blob.data()), int(blob.size()));
}

// The tags of cameraExif() a panorama made from the photo keeps as they are.
inline QStringList cameraTags()
{
    return {QStringLiteral("IFD0:Make"),           QStringLiteral("IFD0:Model"),
            QStringLiteral("IFD0:Artist"),         QStringLiteral("IFD0:Copyright"),
            QStringLiteral("ExifIFD:ExposureTime"), QStringLiteral("ExifIFD:FNumber"),
            QStringLiteral("ExifIFD:ISO"),         QStringLiteral("ExifIFD:DateTimeOriginal"),
            QStringLiteral("ExifIFD:FocalLength"), QStringLiteral("ExifIFD:LensModel"),
            QStringLiteral("ExifIFD:ExposureCompensation"), QStringLiteral("GPS:GPSLatitudeRef"),
            QStringLiteral("GPS:GPSLatitude"),     QStringLiteral("GPS:GPSLongitudeRef"),
            QStringLiteral("GPS:GPSLongitude"),    QStringLiteral("GPS:GPSAltitude")};
}

// A JPEG of picture in space (none when invalid) with exif in its APP1 segment.
inline QByteArray photoJpeg(const QImage &picture, const QColorSpace &space, const QByteArray &exif = QByteArray(),
                            int quality = 90)
{
    QImage tagged = picture;
    tagged.setColorSpace(space);
    const QByteArray jpeg = PhotoFixtures::encoded(tagged, "jpeg", quality);
    return exif.isEmpty() ? jpeg : jpegWithSegments(jpeg, exifSegment(exif));
}

inline QByteArray photoPng(const QImage &picture, const QColorSpace &space, const QByteArray &exif = QByteArray())
{
    QImage tagged = picture;
    tagged.setColorSpace(space);
    const QByteArray png = PhotoFixtures::encoded(tagged, "png");
    Engine::MetadataBlocks blocks;
    blocks.exif = exif;
    return exif.isEmpty() ? png : pngWith(png, blocks);
}

// TIFF structures, big-endian: a header pointing at the first directory at 8, and directory
// entries (tag, type, count, value or offset).
inline QByteArray tiffHeader(quint32 firstDirectory = 8)
{
    QByteArray header("MM\0*", 4);
    header.append(4, '\0');
    qToBigEndian(firstDirectory, header.data() + 4);
    return header;
}

inline QByteArray tiffEntry(quint16 tag, quint16 type, quint32 count, quint32 value)
{
    QByteArray entry(12, '\0');
    qToBigEndian(tag, entry.data());
    qToBigEndian(type, entry.data() + 2);
    qToBigEndian(count, entry.data() + 4);
    qToBigEndian(value, entry.data() + 8);
    return entry;
}

inline QByteArray tiffCount(quint16 entries)
{
    QByteArray count(2, '\0');
    qToBigEndian(entries, count.data());
    return count;
}

inline QByteArray tiffOffset(quint32 offset)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(offset, bytes.data());
    return bytes;
}

// Damaged and absurd EXIF, each a TIFF structure: where one has a model entry that is whole,
// it reads "Intact" (or "Int", inside the entry), and the other entries are broken.
namespace Damaged {

constexpr quint16 ascii = 2;
constexpr quint16 longType = 4;
constexpr quint32 modelAt = 8 + 2 + 3 * 12 + 4; // after a directory of three entries

// A directory that claims 40 entries and holds two before the data ends (the model's text,
// "Int", is in its entry).
inline QByteArray truncatedDirectory()
{
    return tiffHeader() + tiffCount(40) + tiffEntry(0x0112, 3, 1, 0x00010000) + tiffEntry(0x0110, ascii, 4, 0x496E7400);
}

// Values and directories placed past the end of the data: the make's text, the EXIF
// directory, and a count no file could hold.
inline QByteArray offsetsPastTheEnd()
{
    return tiffHeader() + tiffCount(3) + tiffEntry(0x010f, ascii, 40, 0x7FFFFFF0)
           + tiffEntry(0x0110, ascii, 7, modelAt) + tiffEntry(0x8769, longType, 1, 0x00FFFFF0) + tiffOffset(0)
           + QByteArray("Intact\0", 7);
}

// A directory whose next-directory pointer and EXIF pointer lead back to itself.
inline QByteArray circularDirectories()
{
    return tiffHeader() + tiffCount(3) + tiffEntry(0x0110, ascii, 7, modelAt) + tiffEntry(0x8769, longType, 1, 8)
           + tiffEntry(0x8825, longType, 1, 8) + tiffOffset(8) + QByteArray("Intact\0", 7);
}

// Entries that claim the largest counts their types allow.
inline QByteArray absurdCounts()
{
    return tiffHeader() + tiffCount(3) + tiffEntry(0x010f, ascii, 0xFFFFFFFF, 8) + tiffEntry(0x0110, ascii, 7, modelAt)
           + tiffEntry(0x829a, 5, 0x20000000, 8) + tiffOffset(0) + QByteArray("Intact\0", 7);
}

// A main directory with the make and a description longer than a JPEG's EXIF segment holds.
inline QByteArray oversizedDescription()
{
    const QByteArray make("Fixture Optics\0", 15);
    constexpr quint32 makeAt = 8 + 2 + 2 * 12 + 4;
    const QByteArray description = QByteArray(70000, 'd') + '\0';
    return tiffHeader() + tiffCount(2) + tiffEntry(0x010e, ascii, quint32(description.size()), makeAt + 16)
           + tiffEntry(0x010f, ascii, quint32(make.size()), makeAt) + tiffOffset(0) + make + '\0' + description;
}

// Bytes that are no TIFF structure at all.
inline QByteArray noise()
{
    QByteArray bytes(3000, '\0');
    quint32 state = 12345;
    for (char &byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 16);
    }
    return bytes;
}

} // namespace Damaged

// The quarter-size weir shots (StitchTestData::smallWeir) as phones, cameras and broken copies
// leave them, as JPEG files in a folder; each set stitches. A photo with cameraExif() is stored
// turned left, as its orientation says.
struct WeirPhotos
{
    QStringList phone;      // Display P3, the first with the camera's EXIF and position
    QStringList plain;      // no profile, no EXIF
    QStringList mixed;      // the first phone photo, then one without a profile and one in Adobe RGB
    QStringList damaged;    // a 60 KB maker note beside the camera's EXIF, a truncated directory,
                            // offsets past the end
    QStringList unreadable; // EXIF that does not parse first, then two of the damaged
    QStringList leftOut;    // an unrelated photo with the camera's EXIF (model "Left Out"), then
                            // the camera's photo (model "FX-100") and two plain ones
    bool written = false;
};

inline WeirPhotos writeWeirPhotos(const QString &folder)
{
    const QVector<QImage> weir = StitchTestData::smallWeir();
    const QImage full(StitchTestData::weirPath(QStringLiteral("weir_noise")));
    const QImage unrelated = full.scaledToWidth(full.width() / 4, Qt::SmoothTransformation);
    const QColorSpace p3(QColorSpace::DisplayP3);
    const auto turned = [](const QImage &upright) { return upright.transformed(QTransform().rotate(-90)); };
    WeirPhotos set;
    set.written = weir.size() == 3 && !unrelated.isNull();
    const auto add = [&](const char *name, const QByteArray &bytes) {
        const QString path = QDir(folder).filePath(QLatin1String(name));
        set.written = set.written && PhotoFixtures::writeFile(path, bytes);
        return path;
    };
    constexpr int quality = 95;
    if (!set.written)
        return set;
    set.phone = QStringList{add("p3-1.jpg", photoJpeg(turned(weir[0]), p3, cameraExif(0), quality)),
                            add("p3-2.jpg", photoJpeg(weir[1], p3, QByteArray(), quality)),
                            add("p3-3.jpg", photoJpeg(weir[2], p3, QByteArray(), quality))};
    set.plain = QStringList{add("plain-1.jpg", photoJpeg(weir[0], QColorSpace(), QByteArray(), quality)),
                            add("plain-2.jpg", photoJpeg(weir[1], QColorSpace(), QByteArray(), quality)),
                            add("plain-3.jpg", photoJpeg(weir[2], QColorSpace(), QByteArray(), quality))};
    set.mixed = QStringList{set.phone[0], set.plain[1],
                            add("adobe-3.jpg", photoJpeg(weir[2], QColorSpace(QColorSpace::AdobeRgb), QByteArray(), quality))};
    set.damaged = QStringList{
        add("makernote-1.jpg", photoJpeg(turned(weir[0]), QColorSpace(), cameraExif(60000), quality)),
        add("truncated-2.jpg", photoJpeg(weir[1], QColorSpace(), Damaged::truncatedDirectory(), quality)),
        add("pastend-3.jpg", photoJpeg(weir[2], QColorSpace(), Damaged::offsetsPastTheEnd(), quality))};
    set.unreadable = QStringList{add("noise-1.jpg", photoJpeg(weir[0], QColorSpace(), Damaged::noise(), quality)),
                                 set.damaged[1], set.damaged[2]};
    set.leftOut = QStringList{add("unrelated.jpg", photoJpeg(turned(unrelated), QColorSpace(), cameraExif(0, "Left Out"), quality)),
                              add("camera-1.jpg", photoJpeg(turned(weir[0]), QColorSpace(), cameraExif(0), quality)),
                              set.plain[1], set.plain[2]};
    return set;
}

} // namespace MetadataFixtures
