// 6. Scale: the stitching job's stages against the number of photos, matching the candidate
// pairs (the engine) against matching every pair (StitchOptions::allPairs).
//
// The sets are views of 1 megapixel cut in two to four rows from the detailed picture
// (Pictures::grid), and one set of twelve views of 24 megapixels. Each stitch runs in a fresh
// process (perfbench --scale-child SIDE FILE...), the two sides alternating; the table gives
// the medians per stage and the peak resident memory, after registration and in all.
#include "tables.h"

#include "harness.h"
#include "pictures.h"
#include "stagetimers.h"

#include "engine/input/imageconvert.h"
#include "engine/input/photolimits.h"
#include "engine/registration/candidatepairs.h"
#include "engine/registration/featurecache.h"
#include "engine/registration/photoregistration.h"
#include "engine/stitcher/stitcherconfig.h"
#include "engine/process/threadlimit.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <map>

using namespace Engine;

namespace PerfBench {

namespace {

const QString candidatesSide = QStringLiteral("candidates");
const QString allPairsSide = QStringLiteral("all-pairs");

// What a child prints, by name: times in ms, memory in KiB.
const QStringList fields = {QStringLiteral("features"), QStringLiteral("pass"),    QStringLiteral("matching"),
                            QStringLiteral("cameras"),  QStringLiteral("composing"), QStringLiteral("total"),
                            QStringLiteral("registration_peak"), QStringLiteral("peak"), QStringLiteral("pairs"),
                            QStringLiteral("joined")};

struct Runs
{
    std::map<QString, std::vector<double>> values;
    QString panorama = QStringLiteral("-");

    double median(const QString &field) const
    {
        const auto found = values.find(field);
        return found == values.end() || found->second.empty() ? 0 : PerfBench::median(found->second);
    }
};

void runSide(const QString &side, const QStringList &files, Runs &runs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--scale-child"), side} + files);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        qFatal("a scale table child crashed (%s)", qPrintable(side));
    const QString text = QString::fromLatin1(child.readAllStandardOutput());
    if (child.exitCode() != 0)
        return;
    for (const QString &field : fields) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\b") + field + QStringLiteral("=(\\S+)")).match(text);
        runs.values[field].push_back(m.captured(1).toDouble());
    }
    runs.panorama = QRegularExpression(QStringLiteral("pano=(\\S+)")).match(text).captured(1).replace(QLatin1Char('x'), QStringLiteral(" x "));
}

} // namespace

int scaleChild(const QString &side, const QStringList &files, int argc, char **argv)
{
    applyThreadLimit(); // both sides, as the program does
    QCoreApplication app(argc, argv);
    const std::vector<cv::Mat> images = readMats(files); // read as the program reads photos

    // Registration as the job runs it: the photos at the work scale, a configured stitcher's
    // stages.
    StageTimes times;
    PhotoRegistration::Result registration;
    double pass = 0;
    {
        const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(defaultSurface());
        const cv::Ptr<FeatureCache> features = stitcher->featuresFinder().dynamicCast<FeatureCache>();
        wrapStages(*stitcher, times);
        std::vector<cv::Size> sizes;
        for (const cv::Mat &image : images)
            sizes.push_back(image.size());
        const double workScale = PhotoRegistration::workScale(sizes);
        std::vector<cv::Mat> work;
        for (const cv::Mat &image : images)
            work.push_back(PhotoRegistration::atWorkScale(image, workScale));
        PhotoRegistration::Options options;
        options.allPairs = side == allPairsSide;
        registration = timeRegistration(stitcher, work, workScale, options, times);
        // The candidate pass once more on the same features, for its time alone.
        if (registration.candidatePairs > 0)
            pass = timeMs([&] { CandidatePairs::of(features->photos()); });
    }
    if (registration.status != cv::Stitcher::OK)
        return 1;

    // Composing as the job does it: a fresh stitcher given the group's photos and cameras.
    const PhotoRegistration::Group &group = registration.groups.front();
    std::vector<cv::Mat> groupImages;
    for (const int photo : group.photos)
        groupImages.push_back(images[size_t(photo)]);
    const cv::Ptr<cv::Stitcher> composer = StitcherConfig::createStitcher(defaultSurface());
    wrapStages(*composer, times);
    std::vector<cv::detail::CameraParams> cameras = group.cameras;
    const double rescale = PhotoRegistration::workScale({groupImages.front().size()}) / registration.workScale;
    for (cv::detail::CameraParams &camera : cameras) {
        camera.focal *= rescale;
        camera.ppx *= rescale;
        camera.ppy *= rescale;
    }
    cv::Mat pano;
    const double composing = timeMs([&] {
        if (composer->setTransform(groupImages, cameras) == cv::Stitcher::OK)
            composer->composePanorama(pano);
    });
    if (pano.empty())
        return 1;

    QTextStream(stdout) << "features=" << times.features << " pass=" << pass
                        << " matching=" << times.registration - times.features - times.cameras - pass
                        << " cameras=" << times.cameras << " composing=" << composing
                        << " total=" << times.registration + composing
                        << " registration_peak=" << times.registrationPeakKiB << " peak=" << statusKiB("VmHWM")
                        << " pairs=" << registration.matchedPairs << " joined=" << group.photos.size()
                        << " pano=" << pano.cols << "x" << pano.rows << "\n";
    return 0;
}

void benchScale(const Options &options, Pictures &pictures)
{
    const int processes = options.runsOr(2, 1);
    struct Layout
    {
        int rows;
        int columns;
        double megapixels;
    };
    const std::vector<Layout> layouts =
        options.quick ? std::vector<Layout>{{2, 2, 0.1}, {2, 5, 0.1}}
                      : std::vector<Layout>{{2, 6, 1}, {3, 8, 1}, {4, 9, 1}, {4, 12, 1}, {4, 18, 1}, {2, 6, 24}};
    const int spanColumns = options.quick ? 5 : 18; // the widest grid spans the picture

    out() << "\n## Scale (views cut in rows from the detailed picture, neighbours sharing 35 %; surface \""
          << defaultSurface() << "\"; " << processes
          << " fresh processes of each side, alternating; medians, times in s)\n\n"
          << "| photos | rows | megapixels each | side | pairs matched | features | candidate pass | matching | "
             "cameras | composing | total | peak after registration, MiB | peak, MiB | panorama (photos joined) |\n"
          << "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    out().flush();

    std::map<std::pair<int, QString>, double> oneSizeTotals; // by count and side, of the first size
    for (const Layout &layout : layouts) {
        const QStringList files = pictures.grid(layout.rows, layout.columns, layout.megapixels, spanColumns);
        Runs candidates;
        Runs allPairs;
        for (int run = 0; run < processes; ++run) {
            // ABBA: the side that starts alternates from one pair of runs to the next.
            if (run % 2 == 0) {
                runSide(candidatesSide, files, candidates);
                runSide(allPairsSide, files, allPairs);
            } else {
                runSide(allPairsSide, files, allPairs);
                runSide(candidatesSide, files, candidates);
            }
        }
        const int count = layout.rows * layout.columns;
        for (const auto &side : {std::make_pair(candidatesSide, &candidates), std::make_pair(allPairsSide, &allPairs)}) {
            const Runs &runs = *side.second;
            const QString name = side.first == candidatesSide ? QStringLiteral("candidate pairs") : QStringLiteral("all pairs");
            if (runs.values.empty()) {
                out() << "| " << count << " | " << layout.rows << " | " << layout.megapixels << " | " << name
                      << " | | | | | | | | | | did not stitch |\n";
                continue;
            }
            const auto s = [&](const QString &field) { return num(runs.median(field) / 1000, 2); };
            const auto mib = [&](const QString &field) { return num(runs.median(field) / 1024, 0); };
            out() << "| " << count << " | " << layout.rows << " | " << layout.megapixels << " | "
                  << name << " | "
                  << runs.median(QStringLiteral("pairs")) << " of " << count * (count - 1) / 2 << " | "
                  << s(QStringLiteral("features")) << " | "
                  << (side.first == candidatesSide ? s(QStringLiteral("pass")) : QStringLiteral("-")) << " | "
                  << s(QStringLiteral("matching")) << " | " << s(QStringLiteral("cameras")) << " | "
                  << s(QStringLiteral("composing")) << " | " << s(QStringLiteral("total")) << " | "
                  << mib(QStringLiteral("registration_peak")) << " | " << mib(QStringLiteral("peak")) << " | "
                  << runs.panorama << " (" << runs.median(QStringLiteral("joined")) << ") |\n";
            if (layout.megapixels == layouts.front().megapixels)
                oneSizeTotals[{count, side.first}] = runs.median(QStringLiteral("total"));
        }
        out().flush();
    }

    // Growth from the first set to the others, each side (the sets of the first size).
    out() << "\nGrowth: the time against the " << layouts.front().rows * layouts.front().columns << " photos' time,";
    const double base = oneSizeTotals[{layouts.front().rows * layouts.front().columns, candidatesSide}];
    const double baseAll = oneSizeTotals[{layouts.front().rows * layouts.front().columns, allPairsSide}];
    for (const auto &entry : oneSizeTotals) {
        if (entry.first.second != candidatesSide || entry.first.first == layouts.front().rows * layouts.front().columns)
            continue;
        const double all = oneSizeTotals[{entry.first.first, allPairsSide}];
        out() << " " << entry.first.first << " photos: "
              << (base > 0 && entry.second > 0 ? num(entry.second / base, 1) + QStringLiteral("x") : QStringLiteral("-"))
              << " (all pairs " << (baseAll > 0 && all > 0 ? num(all / baseAll, 1) + QStringLiteral("x") : QStringLiteral("-"))
              << ");";
    }
    out() << "\n";
    out().flush();
}

} // namespace PerfBench
