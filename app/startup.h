#pragma once

#include <QString>

class QByteArray;
class QTranslator;

// Pieces of the start-up sequence that the tests drive on their own.
namespace Startup {

inline const QString catalogueDirectory = QStringLiteral(":/translations");

// "vistamosaicer_" followed by a locale name such as de_DE (just C for the C locale).
QString catalogueName(const QString &localeName);

// Loads the catalogue for localeName from directory with the toolkit's fallback search
// (de_AT finds vistamosaicer_de.qm); false when none matches.
bool loadCatalogue(QTranslator &translator, const QString &localeName,
                   const QString &directory = catalogueDirectory);

// The style sheet text: the bytes before the first NUL byte, decoded as UTF-8.
QString styleSheetFromBytes(const QByteArray &bytes);

} // namespace Startup
