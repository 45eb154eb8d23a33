// Exposure: the exposure estimate against the number of photos, the library's block gains
// (BlocksGainCompensator: every pair of blocks visited, dense matrices, a dense solve) against
// the engine's (SparseBlocksGainCompensator: the same equations solved sparsely).
//
// The input is what the seam stage gives a compensator for a grid of 1 MP photos (as the scale
// table cuts them): the views at the seam scale (0.1 MP), warped onto the sphere with the
// cameras they were cut with, written once as PNG files. Each side feeds them in fresh processes
// (perfbench --exposure-child SIDE DIR), taking turns, and writes its gain maps, which are
// compared here: the largest difference of a gain and the pixels that differ once each side's
// gains are applied.
#include "tables.h"

#include "harness.h"
#include "pictures.h"

#include "engine/process/allocatortuning.h"
#include "engine/process/processsetup.h"
#include "engine/stitcher/stitcherconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/stitching.hpp>

#include <map>

using namespace Engine;

namespace PerfBench {

namespace {

struct Side
{
    QString key;
    int threads; // 0: all
    QString name;
};

const std::vector<Side> sides = {{QStringLiteral("library"), 0, QStringLiteral("library")},
                                 {QStringLiteral("sparse"), 2, QStringLiteral("sparse, 2 threads")},
                                 {QStringLiteral("sparse"), 0, QStringLiteral("sparse, all threads")}};

struct SeamInput
{
    std::vector<cv::Point> corners;
    std::vector<cv::UMat> images;
    std::vector<cv::UMat> masks;
};

QString imageFile(const QString &dir, const char *kind, size_t i)
{
    return QDir(dir).filePath(QStringLiteral("%1_%2.png").arg(QLatin1String(kind)).arg(i + 1));
}

// The grid's views at the seam scale of 1 MP photos, warped as the seam stage warps them, into dir.
void writeInput(Pictures &pictures, int rows, int columns, int spanColumns, double scale, const QString &dir)
{
    QDir().mkpath(dir);
    const cv::Size size(int(std::lround(1155 * scale)), int(std::lround(866 * scale)));
    const ViewCutter::Series series = Pictures::gridSeries(rows, columns, size.width, size.height, spanColumns);
    const std::vector<cv::Mat> views = ViewCutter::cut(pictures.detailedPicture(), series);
    const cv::Matx33d k = ViewCutter::intrinsics(size.width, size.height, series.fovDegrees);
    const cv::Ptr<cv::detail::RotationWarper> warper = cv::SphericalWarper().create(float(k(0, 0)));
    QFile corners(QDir(dir).filePath(QStringLiteral("corners.txt")));
    if (!corners.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(corners.fileName()));
    QTextStream text(&corners);
    for (size_t i = 0; i < views.size(); ++i) {
        const cv::Mat kf = cv::Mat(k), rf = cv::Mat(ViewCutter::rotation(series.views[i]).t());
        cv::Mat k32, r32, warped, mask;
        kf.convertTo(k32, CV_32F);
        rf.convertTo(r32, CV_32F);
        const cv::Point corner = warper->warp(views[i], k32, r32, cv::INTER_LINEAR, cv::BORDER_REFLECT, warped);
        warper->warp(cv::Mat(views[i].size(), CV_8U, cv::Scalar(255)), k32, r32, cv::INTER_NEAREST,
                     cv::BORDER_CONSTANT, mask);
        cv::imwrite(imageFile(dir, "warped", i).toStdString(), warped);
        cv::imwrite(imageFile(dir, "mask", i).toStdString(), mask);
        text << corner.x << " " << corner.y << "\n";
    }
}

SeamInput readInput(const QString &dir)
{
    SeamInput input;
    QFile corners(QDir(dir).filePath(QStringLiteral("corners.txt")));
    if (!corners.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(corners.fileName()));
    QTextStream text(&corners);
    for (size_t i = 0;; ++i) {
        int x = 0, y = 0;
        text >> x >> y;
        if (text.status() != QTextStream::Ok)
            break;
        input.corners.emplace_back(x, y);
        input.images.push_back(cv::imread(imageFile(dir, "warped", i).toStdString()).getUMat(cv::ACCESS_READ).clone());
        input.masks.push_back(
            cv::imread(imageFile(dir, "mask", i).toStdString(), cv::IMREAD_GRAYSCALE).getUMat(cv::ACCESS_READ).clone());
    }
    return input;
}

QString gainsFile(const QString &dir, const QString &side)
{
    return QDir(dir).filePath(QStringLiteral("gains-%1.yml.gz").arg(side));
}

std::vector<cv::Mat> readGains(const QString &file)
{
    std::vector<cv::Mat> gains;
    const cv::FileStorage storage(file.toStdString(), cv::FileStorage::READ);
    if (storage.isOpened())
        storage["gains"] >> gains;
    return gains;
}

// The largest gain difference, and the pixels of the photos that differ (and by how much at
// most) between the warped photos with the one side's gains applied and with the other's.
void compare(const SeamInput &input, std::vector<cv::Mat> a, std::vector<cv::Mat> b, double &gain, long &pixels,
             double &levels)
{
    gain = levels = 0;
    pixels = 0;
    if (a.size() != input.images.size() || b.size() != a.size()) {
        gain = -1;
        return;
    }
    cv::detail::BlocksGainCompensator first, second;
    first.setMatGains(a);
    second.setMatGains(b);
    for (size_t i = 0; i < a.size(); ++i) {
        gain = std::max(gain, cv::norm(a[i], b[i], cv::NORM_INF));
        cv::Mat one = input.images[i].getMat(cv::ACCESS_READ).clone(), other = one.clone();
        first.apply(int(i), input.corners[i], one, input.masks[i]);
        second.apply(int(i), input.corners[i], other, input.masks[i]);
        cv::Mat difference;
        cv::absdiff(one, other, difference);
        difference.setTo(cv::Scalar::all(0), input.masks[i].getMat(cv::ACCESS_READ) == 0);
        levels = std::max(levels, cv::norm(difference, cv::NORM_INF));
        cv::Mat channels = difference.reshape(1, difference.rows * difference.cols);
        cv::reduce(channels, channels, 1, cv::REDUCE_MAX);
        pixels += cv::countNonZero(channels);
    }
}

void runSide(const Side &side, const QString &dir, std::map<QString, std::vector<double>> &values, QString &blocks)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setProcessEnvironment(environmentWithThreads(side.threads));
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--exposure-child"), side.key, dir});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        qFatal("an exposure table child failed (%s)", qPrintable(side.name));
    const QString text = QString::fromLatin1(child.readAllStandardOutput());
    for (const char *field : {"feed", "peak"})
        values[QLatin1String(field)].push_back(
            QRegularExpression(QStringLiteral("\\b%1=(\\S+)").arg(QLatin1String(field))).match(text).captured(1).toDouble());
    blocks = QRegularExpression(QStringLiteral("blocks=(\\S+)")).match(text).captured(1);
}

} // namespace

int exposureChild(const QString &side, const QString &dir, int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ProcessSetup::apply(); // as the program's main() does
    SeamInput input = readInput(dir);
    const cv::Ptr<cv::detail::ExposureCompensator> compensator =
        side == QLatin1String("library") ? StitcherConfig::createPlainStitcher(defaultSurface())->exposureCompensator()
                                         : StitcherConfig::createExposureCompensator();
    long blocks = 0;
    for (const cv::UMat &image : input.images)
        blocks += long((image.cols + 31) / 32) * ((image.rows + 31) / 32);

    // The feed's own peak: the peak is reset to what the process holds before it.
    releaseFreedMemory();
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const long long before = statusKiB("VmRSS");
    const double feed = timeMs([&] { compensator->feed(input.corners, input.images, input.masks); });
    const long long peak = statusKiB("VmHWM") - before;

    std::vector<cv::Mat> gains;
    compensator->getMatGains(gains);
    cv::FileStorage storage(gainsFile(dir, side).toStdString(), cv::FileStorage::WRITE);
    storage << "gains" << gains;
    QTextStream(stdout) << "feed=" << feed << " peak=" << peak << " blocks=" << blocks << "\n";
    return 0;
}

void benchExposure(const Options &options, Pictures &pictures)
{
    const int processes = options.runsOr(1, 1);
    const std::vector<std::pair<int, int>> layouts =
        options.quick ? std::vector<std::pair<int, int>>{{2, 5}}
                      : std::vector<std::pair<int, int>>{{2, 6}, {3, 8}, {4, 12}, {4, 18}, {6, 16}, {6, 24}};
    const int spanColumns = options.quick ? 5 : 24;
    const double scale = std::sqrt(StitcherConfig::seamEstimationResolution); // of a 1 MP photo
    out() << "\n## Exposure estimate (the seam stage's input for grids of 1 MP views, 32 x 32 blocks at 0.1 MP; "
          << processes << " fresh process(es) of each side, taking turns; medians)\n\n"
          << "| photos | blocks |";
    for (const Side &side : sides)
        out() << " " << side.name << ", s | " << side.name << ", peak MiB |";
    out() << " largest gain difference | photos' pixels differing (of all), most levels |\n|---|---|";
    for (size_t s = 0; s < sides.size(); ++s)
        out() << "---|---|";
    out() << "---|---|\n";
    out().flush();

    for (const auto &layout : layouts) {
        const int count = layout.first * layout.second;
        if (!options.photoCounts.isEmpty() && !options.photoCounts.contains(count))
            continue;
        const QString dir = pictures.path(QStringLiteral("seam_%1x%2").arg(layout.first).arg(layout.second));
        writeInput(pictures, layout.first, layout.second, spanColumns, options.quick ? 0.1 : scale, dir);
        std::vector<std::map<QString, std::vector<double>>> values(sides.size());
        QString blocks;
        for (int run = 0; run < processes; ++run)
            for (size_t s = 0; s < sides.size(); ++s) {
                const size_t which = (s + size_t(run)) % sides.size();
                runSide(sides[which], dir, values[which], blocks);
            }
        const SeamInput input = readInput(dir);
        double gain = 0, levels = 0;
        long pixels = 0, all = 0;
        compare(input, readGains(gainsFile(dir, QStringLiteral("library"))),
                readGains(gainsFile(dir, QStringLiteral("sparse"))), gain, pixels, levels);
        for (const cv::UMat &mask : input.masks)
            all += cv::countNonZero(mask);
        out() << "| " << count << " | " << blocks << " |";
        for (const auto &side : values)
            out() << " " << num(median(side.at(QStringLiteral("feed"))) / 1000, 3) << " | "
                  << num(median(side.at(QStringLiteral("peak"))) / 1024, 1) << " |";
        out() << " " << QString::number(gain, 'g', 2) << " | " << pixels << " (" << all << "), " << levels << " |\n";
        out().flush();
    }
}

} // namespace PerfBench
