#pragma once

#include <QString>
#include <QStringList>

namespace Engine {

struct StitchResult;

// What the user is told of a stitch: why it gave no panorama, and which photos it left out.

// Why a TooLarge result was refused, for the user: the panorama's size (when registration got
// that far), the memory it needs against what there is, and what to try instead. Main window texts (translation context
// MainWindow); English where no translator is installed, as in the command line.
QString tooLargeMessage(const StitchResult &result);

// What the user is told of a result that holds no panorama: tooLargeMessage() for a refused
// one, that the photos could not be processed when the library failed, that the temporary
// folder cannot take the photos memory cannot hold, and otherwise that they do not match. The window and the command line say the same; the command line adds the
// library's own words (message) after a library failure. Texts as tooLargeMessage()'s.
QString failureMessage(const StitchResult &result);

// That a stitch joined only some of the photos, naming those left out (leftOut, as the caller
// names them: the window by file name, the command line as the files were given), for the user.
// Texts as tooLargeMessage()'s.
QString leftOutMessage(int joined, int photos, const QStringList &leftOut);

// What actually failed, where failureMessage() gives the window's one sentence for every
// failed registration: that every draw failed in the camera adjustment, or in estimating the
// cameras, or that too few of the photos match each other; failureMessage() otherwise. The
// command line says it. Texts as tooLargeMessage()'s.
QString failureCause(const StitchResult &result);

} // namespace Engine
