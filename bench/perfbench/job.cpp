// The stitching job once on the given photographs (the weir set without files), with what it
// took:
//
//   perfbench --job [--surface KEY] [--all-pairs] [FILE...]
//
// --all-pairs matches every pair of photos, however many (StitchOptions::allPairs).
//
// A process of its own for one photo set, as a user's stitch would be. Time it from outside
// (/usr/bin/time) to include loading; the printed time covers the job alone.
#include "tables.h"

#include "engine/process/processsetup.h"
#include "engine/job/stitchjob.h"
#include "engine/stitcher/surfaces.h"

#include "common/stitchtestdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTextStream>
#include <QVector>

#include <utility>

using namespace Engine;

namespace PerfBench {

int jobRun(QStringList args, int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ProcessSetup::apply(ProcessSetup::Allocator::Defaults);

    QString surface = QString::fromLatin1(Surfaces::defaultSurface().key);
    const int surfaceAt = args.indexOf(QStringLiteral("--surface"));
    if (surfaceAt >= 0 && surfaceAt + 1 < args.size()) {
        surface = args.at(surfaceAt + 1);
        args.erase(args.begin() + surfaceAt, args.begin() + surfaceAt + 2);
    }
    StitchOptions options;
    options.allPairs = args.removeAll(QStringLiteral("--all-pairs")) > 0;
    if (args.isEmpty()) {
        for (int i = 1; i <= 3; ++i)
            args << StitchTestData::weirPath(QStringLiteral("weir_%1").arg(i));
    }

    QTextStream out(stdout);
    QTextStream err(stderr);

    QVector<QImage> sources;
    for (const QString &fileName : std::as_const(args)) {
        QImage image;
        if (!image.load(fileName)) {
            err << "cannot read " << fileName << "\n";
            return 2;
        }
        sources.append(image);
    }

    QElapsedTimer timer;
    timer.start();
    options.budget = MemoryBudget::besideHeld(); // as the window stitches
    const StitchResult result = runStitchJob(sources, surface, options);
    const qint64 ms = timer.elapsed();

    if (!result.succeeded()) {
        err << "no panorama (status " << result.status << ") " << result.message << "\n";
        return 1;
    }
    out << sources.size() << " images, " << surface << ": " << result.panorama.width() << " x "
        << result.panorama.height() << " in " << ms << " ms (" << result.joined.size() << " joined)\n";
    return 0;
}

} // namespace PerfBench
