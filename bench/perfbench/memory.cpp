// 5. Peak resident memory of one stitch, through the program and through cv::Stitcher alone,
// each in a process of its own.
#include "tables.h"

#include "harness.h"
#include "pictures.h"
#include "programdriver.h"

#include "engine/process/processsetup.h"

#include <QApplication>
#include <QImage>
#include <QRegularExpression>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/stitching.hpp>

#include <vector>

using namespace Engine;

namespace PerfBench {

namespace {

// One child's report after parsing: memory in MiB, time in milliseconds, and the panorama size as
// text ready for the table heading.
struct ChildResult
{
    double peakMiB = 0;
    double loadedMiB = 0;
    double faults = 0;
    double ms = 0;
    QString pano;
};

// Runs one stitch in a child process and reads the single line that memoryChild() prints. Output
// that does not match ends the whole benchmark, so a failed stitch can't enter the medians as
// zeros.
ChildResult runMemoryChild(const QString &mode, const QStringList &files)
{
    const QString text = runChild(QStringList{QStringLiteral("--memory-child"), mode} + files);
    // This pattern and the print at the end of memoryChild() must change together. The numeric
    // fields accept digits only, which is why the child rounds its time: "ms=12.5" would not
    // match.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("peak_kib=(\\d+) loaded_kib=(\\d+) faults=(\\d+) ms=(\\d+) pano=(\\S+)")).match(text);
    if (!m.hasMatch())
        qFatal("unexpected output of the %s memory run: %s", qPrintable(mode), qPrintable(text));
    // The child reports KiB, so 2048 becomes 2 MiB; a size such as 5000x1200 becomes "5000 x
    // 1200".
    return {m.captured(1).toDouble() / 1024.0, m.captured(2).toDouble() / 1024.0, m.captured(3).toDouble(),
            m.captured(4).toDouble(), m.captured(5).replace(QLatin1Char('x'), QStringLiteral(" x "))};
}

} // namespace

// The child side of the memory comparison: one stitch of the given files, then the peak.
int memoryChild(const QString &mode, const QStringList &files, int argc, char **argv)
{
    long long loaded = 0; // resident once the photos are decoded, before the stitch
    long faults = 0;      // page faults of the stitch
    double ms = 0.0;
    QSize panoSize;
    if (mode == QLatin1String("library")) {
        std::vector<cv::Mat> images;
        for (const QString &file : files)
            images.push_back(cv::imread(file.toStdString(), cv::IMREAD_COLOR));
        loaded = statusKiB("VmRSS");
        cv::Mat pano;
        int status = -1;
        faults = minorFaults();
        ms = libraryStitch(images, defaultSurface(), pano, &status, Stitcher::Plain);
        faults = minorFaults() - faults;
        if (status != cv::Stitcher::OK)
            return 1;
        panoSize = QSize(pano.cols, pano.rows);
    } else {
        QApplication app(argc, argv);
        // Started as the program's main() starts; "program-default" with the allocator's defaults.
        ProcessSetup::apply(mode == QLatin1String("program") ? ProcessSetup::Allocator::Tuned
                                                             : ProcessSetup::Allocator::Defaults);
        ProgramDriver driver;
        if (!driver.addFiles(files))
            return 1;
        loaded = statusKiB("VmRSS");
        const QImage *pano = nullptr;
        faults = minorFaults();
        ms = driver.stitch(&pano);
        faults = minorFaults() - faults;
        if (!pano)
            return 1;
        panoSize = pano->size();
    }
    QTextStream(stdout) << "peak_kib=" << statusKiB("VmHWM") << " loaded_kib=" << loaded << " faults=" << faults
                        << " ms=" << qRound(ms)
                        << " pano=" << panoSize.width() << "x" << panoSize.height() << "\n";
    return 0;
}

void benchMemory(const Options &options, Pictures &pictures)
{
    // The parent creates the files before a child starts, which keeps the cost of cutting them out
    // of the measurements.
    const QStringList files = options.quick ? pictures.windows(2, 0.05) : pictures.windows(6, 12);
    const int runs = options.runsOr(3, 1);
    const QSize size = QImage(files.first()).size();
    std::vector<double> program, library, programLoaded, libraryLoaded, programFaults, libraryFaults, programMs,
        libraryMs;
    QString pano;
    for (int run = 0; run < runs; ++run) {
        // Even runs start with the program and odd runs with the library: program, library,
        // library, program, and so on. This spreads any drift of the machine over both sides.
        for (const bool programSide : {run % 2 == 0, run % 2 != 0}) {
            const ChildResult r = runMemoryChild(programSide ? options.programMode() : QStringLiteral("library"), files);
            (programSide ? program : library).push_back(r.peakMiB);
            (programSide ? programLoaded : libraryLoaded).push_back(r.loadedMiB);
            (programSide ? programFaults : libraryFaults).push_back(r.faults);
            (programSide ? programMs : libraryMs).push_back(r.ms);
            // The last child supplies the size for the heading, so the table can only be written
            // after the runs.
            pano = r.pano;
        }
    }
    // Kept for the ratio as well as the cells: 900 MiB against 1000 MiB gives 0.900, and a value
    // below 1 means the program peaks lower.
    const double p = median(program);
    const double l = median(library);
    out() << "\n## Memory (one stitch of " << files.size() << " photos of " << sizeText(size) << ", panorama " << pano
          << "; " << runs << " processes of each side, alternating)\n\n"
          << "| | resident with the photos loaded, median MiB | peak resident, median MiB | stitch, median ms "
             "| page faults of the stitch, median |\n"
          << "|---|---|---|---|---|\n"
          << "| program" << (options.untuned ? " (allocator defaults)" : "") << " | " << num(median(programLoaded), 0)
          << " | " << num(p, 0) << " | " << num(median(programMs), 0) << " | " << num(median(programFaults), 0)
          << " |\n"
          << "| cv::imread + the plain library | " << num(median(libraryLoaded), 0) << " | " << num(l, 0) << " | "
          << num(median(libraryMs), 0) << " | " << num(median(libraryFaults), 0) << " |\n"
          << "| ratio | | " << num(p / l, 3) << " | | |\n";
    out().flush();
}

} // namespace PerfBench
