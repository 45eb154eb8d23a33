// 6. Scale: the stitching job's stages against the number of photos, the library's ray
// adjustment (RayAdjuster, the engine's adjuster of small sets) against the sparse one solved by
// Ceres (CameraAdjuster, the engine's adjuster of larger sets), each on 2 threads and on all.
//
// The sets are views of 1 megapixel cut in two to six rows from the detailed picture
// (Pictures::grid), and one set of forty views of 20 megapixels. Each stitch runs in a fresh
// process (perfbench --scale-child SIDE FILE...), the sides taking turns; the table gives the
// medians per stage and the peak resident memory, after registration and in all. A panorama
// that would take more than 2 GiB to compose in one piece is composed in bands within 2 GiB
// (FullSizePanorama), as the job composes one that does not fit its budget.
#include "tables.h"

#include "harness.h"
#include "pictures.h"
#include "stagetimers.h"

#include "engine/compose/compositionplan.h"
#include "engine/compose/fullsizepanorama.h"
#include "engine/compose/memoryphotos.h"
#include "engine/imagefile/rowsink.h"
#include "engine/process/processsetup.h"
#include "engine/registration/photoregistration.h"
#include "engine/registration/rayadjuster.h"
#include "engine/stitcher/stitcherconfig.h"
#include "engine/stitcher/surfaces.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <map>

using namespace Engine;

namespace PerfBench {

namespace {

const QString librarySide = QStringLiteral("library");
const QString ceresSide = QStringLiteral("ceres");

// What a child prints, by name: times in ms, memory in KiB.
const QStringList fields = {QStringLiteral("features"),  QStringLiteral("matching"), QStringLiteral("cameras"),
                            QStringLiteral("exposure"),  QStringLiteral("seams"),    QStringLiteral("composing"),
                            QStringLiteral("total"),     QStringLiteral("registration_peak"),
                            QStringLiteral("peak"),      QStringLiteral("pairs"),    QStringLiteral("joined")};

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
    QString failure; // the registration's cv::Stitcher::Status where it failed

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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (side.threads > 0)
        environment.insert(QStringLiteral("OPENCV_FOR_THREADS_NUM"), QString::number(side.threads));
    else
        environment.remove(QStringLiteral("OPENCV_FOR_THREADS_NUM"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--scale-child"), side.adjuster} + files);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        qFatal("a scale table child crashed (%s)", qPrintable(side.name()));
    const QString text = QString::fromLatin1(child.readAllStandardOutput());
    if (child.exitCode() != 0) {
        runs.failure = QRegularExpression(QStringLiteral("status=(\\S+)")).match(text).captured(1);
        return;
    }
    for (const QString &field : fields) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\b") + field + QStringLiteral("=(\\S+)")).match(text);
        runs.values[field].push_back(m.captured(1).toDouble());
    }
    runs.panorama = QRegularExpression(QStringLiteral("pano=(\\S+)")).match(text).captured(1).replace(QLatin1Char('x'), QStringLiteral(" x "));
}

// Panoramas whose composing in one piece would take more than this are composed in bands within
// it, as the job composes a panorama that does not fit its budget.
constexpr qint64 composingBudget = qint64(2) << 30;

// Takes the rows composing hands out and keeps only the picture's size.
class SizeSink : public RowSink
{
public:
    bool begin(int width, int height) override
    {
        size = cv::Size(width, height);
        return true;
    }
    bool write(const cv::Mat &) override { return true; }
    bool finish() override { return true; }
    QString errorString() const override { return {}; }

    cv::Size size;
};

// The group composed as the job composes it, from the full-size photos and the cameras found at
// the work scale: in one piece by a fresh stitcher, or in bands by the band composer. The
// panorama's size; empty when composing failed.
cv::Size compose(const PhotoRegistration::Group &group, const std::vector<cv::Mat> &images, double registrationScale,
                 StageTimes &times)
{
    std::vector<cv::Size> sizes;
    for (const cv::Mat &image : images)
        sizes.push_back(image.size());
    const cv::Size first = sizes.at(size_t(group.photos.front()));
    const double workScale = CompositionInput::scaleForResolution(StitcherConfig::registrationResolution, first);
    std::vector<cv::detail::CameraParams> cameras = group.cameras;
    for (cv::detail::CameraParams &camera : cameras) {
        camera.focal *= workScale / registrationScale;
        camera.ppx *= workScale / registrationScale;
        camera.ppy *= workScale / registrationScale;
    }
    CompositionInput input = CompositionInput::fromValues(
        cameras, group.photos, sizes, workScale,
        CompositionInput::scaleForResolution(StitcherConfig::seamEstimationResolution, first),
        *Surfaces::find(defaultSurface()));
    if (CompositionPlan::of(input).memoryNeeded() > composingBudget) {
        wrapStages(input, times);
        FullSizePanorama panorama(input, std::make_shared<MemoryPhotos>(images));
        SizeSink sink;
        if (panorama.prepare() && panorama.compose(sink, 1, QRect(), MemoryBudget::limit(composingBudget)))
            return sink.size;
        QTextStream(stderr) << "composing in bands failed: " << panorama.errorString() << "\n";
        return cv::Size();
    }
    std::vector<cv::Mat> groupImages;
    for (const int photo : group.photos)
        groupImages.push_back(images[size_t(photo)]);
    const cv::Ptr<cv::Stitcher> composer = StitcherConfig::createStitcher(defaultSurface());
    wrapStages(*composer, times);
    cv::Mat pano;
    if (composer->setTransform(groupImages, cameras) == cv::Stitcher::OK)
        composer->composePanorama(pano);
    return pano.size();
}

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

} // namespace

int scaleChild(const QString &side, const QStringList &files, int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ProcessSetup::apply(); // as the program's main() does
    const std::vector<cv::Mat> images = readMats(files); // read as the program reads photos

    // Registration as the job runs it: the photos at the work scale, a configured stitcher's
    // stages.
    StageTimes times;
    PhotoRegistration::Result registration;
    {
        const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(defaultSurface());
        if (side == librarySide)
            useLibraryAdjuster(*stitcher);
        wrapStages(*stitcher, times);
        std::vector<cv::Size> sizes;
        for (const cv::Mat &image : images)
            sizes.push_back(image.size());
        const double workScale = PhotoRegistration::workScale(sizes);
        std::vector<cv::Mat> work;
        for (const cv::Mat &image : images)
            work.push_back(PhotoRegistration::atWorkScale(image, workScale));
        registration = timeRegistration(stitcher, work, workScale, PhotoRegistration::Options(), times);
    }
    if (registration.status != cv::Stitcher::OK) {
        QTextStream(stdout) << "status=" << registration.status << "\n";
        return 1;
    }

    const PhotoRegistration::Group &group = registration.groups.front();
    cv::Size pano;
    const double composing = timeMs([&] { pano = compose(group, images, registration.workScale, times); });
    if (pano.empty())
        return 1;

    QTextStream(stdout) << "features=" << times.features
                        << " matching=" << times.registration - times.features - times.cameras
                        << " cameras=" << times.cameras << " exposure=" << times.exposureEstimate
                        << " seams=" << times.seams << " composing=" << composing
                        << " total=" << times.registration + composing
                        << " registration_peak=" << times.registrationPeakKiB << " peak=" << statusKiB("VmHWM")
                        << " pairs=" << registration.matchedPairs << " joined=" << group.photos.size()
                        << " pano=" << pano.width << "x" << pano.height << "\n";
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
          << "| photos | rows | megapixels each | adjuster, threads | pairs matched | features | matching | "
             "cameras | exposure estimate | seams | composing | total | peak after registration, MiB | "
             "peak, MiB | panorama (photos joined) |\n"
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
                out() << " | | | | | | | | | | | did not stitch"
                      << (side.failure.isEmpty() ? QString() : QStringLiteral(" (status ") + side.failure + QLatin1Char(')'))
                      << " |\n";
                continue;
            }
            const auto sec = [&](const QString &field) { return num(side.median(field) / 1000, 2); };
            const auto mib = [&](const QString &field) { return num(side.median(field) / 1024, 0); };
            out() << " | " << side.median(QStringLiteral("pairs")) << " of " << count * (count - 1) / 2 << " | "
                  << sec(QStringLiteral("features")) << " | " << sec(QStringLiteral("matching")) << " | "
                  << sec(QStringLiteral("cameras")) << " | " << sec(QStringLiteral("exposure")) << " | "
                  << sec(QStringLiteral("seams")) << " | " << sec(QStringLiteral("composing")) << " | "
                  << sec(QStringLiteral("total")) << " | " << mib(QStringLiteral("registration_peak")) << " | "
                  << mib(QStringLiteral("peak")) << " | " << side.panorama << " ("
                  << side.median(QStringLiteral("joined")) << ") |\n";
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
