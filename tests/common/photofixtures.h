#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSize>
#include <QString>
#include <QTransform>

#include <sys/stat.h>

// Photographs written by the tests themselves: ones that Qt 5 and Qt 6 could read differently
// unless the program sees to it, and bad and unusual files as they arrive from cameras, phones
// and broken copies, built from good pictures (cut short, claiming a size they do not hold,
// turned with an orientation tag).
namespace PhotoFixtures {

// The size of the large photo: 36 megapixels, 144 MB once decoded, over Qt 6's default image
// reader limit of 128 MB.
constexpr QSize largeSize(6000, 6000);

// A plain JPEG of largeSize (one colour, so it is small on disk and quick to write).
inline bool writeLargeJpeg(const QString &path)
{
    QImage image(largeSize, QImage::Format_RGB32);
    image.fill(QColor(120, 130, 140));
    return image.save(path, "JPEG", 50);
}

// A JPEG stored stored.width() x stored.height(), left half red and right half blue, whose EXIF
// orientation says to turn it a quarter clockwise: it shows stored.height() x stored.width(),
// red on top.
inline bool writeTurnedJpeg(const QString &path, const QSize &stored)
{
    QImage image(stored, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, stored.width() / 2, stored.height(), Qt::red);
    QImageWriter writer(path, "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    return writer.write(image);
}


inline QByteArray encoded(const QImage &image, const char *format, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    return writer.write(image) ? bytes : QByteArray();
}

inline bool writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline bool makeFifo(const QString &fileName)
{
    return ::mkfifo(QFile::encodeName(fileName).constData(), 0600) == 0;
}

// The first fraction of the bytes, as a copy that stopped early leaves them.
inline QByteArray cut(const QByteArray &bytes, double fraction)
{
    return bytes.left(int(bytes.size() * fraction));
}

// A JPEG with an EXIF segment whose orientation tag is the given one (1 upright, 6 stored
// turned left so that viewers turn it right, ...), as phones write them.
inline QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    const char exif[] = {
        '\xFF', '\xE1', 0, 34,                 // APP1 and its length
        'E', 'x', 'i', 'f', 0, 0,             // EXIF signature
        'M', 'M', 0, 42, 0, 0, 0, 8,          // big-endian TIFF header, first directory at 8
        0, 1,                                 // one entry:
        0x01, 0x12, 0, 3, 0, 0, 0, 1,         //   orientation, a short, one value
        0, char(orientation), 0, 0,           //   the value
        0, 0, 0, 0,                           // no next directory
    };
    return jpeg.left(2) + QByteArray(exif, sizeof exif) + jpeg.mid(2);
}

// The photo turned as a phone stores a portrait or turned shot: pixels turned a quarter left,
// tagged with orientation 6 so that a viewer turns them back. Decoded upright, it is the
// picture again.
inline QByteArray turnedWithTag(const QImage &upright)
{
    return withOrientation(encoded(upright.transformed(QTransform().rotate(-90)), "jpeg", 95), 6);
}

// The pixels turned a quarter left with no tag: a photo that is really on its side.
inline QByteArray turnedWithoutTag(const QImage &upright)
{
    return encoded(upright.transformed(QTransform().rotate(-90)), "jpeg", 95);
}

// A JPEG whose frame header claims width x height: the file stays small, a decoder that
// trusts the header allocates the claimed picture.
inline QByteArray jpegClaiming(const QByteArray &jpeg, int width, int height)
{
    QByteArray bytes = jpeg;
    int at = 2;
    while (at + 9 < bytes.size() && uchar(bytes[at]) == 0xFF) {
        const uchar marker = uchar(bytes[at + 1]);
        const int length = uchar(bytes[at + 2]) << 8 | uchar(bytes[at + 3]);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            bytes[at + 5] = char(height >> 8);
            bytes[at + 6] = char(height);
            bytes[at + 7] = char(width >> 8);
            bytes[at + 8] = char(width);
            return bytes;
        }
        at += 2 + length;
    }
    return QByteArray();
}

inline quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= uchar(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header chunk claims width x height (with a correct checksum, so that a reader
// believes it).
inline QByteArray pngClaiming(const QByteArray &png, quint32 width, quint32 height)
{
    QByteArray bytes = png;
    constexpr int ihdrData = 16; // signature 8, chunk length 4, chunk type 4
    for (int i = 0; i < 4; ++i) {
        bytes[ihdrData + i] = char(width >> (24 - 8 * i));
        bytes[ihdrData + 4 + i] = char(height >> (24 - 8 * i));
    }
    const quint32 crc = crc32(bytes.mid(12, 4 + 13));
    for (int i = 0; i < 4; ++i)
        bytes[ihdrData + 13 + i] = char(crc >> (24 - 8 * i));
    return bytes;
}

// A GIF of the picture in 256 greys (Qt reads GIF but does not write it). The data is coded
// without compression: every pixel a 9-bit code, the code table cleared before it would grow
// past 9 bits.
inline QByteArray greyGif(const QImage &picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const auto word = [](QByteArray &bytes, int value) { bytes.append(char(value & 0xFF)).append(char(value >> 8)); };
    QByteArray bytes("GIF89a");
    word(bytes, grey.width());
    word(bytes, grey.height());
    bytes.append(char(0xF7)).append('\0').append('\0'); // a global table of 256 colours
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i)).append(char(i)).append(char(i));
    bytes.append(char(0x2C));
    word(bytes, 0);
    word(bytes, 0);
    word(bytes, grey.width());
    word(bytes, grey.height());
    bytes.append('\0').append(char(8)); // no local table; 8-bit codes

    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    const auto code = [&](int value) {
        bits |= quint32(value) << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8)
            data.append(char(bits & 0xFF));
    };
    constexpr int clear = 256, end = 257;
    int sinceClear = 0;
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            if (sinceClear++ % 254 == 0)
                code(clear);
            code(grey.constScanLine(y)[x]);
        }
    }
    code(end);
    if (count > 0)
        data.append(char(bits & 0xFF));
    for (int at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        bytes.append(char(block.size())).append(block);
    }
    return bytes.append('\0').append(char(0x3B));
}

} // namespace PhotoFixtures
