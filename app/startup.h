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

// Loads the toolkit's own catalogue for localeName (the texts of its file dialogs, message box
// buttons and other standard parts, "qtbase_de.qm") from the toolkit's translations folder, with
// the same fallback search; false when none matches.
bool loadToolkitCatalogue(QTranslator &translator, const QString &localeName);

// Loads and installs the toolkit's catalogue, then the program's, for localeName: the program's,
// installed last, is asked first. Both are installed even when no catalogue matches (an empty
// translator translates nothing, and the text stays English).
void installTranslators(QTranslator &toolkit, QTranslator &program, const QString &localeName);

// The style sheet text: the bytes before the first NUL byte, decoded as UTF-8.
QString styleSheetFromBytes(const QByteArray &bytes);

// Qt 6 scales the window by the desktop's DPI on its own, Qt 5 only when asked to (by
// QT_ENABLE_HIGHDPI_SCALING=1, QT_SCALE_FACTOR or QT_SCREEN_SCALE_FACTORS). The program keeps
// Qt 5's way with both toolkits, so that it shows the same window whichever it was built
// with. Call right before creating the application object: unless the user has set
// QT_ENABLE_HIGHDPI_SCALING, sets it to 0 and returns true.
bool scaleOnRequestOnly();
// Call right after creating the application object with what scaleOnRequestOnly() returned:
// takes the variable out again, so programs started from the app (the browser that Help opens)
// get the user's environment.
void forgetScalingRequest(bool setByProgram);

} // namespace Startup
