// vistamosaicer-stitch: the app's stitching job on the command line (see StitchCommand).
#include "cli/stitchcommand.h"
#include "engine/process/processsetup.h"
#include "engine/process/signalcleanup.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Engine;

int main(int argc, char *argv[])
{
    // No display needed: images are decoded, stitched and encoded without widgets.
    QCoreApplication app(argc, argv);
    // The app's names among it, so the stored JPEG quality is the app's own.
    ProcessSetup::apply();

    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = StitchCommand::run(StitchCommand::arguments(argc, argv), out, err);
    // Stopped by a signal: ended by it, as it would have ended the process.
    out.flush();
    err.flush();
    SignalCleanup::endIfStopped();
    return code;
}
