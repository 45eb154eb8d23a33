// 7. The engine against the plain library: the same configuration, but the library's own
// features stage and matcher (StitcherConfig::createPlainStitcher), stage by stage.
//
// Each stitch runs in a fresh process of its own (as vistamosaicer-stitch does), the two sides
// alternating; the table gives the medians per stage and the ratio of the totals. The rows with
// one thread run both sides with OPENCV_FOR_THREADS_NUM=1.
#include "tables.h"

#include "harness.h"
#include "pictures.h"
#include "stagetimers.h"

#include "engine/input/imageconvert.h"
#include "engine/process/processsetup.h"
#include "engine/stitcher/stitcherconfig.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <map>

using namespace Engine;

namespace PerfBench {

namespace {

// These names are both the column order of the table and the keys that runSide looks up in the
// child's output, so they must match the words engineChild prints before each equals sign.
const QStringList stageNames = {QStringLiteral("features"), QStringLiteral("matching"), QStringLiteral("cameras"),
                                QStringLiteral("exposure"), QStringLiteral("seams"),    QStringLiteral("warping"),
                                QStringLiteral("blending"), QStringLiteral("other"),    QStringLiteral("total")};

using Stages = std::map<QString, std::vector<double>>;

void runSide(const QString &side, const QStringList &files, int threads, Stages &into, QString &pano, double &peakMiB)
{
    QProcess child;
    child.setProcessEnvironment(environmentWithThreads(threads));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--engine-child"), side} + files);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        qFatal("an engine table child crashed (%s)", qPrintable(side));
    const QString text = QString::fromLatin1(child.readAllStandardOutput());
    for (const QString &name : stageNames) {
        const QRegularExpressionMatch m = QRegularExpression(name + QStringLiteral("=(\\S+)")).match(text);
        into[name].push_back(m.captured(1).toDouble());
    }
    pano = child.exitCode() == 0 ? QRegularExpression(QStringLiteral("pano=(\\S+)")).match(text).captured(1).replace(QLatin1Char('x'), QStringLiteral(" x "))
                                 : QStringLiteral("none");
    peakMiB = std::max(peakMiB, QRegularExpression(QStringLiteral("peak=(\\S+)")).match(text).captured(1).toDouble() / 1024);
}

} // namespace

int engineChild(const QString &side, const QStringList &files, int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Both sides as the program starts, with the allocator's defaults.
    ProcessSetup::apply(ProcessSetup::Allocator::Defaults);
    const std::vector<cv::Mat> mats = readMats(files); // read as the program reads photos

    const cv::Ptr<cv::Stitcher> stitcher = side == QLatin1String("engine")
                                               ? StitcherConfig::createStitcher(defaultSurface())
                                               : StitcherConfig::createPlainStitcher(defaultSurface());
    StageTimes times;
    wrapStages(*stitcher, times);
    cv::Mat pano;
    const int status = timeStitch(*stitcher, mats, pano, times);
    QTextStream(stdout) << "features=" << times.features << " matching=" << times.matching()
                        << " cameras=" << times.cameras << " exposure=" << times.exposure << " seams=" << times.seams
                        << " warping=" << times.warping << " blending=" << times.blending
                        << " other=" << times.composeOther() << " total=" << times.registration + times.composition
                        << " pano=" << pano.cols << "x" << pano.rows << " peak=" << statusKiB("VmHWM")
                        << " registration_peak=" << times.registrationPeakKiB << "\n";
    return status == cv::Stitcher::OK ? 0 : 1;
}

// Prints two rows per photo set, one per side, from medians over the child runs. The ratio and the
// verdict it carries stand on the engine's row only.
void benchEngine(const Options &options, Pictures &pictures)
{
    const int processes = options.runsOr(3, 1);
    out() << "\n## The engine against the plain library (surface \"" << defaultSurface() << "\"; " << processes
          << " fresh processes of each side, alternating; medians in ms)\n\n"
          << "| set | threads | side | features | matching | cameras | exposure | seams | warping | blending "
             "| other | total | ratio | panorama | peak MiB |\n"
          << "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    out().flush();

    struct Set
    {
        QString name;
        QStringList files;
        int threads;
    };
    const QStringList rich = pictures.richViews();
    // A thread count of 0 means no limit and is shown as "all". The last two sets repeat earlier
    // photos with one thread.
    std::vector<Set> sets = {{QStringLiteral("rich (6 of 1 MP)"), rich, 0},
                             {QStringLiteral("weir"), Pictures::weirFiles(), 0},
                             {QStringLiteral("flower"), Pictures::flowerFiles(), 0},
                             {QStringLiteral("rich (6 of 1 MP)"), rich, 1},
                             {QStringLiteral("weir"), Pictures::weirFiles(), 1}};
    // A quick run keeps just the first set, the rich one without a thread limit.
    if (options.quick)
        sets.resize(1);
    for (const Set &set : sets) {
        Stages library;
        Stages engine;
        QString libraryPano;
        QString enginePano;
        double libraryPeak = 0;
        double enginePeak = 0;
        for (int run = 0; run < processes; ++run) {
            // ABBA: the side that starts alternates from one pair of runs to the next.
            if (run % 2 == 0) {
                runSide(QStringLiteral("library"), set.files, set.threads, library, libraryPano, libraryPeak);
                runSide(QStringLiteral("engine"), set.files, set.threads, engine, enginePano, enginePeak);
            } else {
                runSide(QStringLiteral("engine"), set.files, set.threads, engine, enginePano, enginePeak);
                runSide(QStringLiteral("library"), set.files, set.threads, library, libraryPano, libraryPeak);
            }
        }
        // Below 1 the engine is faster: 1500 ms against 2000 ms gives 0.75.
        const double ratio = median(engine[QStringLiteral("total")]) / median(library[QStringLiteral("total")]);
        const QString threads = set.threads > 0 ? QString::number(set.threads) : QStringLiteral("all");
        // Pairs each label with a pointer to its results, so the sample vectors are not copied and
        // the address can later tell the two sides apart.
        for (const auto &side : {std::make_pair(QStringLiteral("plain library"), &library),
                                 std::make_pair(QStringLiteral("engine"), &engine)}) {
            out() << "| " << set.name << " | " << threads << " | " << side.first;
            for (const QString &name : stageNames)
                out() << " | " << num(median((*side.second)[name]), 0);
            const bool isEngine = side.second == &engine;
            out() << " | " << (isEngine ? num(ratio, 3) : QString()) << " | " << (isEngine ? enginePano : libraryPano)
                  << " | " << num(isEngine ? enginePeak : libraryPeak, 0) << " |\n";
        }
        out().flush();
    }
}

} // namespace PerfBench
