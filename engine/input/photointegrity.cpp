#include "engine/input/photointegrity.h"

#include <cstdlib>
#include <cstring>

namespace Engine {

namespace PhotoIntegrity {

namespace {

quint32 littleEndian(const uchar *at, int bytes)
{
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

} // namespace

bool jpegReachesEnd(const uchar *data, qint64 size)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;

    // Every 0xFF starts a marker. Inside a scan, 0xFF 0x00 is a coded 0xFF and the restart
    // markers carry no length, so looking for the next 0xFF walks the scans and the segments
    // between them alike; stray bytes between segments are skipped as the decoder skips them.
    qint64 at = 2;
    for (;;) {
        const void *next = std::memchr(data + at, 0xFF, size_t(size - at));
        if (!next)
            return false;
        at = static_cast<const uchar *>(next) - data;
        while (at + 1 < size && data[at + 1] == 0xFF) // fill bytes
            ++at;
        if (at + 1 >= size)
            return false;
        const uchar marker = data[at + 1];
        at += 2;
        if (marker == 0xD9) // end of image
            return true;
        const bool withoutLength = marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
        if (withoutLength)
            continue;
        if (at + 2 > size)
            return false;
        const int length = data[at] << 8 | data[at + 1];
        if (length < 2 || at + length > size)
            return false;
        at += length;
    }
}

bool bmpHoldsItsRows(const uchar *data, qint64 size)
{
    constexpr int fileHeader = 14;
    if (size < fileHeader + 12 || data[0] != 'B' || data[1] != 'M')
        return false;
    const qint64 pixelsAt = littleEndian(data + 10, 4);
    const quint32 infoSize = littleEndian(data + fileHeader, 4);

    qint64 width = 0;
    qint64 height = 0;
    int bitsPerPixel = 0;
    quint32 compression = 0;
    if (infoSize == 12) { // OS/2 core header: 16-bit sizes, never compressed
        width = littleEndian(data + 18, 2);
        height = littleEndian(data + 20, 2);
        bitsPerPixel = int(littleEndian(data + 24, 2));
    } else {
        if (size < fileHeader + 20)
            return false;
        width = qint32(littleEndian(data + 18, 4));
        height = qint32(littleEndian(data + 22, 4)); // negative for top-down rows
        bitsPerPixel = int(littleEndian(data + 28, 2));
        compression = littleEndian(data + 30, 4);
    }
    constexpr quint32 uncompressed = 0;
    constexpr quint32 bitFields = 3;
    if (compression != uncompressed && compression != bitFields)
        return true;

    const qint64 rowBytes = (std::abs(width) * bitsPerPixel + 31) / 32 * 4;
    return pixelsAt + rowBytes * std::abs(height) <= size;
}

bool gifHoldsFirstPicture(const uchar *data, qint64 size)
{
    constexpr qint64 header = 6 + 7; // signature and version, logical screen descriptor
    if (size < header || std::memcmp(data, "GIF", 3) != 0)
        return false;
    // A colour table follows its descriptor when the packed field's top bit says so.
    const auto colourTable = [](uchar packed) { return (packed & 0x80) ? 3 * (qint64(2) << (packed & 0x07)) : 0; };
    qint64 at = header + colourTable(data[10]);
    // Sub-blocks (a length byte, then that many bytes) up to the empty one; false when the
    // data ends first.
    const auto skipSubBlocks = [&]() {
        for (;;) {
            if (at >= size)
                return false;
            const int length = data[at++];
            if (length == 0)
                return true;
            at += length;
        }
    };
    for (;;) {
        if (at >= size)
            return false;
        const uchar block = data[at++];
        if (block == 0x21) { // extension: its label, then sub-blocks
            ++at;
            if (!skipSubBlocks())
                return false;
        } else if (block == 0x2C) { // image descriptor, colour table, code size, data
            if (at + 9 > size)
                return false;
            at += 9 + colourTable(data[at + 8]) + 1;
            return skipSubBlocks();
        } else {
            return false; // the trailer or anything else before any picture
        }
    }
}

} // namespace PhotoIntegrity

} // namespace Engine
