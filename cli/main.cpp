// vistamosaicer-stitch: the app's stitching job on the command line (see StitchCommand).
#include "cli/stitchcommand.h"
#include "engine/allocatortuning.h"
#include "engine/appidentity.h"
#include "engine/photolimits.h"
#include "engine/threadlimit.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Engine;

int main(int argc, char *argv[])
{
    tuneAllocatorForStitching();
    applyThreadLimit();
    // No display needed: images are decoded, stitched and encoded without widgets.
    QCoreApplication app(argc, argv);
    // The app's names, so the stored JPEG quality is the app's own.
    AppIdentity::apply();
    PhotoLimits::applyToImageReader();

    QTextStream out(stdout);
    QTextStream err(stderr);
    return StitchCommand::run(QCoreApplication::arguments(), out, err);
}
