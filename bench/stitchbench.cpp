// Runs the stitching job once on the given photographs and prints what it took.
//
//   stitchbench [--surface KEY] [FILE...]
//
// Without files it stitches the weir set of the test photographs. Time it from outside
// (/usr/bin/time) to include loading; the printed time covers the job alone.
#include "engine/photolimits.h"
#include "engine/stitchjob.h"
#include "engine/surfaces.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QStringList>
#include <QTextStream>

#include <utility>

using namespace Engine;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PhotoLimits::applyToImageReader(); // read photos as the program does
    QStringList args = QCoreApplication::arguments().mid(1);

    QString surface = QString::fromLatin1(Surfaces::defaultSurface().key);
    const int surfaceAt = args.indexOf(QStringLiteral("--surface"));
    if (surfaceAt >= 0 && surfaceAt + 1 < args.size()) {
        surface = args.at(surfaceAt + 1);
        args.erase(args.begin() + surfaceAt, args.begin() + surfaceAt + 2);
    }
    if (args.isEmpty()) {
        for (int i = 1; i <= 3; ++i)
            args << QStringLiteral(VISTAMOSAICER_TESTDATA "/weir/weir_%1.jpg").arg(i);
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
    const StitchResult result = runStitchJob(sources, surface);
    const qint64 ms = timer.elapsed();

    if (!result.succeeded()) {
        err << "no panorama (status " << result.status << ") " << result.message << "\n";
        return 1;
    }
    out << sources.size() << " images, " << surface << ": " << result.panorama.width() << " x "
        << result.panorama.height() << " in " << ms << " ms\n";
    return 0;
}
