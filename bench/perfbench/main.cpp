// Measures what the program adds around the stitcher, how fast its pieces are, and how the view
// keeps up with a large panorama. Prints Markdown tables of medians of repeated runs.
//
//   perfbench [--quick] [--runs N] [--only PART[,PART...]] [--untuned] [--keep DIR] [--photos N[,N...]]
//   perfbench --job [--surface KEY] [--all-pairs] [FILE...]
//   perfbench --longwork [--switch-to KEY] [FILE...]
//
// PART is one of overhead, convert, add, view, memory, scale, exposure, engine, autocrop (all by default). --quick works on
// small pictures with one or two runs each: a smoke run of a few seconds whose figures mean
// nothing. --runs replaces every part's own number of runs (processes for overhead and
// memory). --untuned runs the program's side of overhead and memory without the allocator
// settings the program starts with. --keep writes the generated pictures into DIR and leaves
// them there (otherwise a temporary folder is used). --rich names the detailed picture the
// engine and scale tables cut their sets rich in features from (the wide weir picture otherwise).
// --photos limits the scale and exposure tables to their sets of those numbers of photos.
//
// --job runs the stitching job once on the files (the weir set without files) and prints the
// panorama's size and the job's time, nothing else (job.cpp). --longwork times the window's
// preview, Cancel at each stage and the surface switch (longwork.cpp).
//
// Runs of the two sides of a comparison alternate (ABBA order) so that drift of the machine
// falls on both alike.
//
// Each table is a file of its own (tables.h lists them); harness.h, ProgramDriver and Pictures
// are what they share.
#include "harness.h"
#include "pictures.h"
#include "programdriver.h"
#include "tables.h"

#include "app/startup.h"
#include "engine/process/processsetup.h"

#include "common/stitchtestdata.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <opencv2/core.hpp>

#include <cstdlib>
#include <cstring>

using namespace Engine;

using namespace PerfBench;

int main(int argc, char **argv)
{
    // Widgets are drawn offscreen unless a platform was asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    if (argc >= 4 && std::strcmp(argv[1], "--overhead-child") == 0) {
        QStringList files;
        for (int i = 4; i < argc; ++i)
            files << QString::fromLocal8Bit(argv[i]);
        return overheadChild(QString::fromLatin1(argv[2]), std::atoi(argv[3]), files, argc, argv);
    }
    if (argc >= 3 && std::strcmp(argv[1], "--engine-child") == 0) {
        QStringList files;
        for (int i = 3; i < argc; ++i)
            files << QString::fromLocal8Bit(argv[i]);
        return engineChild(QString::fromLatin1(argv[2]), files, argc, argv);
    }
    if (argc >= 3 && std::strcmp(argv[1], "--scale-child") == 0) {
        QStringList files;
        for (int i = 3; i < argc; ++i)
            files << QString::fromLocal8Bit(argv[i]);
        return scaleChild(QString::fromLatin1(argv[2]), files, argc, argv);
    }
    if (argc == 4 && std::strcmp(argv[1], "--exposure-child") == 0)
        return exposureChild(QString::fromLatin1(argv[2]), QString::fromLocal8Bit(argv[3]), argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--job") == 0) {
        QStringList args;
        for (int i = 2; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return jobRun(args, argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--longwork") == 0) {
        QStringList args;
        for (int i = 2; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return longWorkRun(args, argc, argv);
    }
    if (argc >= 3 && std::strcmp(argv[1], "--memory-child") == 0) {
        QStringList files;
        for (int i = 3; i < argc; ++i)
            files << QString::fromLocal8Bit(argv[i]);
        return memoryChild(QString::fromLatin1(argv[2]), files, argc, argv);
    }

    // This process stands in for the program (the library's sides run in child processes).
    Q_INIT_RESOURCE(vistamosaicer);
    QApplication app(argc, argv);
    ProcessSetup::apply();
    QStandardPaths::setTestModeEnabled(true); // the bench keeps off the user's settings

    Options options;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--quick")) {
            options.quick = true;
        } else if (arg == QLatin1String("--runs") && i + 1 < args.size()) {
            options.runs = args.at(++i).toInt();
        } else if (arg == QLatin1String("--only") && i + 1 < args.size()) {
            options.parts = args.at(++i).split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (arg == QLatin1String("--untuned")) {
            options.untuned = true;
        } else if (arg == QLatin1String("--rich") && i + 1 < args.size()) {
            options.richPicture = args.at(++i);
        } else if (arg == QLatin1String("--keep") && i + 1 < args.size()) {
            options.keepDir = args.at(++i);
        } else if (arg == QLatin1String("--photos") && i + 1 < args.size()) {
            for (const QString &count : args.at(++i).split(QLatin1Char(','), Qt::SkipEmptyParts))
                options.photoCounts << count.toInt();
        } else {
            QTextStream(stderr) << "usage: perfbench [--quick] [--runs N] [--only overhead,convert,add,view,memory,scale,exposure,engine,autocrop]"
                                   " [--untuned] [--rich PICTURE] [--keep DIR] [--photos N[,N...]]\n"
                                   "       perfbench --job [--surface KEY] [--all-pairs] [FILE...]\n";
            return 2;
        }
    }

    // Every table works on the test photographs: a missing one ends the run here, named, as
    // does a missing --rich picture.
    QString missing = StitchTestData::missingPhotoMessage();
    if (missing.isEmpty() && !options.richPicture.isEmpty() && !QFileInfo(options.richPicture).isFile())
        missing = QStringLiteral("missing picture: ") + options.richPicture;
    if (!missing.isEmpty()) {
        QTextStream(stderr) << missing << "\n";
        return 2;
    }

    QTemporaryDir temporary;
    QString dir = options.keepDir;
    if (dir.isEmpty())
        dir = temporary.path();
    QDir().mkpath(dir);

    // The program's own look, so that the viewer paints its style-sheet background too.
    QFile styleFile(QStringLiteral(":/style.css"));
    if (styleFile.open(QIODevice::ReadOnly))
        app.setStyleSheet(Startup::styleSheetFromBytes(styleFile.readAll()));

    out() << "# perfbench" << (options.quick ? " (quick smoke run: the figures mean nothing)" : "") << "\n\n"
          << "Threads: " << QThread::idealThreadCount() << ", OpenCV threads: " << cv::getNumThreads()
          << ", load average at start: " << loadAverage() << "\n";
    out().flush();

    Pictures pictures(options, dir);
    ProgramDriver driver;
    if (options.wants(QStringLiteral("overhead")))
        benchOverhead(options, pictures);
    if (options.wants(QStringLiteral("convert")))
        benchConvert(options);
    if (options.wants(QStringLiteral("add")))
        benchAdd(options, pictures, driver);
    if (options.wants(QStringLiteral("view")))
        benchView(options, pictures, driver);
    if (options.wants(QStringLiteral("memory")))
        benchMemory(options, pictures);
    if (options.wants(QStringLiteral("scale")))
        benchScale(options, pictures);
    if (options.wants(QStringLiteral("exposure")))
        benchExposure(options, pictures);
    if (options.wants(QStringLiteral("engine")))
        benchEngine(options, pictures);
    if (options.wants(QStringLiteral("autocrop")))
        benchAutoCrop(options);

    out() << "\nLoad average at end: " << loadAverage() << "\n";
    if (!driver.warnings.isEmpty())
        out() << "Warnings seen: " << driver.warnings.join(QStringLiteral("; ")) << "\n";
    return 0;
}
