// Scale: the stitching job's stages against the number of photos, the library's ray adjustment
// (RayAdjuster, the engine's adjuster of small sets) against the sparse one solved by Ceres
// (CameraAdjuster, the engine's adjuster of larger sets), each on 2 threads and on all.
//
// The sets are views of 1 megapixel cut in two to six rows from the detailed picture
// (Pictures::grid), and one set of forty views of 20 megapixels. Each stitch is the command
// line's job in a fresh process (perfbench --scale-child SIDE FILE...), the sides taking turns:
// its budget, the photos read and kept as it keeps them, the panorama composed as it composes
// (band by band into a sink that drops the rows, where it does not fit one piece). The table
// gives the medians of the job's stages as its progress tells them and the peak resident memory,
// as the seams' stage begins and in all.
#include "tables.h"

#include "harness.h"
#include "pictures.h"

#include "engine/compose/fullsizepanorama.h"
#include "engine/imagefile/rowsink.h"
#include "engine/input/photoreader.h"
#include "engine/job/jobbudget.h"
#include "engine/job/jobphotos.h"
#include "engine/job/jobprogress.h"
#include "engine/job/memorybudget.h"
#include "engine/job/stitchjob.h"
#include "engine/process/processsetup.h"
#include "engine/registration/rayadjuster.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <opencv2/stitching.hpp>

#include <map>

using namespace Engine;

namespace PerfBench {

namespace {

const QString librarySide = QStringLiteral("library");
const QString ceresSide = QStringLiteral("ceres");

// What a child prints, by name: times in ms, memory in KiB.
const QStringList fields = {QStringLiteral("reading"),  QStringLiteral("features"), QStringLiteral("matching"),
                            QStringLiteral("cameras"),  QStringLiteral("seams"),    QStringLiteral("composing"),
                            QStringLiteral("total"),    QStringLiteral("registration_peak"),
                            QStringLiteral("peak"),     QStringLiteral("draws"),    QStringLiteral("joined")};

struct Side
{
    QString adjuster;
    int threads; // 0: all

    QString name() const
    {
        return (adjuster == librarySide ? QStringLiteral("library") : QStringLiteral("Ceres"))
               + QStringLiteral(", ") + (threads > 0 ? QString::number(threads) : QStringLiteral("all"));
    }
};

struct Runs
{
    std::map<QString, std::vector<double>> values;
    QString panorama = QStringLiteral("-");
    QString failure; // why the job gave no panorama

    double median(const QString &field) const
    {
        const auto found = values.find(field);
        return found == values.end() || found->second.empty() ? 0 : PerfBench::median(found->second);
    }
};

void runSide(const Side &side, const QStringList &files, Runs &runs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setProcessEnvironment(environmentWithThreads(side.threads));
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--scale-child"), side.adjuster} + files);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        qFatal("a scale table child crashed (%s)", qPrintable(side.name()));
    const QString text = QString::fromUtf8(child.readAllStandardOutput());
    if (child.exitCode() != 0) {
        runs.failure = text.trimmed();
        return;
    }
    for (const QString &field : fields) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\b") + field + QStringLiteral("=(\\S+)")).match(text);
        runs.values[field].push_back(m.captured(1).toDouble());
    }
    runs.panorama = QRegularExpression(QStringLiteral("pano=(\\S+)")).match(text).captured(1).replace(QLatin1Char('x'), QStringLiteral(" x "));
}

// Takes the rows composing hands out and keeps only the picture's size, as a file would take them.
class SizeSink : public RowSink
{
public:
    bool begin(int width, int height) override
    {
        size = QSize(width, height);
        return true;
    }
    bool write(const cv::Mat &) override { return true; }
    bool finish() override { return true; }
    QString errorString() const override { return {}; }

    QSize size;
};

// The job's stages as its progress tells them: the time from each report to the next goes to
// the stage of the first, and the peak memory is taken as the seams' stage begins.
class StageClock
{
public:
    void report(const JobProgress::Report &report)
    {
        const Clock::time_point now = Clock::now();
        ms[int(stage)] += std::chrono::duration<double, std::milli>(now - since).count();
        stage = report.stage;
        since = now;
        if (stage >= JobStage::ExposureAndSeams && registrationPeak == 0)
            registrationPeak = statusKiB("VmHWM");
    }
    double of(JobStage which) const { return ms[int(which)]; }

    double ms[int(JobStage::Writing) + 1] = {};
    JobStage stage = JobStage::ReadingPhotos;
    Clock::time_point since = Clock::now();
    long long registrationPeak = 0;
};

// The library's ray adjustment in place of the configured adjuster, with its settings.
void useLibraryAdjuster(cv::Stitcher &stitcher)
{
    const cv::Ptr<cv::detail::BundleAdjusterBase> configured = stitcher.bundleAdjuster();
    const cv::Ptr<RayAdjuster> library = cv::makePtr<RayAdjuster>();
    library->setConfThresh(configured->confThresh());
    library->setRefinementMask(configured->refinementMask());
    library->setTermCriteria(configured->termCriteria());
    stitcher.setBundleAdjuster(library);
}

// The photos read as the command line reads them: each decoded, kept for the job as the budget
// allows, read again by the job otherwise.
JobPhotos readPhotos(const QStringList &files, const MemoryBudget &budget)
{
    QVector<QImage> decoded;
    QVector<QSize> sizes;
    qint64 kept = 0;
    for (const QString &file : files) {
        const PhotoReader::Result read = PhotoReader::read(file);
        if (!read.succeeded())
            qFatal("cannot read %s", qPrintable(file));
        sizes << read.image.size();
        kept += read.image.sizeInBytes();
        decoded << (JobBudget::keepsDecoded(kept, budget) ? read.image : QImage());
    }
    return JobPhotos::fromFiles(files, sizes, decoded);
}

} // namespace

int scaleChild(const QString &side, const QStringList &files, int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ProcessSetup::apply(); // as the program's main() does

    // The command line's job: its budget (the system's), the photos kept as it keeps them, a
    // panorama too large for one piece composed band by band into the file (here a sink that
    // drops the rows).
    StitchOptions options;
    options.budget = MemoryBudget::forPhotosToRead(std::nullopt);
    options.largePanorama = StitchOptions::LargePanorama::ComposeLater;
    if (side == librarySide)
        options.adjustStitcher = useLibraryAdjuster;
    StageClock clock;
    JobProgress progress([&](const JobProgress::Report &report) { clock.report(report); });
    options.progress = &progress;
    const Clock::time_point start = Clock::now();
    const JobPhotos photos = readPhotos(files, options.budget);
    const StitchResult result = runStitchJob(photos, QVector<PhotoMetadata>(), defaultSurface(), options);
    QSize pano = result.panorama.size();
    if (result.succeeded() && result.fullSize) {
        SizeSink sink;
        if (result.fullSize->compose(sink, 1, QRect(), std::nullopt, {}, &progress))
            pano = sink.size;
    }
    clock.report({JobStage::Writing});
    const double total = msSince(start);
    if (pano.isEmpty()) {
        QTextStream(stdout) << (result.message.isEmpty() ? QStringLiteral("no panorama") : result.message) << "\n";
        return 1;
    }

    QTextStream(stdout) << "reading=" << clock.of(JobStage::ReadingPhotos)
                        << " features=" << clock.of(JobStage::FindingFeatures)
                        << " matching=" << clock.of(JobStage::Matching)
                        << " cameras=" << clock.of(JobStage::AdjustingCameras)
                        << " seams=" << clock.of(JobStage::ExposureAndSeams)
                        << " composing=" << clock.of(JobStage::Composing) + clock.of(JobStage::Writing)
                        << " total=" << total << " registration_peak=" << clock.registrationPeak
                        << " peak=" << statusKiB("VmHWM") << " draws=" << result.drawsTried
                        << " joined=" << result.joined.size() << " pano=" << pano.width() << "x" << pano.height() << "\n";
    return 0;
}

void benchScale(const Options &options, Pictures &pictures)
{
    const int processes = options.runsOr(1, 1);
    struct Layout
    {
        int rows;
        int columns;
        double megapixels;
    };
    const std::vector<Layout> layouts =
        options.quick ? std::vector<Layout>{{2, 2, 0.1}, {2, 5, 0.1}}
                      : std::vector<Layout>{{2, 6, 1},   {3, 8, 1},  {4, 9, 1},  {4, 12, 1},
                                            {4, 18, 1},  {6, 24, 1}, {4, 10, 20}};
    const int spanColumns = options.quick ? 5 : 24; // the widest grid spans the picture
    const std::vector<Side> sides = {{librarySide, 2}, {ceresSide, 2}, {librarySide, 0}, {ceresSide, 0}};

    out() << "\n## Scale (views cut in rows from the detailed picture, neighbours sharing 35 %; surface \""
          << defaultSurface() << "\"; the library's ray adjustment against Ceres, on 2 threads and on all "
          << QThread::idealThreadCount() << "; " << processes
          << " fresh process(es) of each side, taking turns; medians, times in s)\n\n"
          << "| photos | rows | megapixels each | adjuster, threads | reading | features | matching | cameras | "
             "exposure and seams | composing | total | peak after registration, MiB | peak, MiB | draws | "
             "panorama (photos joined) |\n"
          << "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    out().flush();

    std::map<QString, std::map<int, double>> totals, peaks; // by side and count, 1 MP sets
    for (const Layout &layout : layouts) {
        const int count = layout.rows * layout.columns;
        if (!options.photoCounts.isEmpty() && !options.photoCounts.contains(count))
            continue;
        const QStringList files = pictures.grid(layout.rows, layout.columns, layout.megapixels, spanColumns);
        std::vector<Runs> runs(sides.size());
        for (int run = 0; run < processes; ++run) {
            // The side that starts turns from one round to the next.
            for (size_t s = 0; s < sides.size(); ++s) {
                const size_t which = (s + size_t(run)) % sides.size();
                runSide(sides[which], files, runs[which]);
            }
        }
        for (size_t s = 0; s < sides.size(); ++s) {
            const Runs &side = runs[s];
            out() << "| " << count << " | " << layout.rows << " | " << layout.megapixels << " | " << sides[s].name();
            if (side.values.empty()) {
                out() << " | | | | | | | | | | | did not stitch: " << side.failure << " |\n";
                continue;
            }
            const auto sec = [&](const QString &field) { return num(side.median(field) / 1000, 2); };
            const auto mib = [&](const QString &field) { return num(side.median(field) / 1024, 0); };
            out() << " | " << sec(QStringLiteral("reading")) << " | " << sec(QStringLiteral("features")) << " | "
                  << sec(QStringLiteral("matching")) << " | " << sec(QStringLiteral("cameras")) << " | "
                  << sec(QStringLiteral("seams")) << " | " << sec(QStringLiteral("composing")) << " | "
                  << sec(QStringLiteral("total")) << " | " << mib(QStringLiteral("registration_peak")) << " | "
                  << mib(QStringLiteral("peak")) << " | " << side.median(QStringLiteral("draws")) << " | "
                  << side.panorama << " (" << side.median(QStringLiteral("joined")) << ") |\n";
            if (layout.megapixels == layouts.front().megapixels) {
                totals[sides[s].name()][count] = side.median(QStringLiteral("total"));
                peaks[sides[s].name()][count] = side.median(QStringLiteral("peak"));
            }
        }
        out().flush();
    }

    // Growth from the smallest set to the others, each side (the sets of the first size).
    const int base = layouts.front().rows * layouts.front().columns;
    out() << "\nGrowth: time and peak memory against the " << base << " photos, each side:";
    for (const Side &side : sides) {
        out() << "\n- " << side.name() << ":";
        const std::map<int, double> &time = totals[side.name()], &peak = peaks[side.name()];
        for (const auto &entry : time) {
            const double t0 = time.count(base) ? time.at(base) : 0, p0 = peak.count(base) ? peak.at(base) : 0;
            if (entry.first == base || t0 <= 0 || entry.second <= 0)
                continue;
            out() << " " << entry.first << " photos " << num(entry.second / t0, 1) << "x; "
                  << num(peak.at(entry.first) / p0, 2) << "x;";
        }
    }
    out() << "\n";
    out().flush();
}

} // namespace PerfBench
