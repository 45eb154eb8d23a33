#include "engine/input/filename.h"

#include <QFile>

#include <algorithm>

namespace Engine {

namespace FileName {

namespace {

// A byte that is no part of a character is kept as U+DC00 + the byte (bytes 0x80 to 0xFF only:
// ASCII is always a character).
constexpr char16_t rawBase = 0xDC00;
// The longest character the locale's encoding makes of bytes (UTF-8's).
constexpr int longestCharacter = 4;

bool isRawByte(const QString &name, int at)
{
    const char16_t unit = name.at(at).unicode();
    // A low surrogate after a high one is half of a real character.
    return unit >= rawBase + 0x80 && unit <= rawBase + 0xFF && (at == 0 || !name.at(at - 1).isHighSurrogate());
}

bool carriedUnchanged(const QByteArray &bytes, QString *text)
{
    *text = QFile::decodeName(bytes);
    return QFile::encodeName(*text) == bytes;
}

} // namespace

QString decode(const QByteArray &bytes)
{
    QString whole;
    if (carriedUnchanged(bytes, &whole))
        return whole;
    // Character by character: the shortest run of bytes that comes back unchanged is one;
    // a byte that starts none is kept raw.
    QString name;
    int at = 0;
    while (at < bytes.size()) {
        int length = 1;
        QString piece;
        while (length <= longestCharacter && at + length <= bytes.size()
               && !carriedUnchanged(bytes.mid(at, length), &piece))
            ++length;
        if (length <= longestCharacter && at + length <= bytes.size()) {
            name += piece;
            at += length;
        } else {
            name += QChar(char16_t(rawBase + uchar(bytes.at(at))));
            ++at;
        }
    }
    return name;
}

QByteArray encode(const QString &name)
{
    if (!hasRawBytes(name))
        return QFile::encodeName(name);
    QByteArray bytes;
    int from = 0;
    for (int at = 0; at < name.size(); ++at) {
        if (!isRawByte(name, at))
            continue;
        bytes += QFile::encodeName(name.mid(from, at - from));
        bytes += char(name.at(at).unicode() - rawBase);
        from = at + 1;
    }
    return bytes + QFile::encodeName(name.mid(from));
}

QString display(const QString &name)
{
    const auto isControl = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; };
    if (!hasRawBytes(name) && std::none_of(name.begin(), name.end(), isControl))
        return name;
    const auto hex = [](int byte) {
        return QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    };
    QString shown;
    for (int at = 0; at < name.size(); ++at) {
        if (isRawByte(name, at))
            shown += hex(name.at(at).unicode() - rawBase);
        else if (isControl(name.at(at))) // a newline or a tab would break the line it is shown in
            shown += hex(name.at(at).unicode());
        else
            shown += name.at(at);
    }
    return shown;
}

bool hasRawBytes(const QString &name)
{
    for (int at = 0; at < name.size(); ++at) {
        if (isRawByte(name, at))
            return true;
    }
    return false;
}

} // namespace FileName

} // namespace Engine
