// vistamosaicer-stitch: the app's stitching job on the command line (see StitchCommand).
#include "cli/stitchcommand.h"
#include "engine/process/allocatortuning.h"
#include "engine/process/appidentity.h"
#include "engine/input/photolimits.h"
#include "engine/process/signalcleanup.h"
#include "engine/process/threadlimit.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

using namespace Engine;

int main(int argc, char *argv[])
{
    // Past a file size limit (ulimit -f) a write then fails with its reason and the temporary
    // is removed, instead of the signal ending the program halfway.
    std::signal(SIGXFSZ, SIG_IGN);
    // A write interrupted by Ctrl+C or a kill leaves no temporary behind.
    SignalCleanup::install();
    tuneAllocatorForStitching();
    applyThreadLimit();
    // No display needed: images are decoded, stitched and encoded without widgets.
    QCoreApplication app(argc, argv);
    // The app's names, so the stored JPEG quality is the app's own.
    AppIdentity::apply();
    PhotoLimits::applyToImageReader();

    QTextStream out(stdout);
    QTextStream err(stderr);
    return StitchCommand::run(StitchCommand::arguments(argc, argv), out, err);
}
