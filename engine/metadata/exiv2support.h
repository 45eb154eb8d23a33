#pragma once

#include <QByteArray>

#include <exiv2/exiv2.hpp>

// What the metadata code shares in its use of Exiv2; included inside engine/metadata only, so
// that no other header of the program needs the library's.
namespace Engine::Exiv2Support {

// Readies the library once per process, on whichever thread comes first: its log goes nowhere
// (a damaged photo's warnings are not the user's business, and the caller says what it leaves
// out), and its XMP toolkit registers namespaces under a lock, as threads share it.
void prepare();

// The EXIF of blob, a TIFF structure as encode() makes it; empty data when blob is empty or
// does not parse. Never throws.
Exiv2::ExifData decode(const QByteArray &blob, Exiv2::ByteOrder *byteOrder = nullptr);

// data as a TIFF structure in byteOrder; empty when Exiv2 cannot encode it. Never throws.
QByteArray encode(const Exiv2::ExifData &data, Exiv2::ByteOrder byteOrder);

} // namespace Engine::Exiv2Support
