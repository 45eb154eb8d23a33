// 1. The program's whole job path against cv::Stitcher alone on the same pixels.
//
// Each side runs in processes of its own, several stitches in a row: the allocator's state
// that one side leaves behind (memory kept or given back) would otherwise change the page
// faults, and with them the time, of the other side's next stitch.
#include "tables.h"

#include "harness.h"
#include "pictures.h"
#include "programdriver.h"

#include "engine/process/processsetup.h"
#include "engine/input/imageconvert.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QImage>
#include <QRegularExpression>

#include <opencv2/stitching.hpp>

#include <utility>
#include <vector>

using namespace Engine;

namespace PerfBench {

namespace {

struct OverheadRun
{
    std::vector<double> ms;
    std::vector<double> faults;
    QString pano;
    QString md5;
};

void runOverheadChild(const QString &mode, int runs, const QStringList &files, OverheadRun &into)
{
    const QString text = runChild(QStringList{QStringLiteral("--overhead-child"), mode, QString::number(runs)} + files);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("pano=(\\S+) md5=(\\S+) ms=(\\S+) faults=(\\S+)")).match(text);
    if (!m.hasMatch())
        qFatal("unexpected output of a %s stitch process: %s", qPrintable(mode), qPrintable(text));
    into.pano = m.captured(1).replace(QLatin1Char('x'), QStringLiteral(" x "));
    into.md5 = m.captured(2);
    for (const QString &t : m.captured(3).split(QLatin1Char(','), Qt::SkipEmptyParts))
        into.ms.push_back(t.toDouble());
    for (const QString &f : m.captured(4).split(QLatin1Char(','), Qt::SkipEmptyParts))
        into.faults.push_back(f.toDouble());
}

} // namespace

// One process of one side: a stitch to warm up, then runs timed stitches of the files.
int overheadChild(const QString &mode, int runs, const QStringList &files, int argc, char **argv)
{
    // The program's side starts as the program does; the library's side keeps the defaults
    // ("program-default" is the program with the defaults too, for comparison).
    QApplication app(argc, argv);
    ProcessSetup::apply(mode == QLatin1String("program") ? ProcessSetup::Allocator::Tuned
                                                         : ProcessSetup::Allocator::Defaults);
    std::vector<double> times;
    std::vector<double> faults;
    QImage pano;
    if (mode == QLatin1String("library")) {
        // The same decoder as the program, converted once outside the timing.
        QVector<QImage> decoded;
        for (const QString &file : files)
            decoded.append(QImage(file));
        const std::vector<cv::Mat> mats = toMats(decoded);
        cv::Mat result;
        int status = -1;
        for (int run = 0; run <= runs; ++run) {
            const long before = minorFaults();
            const double ms = libraryStitch(mats, defaultSurface(), result, &status);
            if (run > 0) {
                times.push_back(ms);
                faults.push_back(double(minorFaults() - before));
            }
        }
        if (status != cv::Stitcher::OK)
            return 1;
        matToQImage(result, pano);
    } else {
        ProgramDriver driver;
        if (!driver.addFiles(files))
            return 1;
        const QImage *shown = nullptr;
        for (int run = 0; run <= runs; ++run) {
            const long before = minorFaults();
            const double ms = driver.stitch(&shown);
            if (run > 0) {
                times.push_back(ms);
                faults.push_back(double(minorFaults() - before));
            }
        }
        if (!shown)
            return 1;
        pano = *shown;
    }
    QTextStream stream(stdout);
    stream << "pano=" << pano.width() << "x" << pano.height() << " md5="
           << QCryptographicHash::hash(QByteArray::fromRawData(reinterpret_cast<const char *>(pano.constBits()),
                                                               int(pano.sizeInBytes())),
                                       QCryptographicHash::Md5)
                  .toHex()
           << " ms=";
    for (const double t : times)
        stream << num(t, 1) << ",";
    stream << " faults=";
    for (const double f : faults)
        stream << f << ",";
    stream << "\n";
    return 0;
}

void benchOverhead(const Options &options, Pictures &pictures)
{
    const int processes = options.runsOr(4, 1);
    const int runsEach = options.quick ? 1 : 4;
    out() << "\n## Stitch overhead (surface \"" << defaultSurface() << "\"; " << processes << " processes of each side, alternating, "
          << runsEach << " timed stitches each after one untimed)\n\n"
          << "| set | photos | panorama | program, median ms | cv::Stitcher alone, median ms | ratio "
             "| page faults per stitch, program / alone | same pixels |\n"
          << "|---|---|---|---|---|---|---|---|\n";

    std::vector<std::pair<QString, QStringList>> sets = {{QStringLiteral("weir"), Pictures::weirFiles()},
                                                         {QStringLiteral("flower"), Pictures::flowerFiles()}};
    if (options.quick)
        sets.erase(sets.begin()); // one small set shows that the path works
    for (const auto &set : sets) {
        QStringList files = set.second;
        if (options.quick) {
            // The smoke run only shows that the path works.
            files.clear();
            int i = 0;
            for (const QString &source : set.second) {
                const QImage image(source);
                files << pictures.path(QStringLiteral("%1_quarter_%2.png").arg(set.first).arg(++i));
                image.scaledToWidth(image.width() / 4, Qt::SmoothTransformation).save(files.last());
            }
        }
        OverheadRun program;
        OverheadRun library;
        for (int process = 0; process < processes; ++process) {
            const bool programFirst = process % 2 == 0;
            runOverheadChild(programFirst ? options.programMode() : QStringLiteral("library"), runsEach, files,
                             programFirst ? program : library);
            runOverheadChild(programFirst ? QStringLiteral("library") : options.programMode(), runsEach, files,
                             programFirst ? library : program);
        }
        const QSize size = QImage(files.first()).size();
        const double p = median(program.ms);
        const double l = median(library.ms);
        out() << "| " << set.first << " | " << files.size() << " of " << sizeText(size) << " | " << program.pano
              << " | " << num(p, 0) << " | " << num(l, 0) << " | " << num(p / l, 3) << " | "
              << num(median(program.faults), 0) << " / " << num(median(library.faults), 0) << " | "
              << (program.md5 == library.md5 && program.pano == library.pano ? "yes" : "no") << " |\n";
        out().flush();
    }
}

} // namespace PerfBench
