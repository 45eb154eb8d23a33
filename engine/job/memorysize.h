#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace Engine {

// A size of memory as a user writes it: plain bytes ("3000000000"), or a number (whole or with
// a decimal point) followed by K, M, G or T for kibi-, mebi-, gibi- or tebibytes ("512M",
// "1.5G"; the letter in either case, an optional "B" or "iB" after it).
namespace MemorySize {

// The bytes the text means; nothing when it means no size, is not above zero or is past what
// 64 bits hold.
std::optional<qint64> parse(const QString &text);

} // namespace MemorySize

} // namespace Engine
