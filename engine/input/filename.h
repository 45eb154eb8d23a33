#pragma once

#include <QByteArray>
#include <QString>

namespace Engine {

// File names as the system keeps them: bytes. Qt turns them into text through the locale's
// encoding (UTF-8), which loses every byte that is not part of a character: "a\xe9.jpg" and
// "a\xe8.jpg" would both become "a\uFFFD.jpg" and lead to a third file. Here such a byte is kept
// in the text as a character of its own (U+DC80 to U+DCFF, which no decoded name holds), so
// that every name the system gives comes back to the system unchanged. Names that Qt's own
// QFile::decodeName() and encodeName() carry unchanged are carried exactly as they do.
namespace FileName {

// The text of a name from the system (argv, a folder's entry).
QString decode(const QByteArray &bytes);
// The name to hand to the system: the bytes decode() was given.
QByteArray encode(const QString &name);
// The name for the user, on one line: each byte that is not part of a character, and each
// control character (a newline, a tab), shown as \xHH.
QString display(const QString &name);
// Whether the name holds bytes that are not part of a character.
bool hasRawBytes(const QString &name);

} // namespace FileName

} // namespace Engine
