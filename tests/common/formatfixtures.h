#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTransform>
#include <QVector>
#include <QtEndian>

#include <cmath>
#include <vector>

#include <tiffio.h>

// Photos in the formats phones and cameras write, made by the tests: TIFF of 8 and 16 bits in
// their layouts (written with libtiff), DNG (a TIFF with the DNG tags over a Bayer mosaic of a
// picture), and HEIF (encoded by libheif's heif-enc, then given a rotation and a mirror in its
// boxes). Each takes the picture as it should be seen and stores it so that the file's
// orientation turns it back.
namespace FormatFixtures {

// The picture stored so that a file's EXIF/TIFF orientation (1 to 8) shows `upright` again.
inline QImage storedFor(const QImage &upright, int orientation)
{
    switch (orientation) {
    case 2: // shown mirrored
        return upright.mirrored(true, false);
    case 3: // shown turned half round
        return upright.transformed(QTransform().rotate(180));
    case 4: // shown flipped
        return upright.mirrored(false, true);
    case 5: // shown transposed: its own inverse
        return upright.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: // shown turned a quarter clockwise: stored a quarter counter-clockwise
        return upright.transformed(QTransform().rotate(270));
    case 7: // shown transverse: its own inverse
        return upright.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8:
        return upright.transformed(QTransform().rotate(90));
    default:
        return upright;
    }
}

// A photo with every 16-bit level of a smooth ramp in it: picture (brought to 16 bits) with a
// gentle diagonal ramp of up to `ramp` levels added, so that its values are no 8-bit values
// widened.
inline QImage deepened(const QImage &picture, int ramp = 2000)
{
    QImage deep = picture.convertToFormat(QImage::Format_RGBX64);
    const double span = double(deep.width() + deep.height());
    for (int y = 0; y < deep.height(); ++y) {
        auto *pixels = reinterpret_cast<quint16 *>(deep.scanLine(y));
        for (int x = 0; x < deep.width(); ++x) {
            const int add = int(ramp * (x + y) / span);
            for (int c = 0; c < 3; ++c)
                pixels[4 * x + c] = quint16(qMin(65535, qMax(0, pixels[4 * x + c] - ramp / 2 + add)));
        }
    }
    return deep;
}

struct TiffLayout
{
    int bits = 8;            // 8 or 16 (32: floating-point samples, which the reader refuses)
    bool grey = false;       // one sample of grey (the picture's green) instead of three
    bool alpha = false;      // an unassociated alpha sample after the colours
    bool tiled = false;      // 16 x 16 tiles instead of strips of 16 rows
    bool separate = false;   // each sample in a plane of its own
    int orientation = 1;     // the orientation tag
    quint16 compression = COMPRESSION_ADOBE_DEFLATE;
    QByteArray iccProfile;   // embedded when not empty
    bool directoryFirst = false; // the directory before the pixels (libtiff writes it after)
};

// Writes `upright` as a TIFF of the layout, stored so that its orientation tag shows upright.
// 16-bit samples come from the picture's 16-bit values, 8-bit ones from its 8-bit values.
inline bool writeTiff(const QString &path, const QImage &upright, const TiffLayout &layout)
{
    const QImage stored = storedFor(upright, layout.orientation).convertToFormat(QImage::Format_RGBA64);
    const int colours = layout.grey ? 1 : 3;
    const int samples = colours + (layout.alpha ? 1 : 0);
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    const int width = stored.width();
    const int height = stored.height();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, layout.bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, layout.orientation);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    if (layout.alpha) {
        const quint16 kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (!layout.iccProfile.isEmpty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, quint32(layout.iccProfile.size()), layout.iccProfile.constData());
    constexpr int block = 16;
    if (layout.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, block);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, block);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, block);
    }
    if (layout.directoryFirst) { // its strip arrays filled in at the end
        TIFFDeferStrileArrayWriting(tiff);
        TIFFWriteCheck(tiff, layout.tiled, "writeTiff");
        TIFFWriteDirectory(tiff);
        TIFFSetDirectory(tiff, 0);
    }
    // One block (a strip or a tile) of one plane, or of all samples, in the file's layout.
    const int bytes = layout.bits / 8;
    const auto blockOf = [&](int left, int top, int columns, int rows, int plane) {
        const int perPixel = layout.separate ? 1 : samples;
        std::vector<uchar> data(size_t(columns) * size_t(rows) * size_t(perPixel) * size_t(bytes), 0);
        for (int y = top; y < qMin(top + rows, height); ++y) {
            const auto *pixels = reinterpret_cast<const quint16 *>(stored.constScanLine(y));
            for (int x = left; x < qMin(left + columns, width); ++x) {
                for (int s = 0; s < perPixel; ++s) {
                    const int sample = layout.separate ? plane : s;
                    const quint16 *pixel = pixels + 4 * x;
                    // Grey is the green sample.
                    const quint16 value = sample < colours ? pixel[layout.grey ? 1 : sample] : pixel[3];
                    uchar *out = data.data() + ((size_t(y - top) * columns + (x - left)) * perPixel + s) * bytes;
                    if (bytes == 1)
                        *out = uchar((value * 255 + 32767) / 65535);
                    else if (bytes == 2)
                        *reinterpret_cast<quint16 *>(out) = value;
                    else
                        *reinterpret_cast<float *>(out) = value / 65535.0f;
                }
            }
        }
        return data;
    };
    const int planes = layout.separate ? samples : 1;
    bool written = true;
    for (int plane = 0; plane < planes; ++plane) {
        for (int top = 0; top < height; top += block) {
            if (layout.tiled) {
                for (int left = 0; left < width; left += block) {
                    std::vector<uchar> data = blockOf(left, top, block, block, plane);
                    written = written
                              && TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, left, top, 0, quint16(plane)), data.data(),
                                                      tmsize_t(data.size()))
                                     >= 0;
                }
            } else {
                const int rows = qMin(block, height - top);
                std::vector<uchar> data = blockOf(0, top, width, rows, plane);
                written = written
                          && TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, top, quint16(plane)), data.data(),
                                                   tmsize_t(data.size()))
                                 >= 0;
            }
        }
    }
    if (layout.directoryFirst)
        written = TIFFForceStrileArrayWriting(tiff) && written;
    TIFFClose(tiff);
    return written;
}

// Writes `upright` as a DNG: its linear light through an RGGB Bayer mosaic, 16 bits a sample,
// with the DNG tags a developer needs (the colour matrix of sRGB's primaries, a neutral white
// balance as shot, the white level) and the orientation tag, the directory written before the
// pixels as cameras write it, so that a file cut short loses pixels, not its header.
inline bool writeDng(const QString &path, const QImage &upright, int orientation = 1)
{
    const QImage stored = storedFor(upright, orientation).convertToFormat(QImage::Format_RGBA64);
    const int width = stored.width() & ~1;
    const int height = stored.height() & ~1;
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, 32803); // colour filter array
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tiff, TIFFTAG_MAKE, "Vistamosaicer");
    TIFFSetField(tiff, TIFFTAG_MODEL, "Test Bayer");
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    const quint16 repeat[2] = {2, 2};
    TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    const quint8 pattern[4] = {0, 1, 1, 2}; // red, green / green, blue
    TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, pattern);
    const quint8 version[4] = {1, 4, 0, 0};
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Vistamosaicer Test Bayer");
    // From XYZ (D65) to the camera's channels: here sRGB's own.
    const float matrix[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f, 0.0415f, 0.0557f, -0.2040f, 1.0570f};
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 21); // D65
    const float neutral[3] = {1, 1, 1};
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    const quint32 white = 65535;
    TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &white);
    // The directory first, its strip arrays filled in at the end.
    TIFFDeferStrileArrayWriting(tiff);
    TIFFWriteCheck(tiff, 0, "writeDng");
    TIFFWriteDirectory(tiff);
    TIFFSetDirectory(tiff, 0);

    std::vector<quint16> mosaic(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto *pixels = reinterpret_cast<const quint16 *>(stored.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const int channel = (y & 1) ? ((x & 1) ? 2 : 1) : ((x & 1) ? 1 : 0);
            const double encoded = pixels[4 * x + channel] / 65535.0;
            const double linear = encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
            mosaic[size_t(y) * size_t(width) + size_t(x)] = quint16(std::lround(linear * 65535));
        }
    }
    bool written = true;
    for (int top = 0; top < height; top += 16) {
        const int rows = qMin(16, height - top);
        written = written
                  && TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, top, 0), mosaic.data() + size_t(top) * size_t(width),
                                           tmsize_t(rows) * width * 2)
                         >= 0;
    }
    written = TIFFForceStrileArrayWriting(tiff) && written;
    TIFFClose(tiff);
    return written;
}

// heif-enc (Debian's libheif-examples), or empty when it is not installed.
inline QString heifEncoder()
{
    return QStandardPaths::findExecutable(QStringLiteral("heif-enc"));
}

// Encodes a picture file (PNG or JPEG bytes; heif-enc copies a JPEG's EXIF and ICC profile) as
// HEIF with heif-enc: 8 bits from 8-bit input, `bits` (10 or 12) from a 16-bit PNG. Empty, with
// *error set, on failure.
inline QByteArray heicFrom(const QByteArray &source, const char *suffix, int bits = 8, QString *error = nullptr,
                           int quality = 92)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.") + QLatin1String(suffix));
    const QString out = dir.filePath(QStringLiteral("out.heic"));
    QFile input(in);
    if (!dir.isValid() || !input.open(QIODevice::WriteOnly) || input.write(source) != source.size()) {
        if (error)
            *error = QStringLiteral("cannot write the input for heif-enc");
        return QByteArray();
    }
    input.close();
    QStringList arguments{QStringLiteral("-q"), QString::number(quality), QStringLiteral("-p"), QStringLiteral("chroma=444")};
    if (bits > 8)
        arguments << QStringLiteral("-b") << QString::number(bits);
    arguments << in << QStringLiteral("-o") << out;
    QProcess encoder;
    encoder.start(heifEncoder(), arguments);
    if (heifEncoder().isEmpty() || !encoder.waitForFinished(60000) || encoder.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("heif-enc failed: ") + QString::fromLocal8Bit(encoder.readAllStandardError());
        return QByteArray();
    }
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `picture` (even sides: heif-enc wraps odd ones in a grid) as HEIF of `bits` bits.
inline QByteArray heic(const QImage &picture, int bits = 8, QString *error = nullptr, int quality = 92)
{
    const QImage source = bits > 8 ? picture.convertToFormat(QImage::Format_RGBX64) : picture.convertToFormat(QImage::Format_RGB32);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !source.save(&buffer, "PNG")) {
        if (error)
            *error = QStringLiteral("cannot encode the PNG for heif-enc");
        return QByteArray();
    }
    return heicFrom(png, "png", bits, error, quality);
}

namespace Detail {

struct Box
{
    int start = 0;  // of the header
    int header = 8; // its size
    int size = 0;   // of the whole box
    QByteArray type;
    int bodyStart() const { return start + header; }
    int end() const { return start + size; }
};

inline QVector<Box> boxes(const QByteArray &bytes, int from, int to)
{
    QVector<Box> found;
    int at = from;
    while (at + 8 <= to) {
        Box box;
        box.start = at;
        box.size = int(qFromBigEndian<quint32>(bytes.constData() + at));
        box.type = bytes.mid(at + 4, 4);
        if (box.size < 8 || at + box.size > to)
            break;
        found << box;
        at += box.size;
    }
    return found;
}

inline Box child(const QByteArray &bytes, const Box &parent, const char *type, int skip = 0)
{
    for (const Box &box : boxes(bytes, parent.bodyStart() + skip, parent.end())) {
        if (box.type == type)
            return box;
    }
    return Box();
}

inline void putBigEndian(QByteArray &bytes, int at, quint64 value, int size)
{
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        bytes[at + i] = char(value & 0xff);
}

inline quint64 bigEndian(const QByteArray &bytes, int at, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | uchar(bytes.at(at + i));
    return value;
}

inline QByteArray box(const char *type, const QByteArray &body)
{
    QByteArray bytes(4, '\0');
    putBigEndian(bytes, 0, quint64(8 + body.size()), 4);
    return bytes + type + body;
}

// iloc with every offset into the file past `after` moved by delta (construction method 0).
inline QByteArray shiftedIloc(QByteArray iloc, int after, int delta)
{
    const int version = uchar(iloc.at(8));
    const int offsetSize = uchar(iloc.at(12)) >> 4;
    const int lengthSize = uchar(iloc.at(12)) & 15;
    const int baseSize = uchar(iloc.at(13)) >> 4;
    const int indexSize = version > 0 ? uchar(iloc.at(13)) & 15 : 0;
    int at = 14;
    const int items = int(bigEndian(iloc, at, version < 2 ? 2 : 4));
    at += version < 2 ? 2 : 4;
    for (int item = 0; item < items; ++item) {
        at += version < 2 ? 2 : 4;
        const int method = version > 0 ? int(bigEndian(iloc, at, 2) & 15) : 0;
        at += version > 0 ? 2 : 0;
        at += 2; // data reference
        const int baseAt = at;
        const quint64 base = bigEndian(iloc, at, baseSize);
        at += baseSize;
        const int extents = int(bigEndian(iloc, at, 2));
        at += 2;
        const bool moveBase = method == 0 && baseSize > 0 && base > quint64(after);
        if (moveBase)
            putBigEndian(iloc, baseAt, base + delta, baseSize);
        for (int extent = 0; extent < extents; ++extent) {
            at += indexSize;
            const quint64 offset = bigEndian(iloc, at, offsetSize);
            if (method == 0 && baseSize == 0 && offset > quint64(after))
                putBigEndian(iloc, at, offset + delta, offsetSize);
            at += offsetSize + lengthSize;
        }
    }
    return iloc;
}

} // namespace Detail

// The HEIF file with properties (whole boxes) added to its primary image, after those it has:
// a rotation (irot) and a mirror (imir) to be applied in that order.
inline QByteArray withProperties(const QByteArray &heif, const QVector<QByteArray> &properties)
{
    using namespace Detail;
    Box meta;
    for (const Box &top : boxes(heif, 0, heif.size())) {
        if (top.type == "meta")
            meta = top;
    }
    const Box pitm = child(heif, meta, "pitm", 4);
    const Box iloc = child(heif, meta, "iloc", 4);
    const Box iprp = child(heif, meta, "iprp", 4);
    const Box ipco = child(heif, iprp, "ipco");
    const Box ipma = child(heif, iprp, "ipma");
    if (meta.type.isEmpty() || pitm.type.isEmpty() || iloc.type.isEmpty() || ipco.type.isEmpty() || ipma.type.isEmpty())
        return QByteArray();
    const quint32 primary = quint32(bigEndian(heif, pitm.bodyStart() + 4, uchar(heif.at(pitm.bodyStart())) == 0 ? 2 : 4));
    const int existing = boxes(heif, ipco.bodyStart(), ipco.end()).size();
    QByteArray newIpco = heif.mid(ipco.bodyStart(), ipco.size - ipco.header);
    for (const QByteArray &property : properties)
        newIpco += property;

    // ipma again, the new properties' indexes added to the primary image's entry.
    const int version = uchar(heif.at(ipma.bodyStart()));
    const bool wide = (uchar(heif.at(ipma.bodyStart() + 3)) & 1) != 0;
    QByteArray newIpma = heif.mid(ipma.bodyStart(), 8);
    int at = ipma.bodyStart() + 8;
    const int entries = int(bigEndian(heif, ipma.bodyStart() + 4, 4));
    for (int entry = 0; entry < entries; ++entry) {
        const int idSize = version < 1 ? 2 : 4;
        const quint32 id = quint32(bigEndian(heif, at, idSize));
        const int count = uchar(heif.at(at + idSize));
        const int associationSize = wide ? 2 : 1;
        QByteArray associations = heif.mid(at + idSize + 1, count * associationSize);
        int total = count;
        if (id == primary) {
            for (int i = 0; i < properties.size(); ++i) {
                QByteArray index(associationSize, '\0');
                putBigEndian(index, 0, quint64(0x80 << (8 * (associationSize - 1)) | (existing + 1 + i)), associationSize);
                associations += index;
                ++total;
            }
        }
        newIpma += heif.mid(at, idSize) + char(total) + associations;
        at += idSize + 1 + count * associationSize;
    }

    QByteArray newIprp;
    for (const Box &part : boxes(heif, iprp.bodyStart(), iprp.end())) {
        if (part.type == "ipco")
            newIprp += box("ipco", newIpco);
        else if (part.type == "ipma")
            newIprp += box("ipma", newIpma);
        else
            newIprp += heif.mid(part.start, part.size);
    }
    const int delta = (8 + newIprp.size()) - iprp.size;
    QByteArray newMeta = heif.mid(meta.bodyStart(), 4);
    for (const Box &part : boxes(heif, meta.bodyStart() + 4, meta.end())) {
        if (part.type == "iprp")
            newMeta += box("iprp", newIprp);
        else if (part.type == "iloc")
            newMeta += shiftedIloc(heif.mid(part.start, part.size), meta.start, delta);
        else
            newMeta += heif.mid(part.start, part.size);
    }
    return heif.left(meta.start) + box("meta", newMeta) + heif.mid(meta.end());
}

// The rotation property: turned anti-clockwise by quarterTurns quarter turns.
inline QByteArray irot(int quarterTurns)
{
    return Detail::box("irot", QByteArray(1, char(quarterTurns & 3)));
}

// The mirror property: axis 0 swaps top and bottom, 1 left and right.
inline QByteArray imir(int axis)
{
    return Detail::box("imir", QByteArray(1, char(axis & 1)));
}

// The HEIF file with every image spatial extent (ispe) claiming width x height.
inline QByteArray heifClaiming(QByteArray heif, quint32 width, quint32 height)
{
    for (int at = heif.indexOf("ispe"); at >= 0; at = heif.indexOf("ispe", at + 4)) {
        Detail::putBigEndian(heif, at + 8, width, 4);
        Detail::putBigEndian(heif, at + 12, height, 4);
    }
    return heif;
}

// A little-endian TIFF (as libtiff writes on this machine) whose first directory claims
// width x height.
inline QByteArray tiffClaiming(QByteArray tiff, quint32 width, quint32 height)
{
    const quint32 directory = qFromLittleEndian<quint32>(tiff.constData() + 4);
    const int entries = qFromLittleEndian<quint16>(tiff.constData() + directory);
    for (int i = 0; i < entries; ++i) {
        char *entry = tiff.data() + directory + 2 + 12 * i;
        const quint16 tag = qFromLittleEndian<quint16>(entry);
        const quint16 type = qFromLittleEndian<quint16>(entry + 2);
        if (tag != 256 && tag != 257)
            continue;
        const quint32 value = tag == 256 ? width : height;
        if (type == 3) // SHORT
            qToLittleEndian(quint16(qMin<quint32>(value, 65535)), entry + 8);
        else
            qToLittleEndian(value, entry + 8);
    }
    return tiff;
}

// The bytes from..from+count of a file turned over (each XORed), as a bad copy leaves them.
inline QByteArray garbled(QByteArray bytes, int from, int count)
{
    for (int i = from; i < qMin(bytes.size(), from + count); ++i)
        bytes[i] = char(bytes.at(i) ^ 0x5A);
    return bytes;
}

} // namespace FormatFixtures
