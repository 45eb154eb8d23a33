// Sets of photos of a flat subject with known placements, and how the flat surface recovers them.
//
//   flatset cut PICTURE FOLDER strip N [options]     a flight strip of N frames, left to right
//   flatset cut PICTURE FOLDER grid ROWS COLUMNS [options]
//                                                     strips flown back and forth, row by row
//   flatset page FILE [WIDTH HEIGHT]                 a page of text drawn by Qt (2480 x 3508)
//   flatset check FOLDER [-o PANORAMA]               stitch the frames onto the flat surface
//   flatset plain FOLDER -o PANORAMA                 the library's scans mode, as the program configures it
//   flatset scans FOLDER -o PANORAMA                 the library's scans mode as it comes
//
// cut options (tests/common/flatcutter.h): --width W --height H (800 x 600) of each frame; --step S
// (160) pixels of the picture between frames along a strip and --row-step S (half the frame's
// height) between strips; --zoom Z (1) frame pixels per picture pixel; --rotation D (2) degrees
// and --scale S (0.03) of the largest random turn and change of scale of a frame; --shear S (0)
// of the largest random shear and difference of scale between a frame's two directions (an
// affine, not a similar, frame); --noise N (1.5) grey levels; --gain G (0.05) largest exposure
// change; --seed.
//
// Each frame is the picture seen through its own affine map (frame pixel to picture pixel), kept
// in FOLDER/truth.txt beside the frames (frame_NNN.jpg, JPEG quality 95). check stitches them as
// the command line does, on every thread, and prints: the frames joined; the mosaic's geometry
// (every joined frame's corners in the panorama against the picture's, after the one best
// similarity, or affinity where the full affine model was chosen: the largest and root mean
// square distance in panorama pixels, and relative to the mosaic's longest side); the drift
// (the panorama aligned on the first frame alone: the last frame's worst corner, in pixels and
// relative to the distance between the first and last frames' centres), for the chained first
// placements and for the adjusted ones; the model chosen with both models' errors; the time.
#include "engine/job/panorama.h"
#include "engine/job/panoramafile.h"
#include "engine/job/keptregistration.h"
#include "engine/job/stitchjob.h"
#include "engine/input/imageconvert.h"
#include "engine/process/processsetup.h"
#include "engine/registration/flatadjuster.h"
#include "engine/registration/flatplacement.h"
#include "engine/stitcher/stitcherconfig.h"
#include "engine/stitcher/surfaces.h"
#include "common/flatcutter.h"
#include "processstatus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

#include <cmath>
#include <cstdio>

using namespace Engine;

namespace {

struct Frame
{
    QString name;
    cv::Matx23d toPicture; // frame pixel to picture pixel
};

int cut(const QStringList &args)
{
    if (args.size() < 4)
        return 2;
    const cv::Mat picture = cv::imread(args[0].toStdString(), cv::IMREAD_COLOR);
    if (picture.empty()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[0]));
        return 2;
    }
    const QString folder = args[1];
    const bool grid = args[2] == QLatin1String("grid");
    const int rows = grid ? args[3].toInt() : 1;
    const int columns = grid ? args.value(4).toInt() : args[3].toInt();
    FlatCutter::Options o;
    o.rowStep = -1;
    uint64_t seed = 1;
    for (int i = grid ? 5 : 4; i + 1 < args.size(); i += 2) {
        const QString key = args[i];
        const double value = args[i + 1].toDouble();
        if (key == QLatin1String("--width")) o.width = int(value);
        else if (key == QLatin1String("--height")) o.height = int(value);
        else if (key == QLatin1String("--step")) o.step = value;
        else if (key == QLatin1String("--row-step")) o.rowStep = value;
        else if (key == QLatin1String("--zoom")) o.zoom = value;
        else if (key == QLatin1String("--rotation")) o.rotation = value;
        else if (key == QLatin1String("--scale")) o.scale = value;
        else if (key == QLatin1String("--shear")) o.shear = value;
        else if (key == QLatin1String("--noise")) o.noise = value;
        else if (key == QLatin1String("--gain")) o.gain = value;
        else if (key == QLatin1String("--seed")) seed = uint64_t(value);
        else { std::fprintf(stderr, "unknown option %s\n", qPrintable(key)); return 2; }
    }
    if (o.rowStep < 0)
        o.rowStep = o.height / 2.0 / o.zoom;
    QDir().mkpath(folder);
    QFile truthFile(QDir(folder).filePath(QStringLiteral("truth.txt")));
    if (!truthFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 3;
    QTextStream truth(&truthFile);
    truth.setRealNumberPrecision(12);
    const std::vector<cv::Matx23d> maps = FlatCutter::flight(picture.size(), rows, columns, o, seed);
    cv::RNG rng(seed + 1);
    int number = 0;
    for (const cv::Matx23d &map : maps) {
        const cv::Mat frame = FlatCutter::cut(picture, map, o, rng);
        const QString name = QStringLiteral("frame_%1.jpg").arg(number++, 3, 10, QLatin1Char('0'));
        cv::imwrite(QDir(folder).filePath(name).toStdString(), frame, {cv::IMWRITE_JPEG_QUALITY, 95});
        truth << name;
        for (double v : map.val)
            truth << ' ' << v;
        truth << '\n';
    }
    std::printf("%d frames of %d x %d in %s\n", number, o.width, o.height, qPrintable(folder));
    return 0;
}

// A page of printed text: a title, justified paragraphs and a ruled table, so that a join across
// any of them shows.
int page(const QStringList &args)
{
    const int width = args.value(1, QStringLiteral("2480")).toInt();
    const int height = args.value(2, QStringLiteral("3508")).toInt();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int margin = width / 12;
    QFont title(QStringLiteral("DejaVu Serif"));
    title.setPixelSize(width / 28);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(margin, margin, width - 2 * margin, width / 14), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Survey of the Lower Meadows, Sheet 7"));
    QFont body(QStringLiteral("DejaVu Serif"));
    body.setPixelSize(width / 62);
    painter.setFont(body);
    const QString words = QStringLiteral(
        "The northern boundary follows the old hedge line from the mill race to the second stile, where the "
        "drainage ditch turns east. Measurements were taken with the chain along each field edge, and every "
        "corner post was checked against the previous sheet. Where the ground is soft the posts have moved by a "
        "hand's width or more; these are marked with a small circle and the distance from the original line. "
        "The water meadow below the weir floods most winters, so its boundary stones are set deeper than the rest. ");
    int y = margin + width / 10;
    const int lineHeight = body.pixelSize() * 3 / 2;
    int paragraph = 0;
    while (y < height * 55 / 100) {
        const QRect box(margin, y, width - 2 * margin, lineHeight * 7);
        painter.drawText(box, Qt::TextWordWrap | Qt::AlignJustify, QString::number(++paragraph) + QStringLiteral(". ") + words + words);
        y += lineHeight * 8;
    }
    // A ruled table: long straight lines across any join.
    painter.setPen(QPen(Qt::black, 3));
    const int rowsOfTable = 12;
    const int tableTop = y;
    for (int r = 0; r <= rowsOfTable; ++r)
        painter.drawLine(margin, tableTop + r * lineHeight, width - margin, tableTop + r * lineHeight);
    for (int c = 0; c <= 4; ++c)
        painter.drawLine(margin + c * (width - 2 * margin) / 4, tableTop, margin + c * (width - 2 * margin) / 4,
                         tableTop + rowsOfTable * lineHeight);
    for (int r = 0; r < rowsOfTable; ++r) {
        for (int c = 0; c < 4; ++c)
            painter.drawText(QRect(margin + c * (width - 2 * margin) / 4 + 12, tableTop + r * lineHeight,
                                   (width - 2 * margin) / 4 - 24, lineHeight),
                             Qt::AlignVCenter, QStringLiteral("Plot %1-%2  %3 ch").arg(r + 1).arg(c + 1).arg((r * 7 + c * 13) % 40 + 3));
    }
    y = tableTop + rowsOfTable * lineHeight + lineHeight * 2;
    while (y < height - margin - lineHeight * 7) {
        painter.drawText(QRect(margin, y, width - 2 * margin, lineHeight * 7), Qt::TextWordWrap | Qt::AlignJustify,
                         QString::number(++paragraph) + QStringLiteral(". ") + words + words);
        y += lineHeight * 8;
    }
    painter.end();
    return image.save(args[0]) ? 0 : 3;
}

std::vector<Frame> readTruth(const QString &folder)
{
    std::vector<Frame> frames;
    QFile file(QDir(folder).filePath(QStringLiteral("truth.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return frames;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() != 7)
            continue;
        Frame frame;
        frame.name = f[0];
        for (int k = 0; k < 6; ++k)
            frame.toPicture.val[k] = f[k + 1].toDouble();
        frames.push_back(frame);
    }
    return frames;
}

// The drift of placements (photo work pixels to panorama work pixels) of the joined frames: the
// panorama aligned on the first joined frame, the last one's worst corner in panorama pixels at
// full size, and that relative to the distance between the two frames' centres.
std::pair<double, double> drift(const std::vector<cv::Matx23d> &placements, const std::vector<int> &joined,
                                const std::vector<Frame> &frames, cv::Size size, double workScale)
{
    const Frame &first = frames[size_t(joined.front())];
    const Frame &last = frames[size_t(joined.back())];
    const cv::Matx23d scaleUp(workScale, 0, 0, 0, workScale, 0);
    // Picture point to panorama: through the first frame's own truth and placement.
    const cv::Matx23d pictureToPanorama = FlatPlacement::compose(
        placements.front(), FlatPlacement::compose(scaleUp, FlatPlacement::inverse(first.toPicture)));
    double worst = 0;
    for (const cv::Point2d &c : FlatCutter::corners(size)) {
        const cv::Point2d expected = FlatPlacement::apply(pictureToPanorama, FlatPlacement::apply(last.toPicture, c));
        const cv::Point2d found = FlatPlacement::apply(placements.back(), c * workScale);
        worst = std::max(worst, cv::norm(expected - found) / workScale);
    }
    const cv::Point2d middle(size.width / 2.0, size.height / 2.0);
    const double length =
        cv::norm(FlatPlacement::apply(pictureToPanorama, FlatPlacement::apply(first.toPicture, middle))
                 - FlatPlacement::apply(pictureToPanorama, FlatPlacement::apply(last.toPicture, middle)))
        / workScale;
    return {worst, length > 0 ? worst / length : 0};
}

// Records the first placements the flat surface's estimator chains, as the last group registered.
class ChainRecorder : public cv::detail::Estimator
{
public:
    cv::Ptr<cv::detail::Estimator> inner;
    std::vector<int> photos;
    std::vector<cv::detail::CameraParams> cameras;

private:
    bool estimate(const std::vector<cv::detail::ImageFeatures> &features,
                  const std::vector<cv::detail::MatchesInfo> &pairwise,
                  std::vector<cv::detail::CameraParams> &out) override
    {
        if (!(*inner)(features, pairwise, out))
            return false;
        photos.clear();
        for (const cv::detail::ImageFeatures &f : features)
            photos.push_back(f.img_idx);
        cameras = out;
        return true;
    }
};

QVector<QImage> readFrames(const QString &folder, const std::vector<Frame> &frames)
{
    QVector<QImage> images;
    for (const Frame &frame : frames)
        images.append(QImage(QDir(folder).filePath(frame.name)));
    return images;
}

int check(const QStringList &args)
{
    const QString folder = args.value(0);
    const QString output = args.indexOf(QStringLiteral("-o")) >= 0 ? args.value(args.indexOf(QStringLiteral("-o")) + 1)
                                                                     : QString();
    const std::vector<Frame> frames = readTruth(folder);
    const QVector<QImage> images = readFrames(folder, frames);
    if (frames.empty() || images.first().isNull())
        return 2;
    const cv::Size size(images.first().width(), images.first().height());

    const auto recorder = cv::makePtr<ChainRecorder>();
    cv::Ptr<FlatAdjuster> adjuster;
    StitchOptions options;
    options.adjustStitcher = [&](cv::Stitcher &stitcher) {
        recorder->inner = stitcher.estimator();
        stitcher.setEstimator(recorder);
        adjuster = stitcher.bundleAdjuster().dynamicCast<FlatAdjuster>();
    };
    QElapsedTimer timer;
    timer.start();
    const StitchResult result = runStitchJob(images, QStringLiteral("flat"), options);
    const double seconds = timer.elapsed() / 1000.0;
    if (!result.succeeded()) {
        std::printf("not stitched: status %d %s\n", result.status, qPrintable(result.message));
        return 1;
    }
    const KeptRegistration &registration = *result.registration;
    const std::vector<int> &joined = registration.group.photos;
    const double ws = registration.workScale;
    const FlatAdjuster::Choice choice = adjuster ? adjuster->lastChoice() : FlatAdjuster::Choice();
    const bool affine = choice.model == FlatAdjuster::Model::Full;

    std::vector<cv::Matx23d> placements;
    for (const cv::detail::CameraParams &camera : registration.group.cameras)
        placements.push_back(FlatPlacement::of(camera));
    // The placements of the photos at full size.
    const cv::Matx23d up(1 / ws, 0, 0, 0, 1 / ws, 0), down(ws, 0, 0, 0, ws, 0);
    std::vector<cv::Matx23d> truth, full;
    for (size_t k = 0; k < joined.size(); ++k) {
        truth.push_back(frames[size_t(joined[k])].toPicture);
        full.push_back(FlatPlacement::compose(up, FlatPlacement::compose(placements[k], down)));
    }
    const FlatCutter::Geometry g = FlatCutter::geometry(truth, full, size, affine);
    std::printf("joined %zu of %zu frames; panorama %d x %d; %.1f s, peak %.0f MiB\n", joined.size(), frames.size(),
                result.plan.size().width(), result.plan.size().height(), seconds, statusKiB("VmHWM") / 1024.0);
    std::printf("geometry (%s fit): worst corner %.2f px, rms %.2f px, of %.0f px: %.4f %% worst\n",
                affine ? "affine" : "similarity", g.worst, g.rms, g.longest, 100 * g.worst / g.longest);
    const auto adjusted = drift(placements, joined, frames, size, ws);
    std::printf("drift, adjusted: last frame's worst corner %.2f px, %.4f %% of the strip\n", adjusted.first,
                100 * adjusted.second);
    if (recorder->photos == joined) {
        std::vector<cv::Matx23d> chained;
        for (const cv::detail::CameraParams &camera : recorder->cameras)
            chained.push_back(FlatPlacement::of(camera));
        const auto chain = drift(chained, joined, frames, size, ws);
        std::printf("drift, chained first placements: %.2f px, %.4f %% of the strip\n", chain.first, 100 * chain.second);
    }
    if (choice.compared)
        std::printf("model: %s (rms partial %.3f px, full %.3f px; criterion partial %.0f, full %.0f)\n",
                    affine ? "full affine" : "partial affine", choice.partialRms, choice.fullRms,
                    choice.partialCriterion, choice.fullCriterion);
    if (!output.isEmpty()) {
        WriteFailure failure;
        if (!PanoramaFile::write(Panorama::fromResult(result), output, 90, failure))
            return 3;
    }
    return 0;
}

// The library's scans mode on the frames: as the program configures the library (plain) or as
// the library comes (scans).
int library(const QStringList &args, bool configured)
{
    const QString folder = args.value(0);
    const QString output = args.value(args.indexOf(QStringLiteral("-o")) + 1);
    const std::vector<Frame> frames = readTruth(folder);
    std::vector<cv::Mat> mats;
    for (const Frame &frame : frames)
        mats.push_back(cv::imread(QDir(folder).filePath(frame.name).toStdString(), cv::IMREAD_COLOR));
    const cv::Ptr<cv::Stitcher> stitcher = configured ? StitcherConfig::createPlainStitcher(QStringLiteral("flat"))
                                                      : cv::Stitcher::create(cv::Stitcher::SCANS);
    QElapsedTimer timer;
    timer.start();
    cv::Mat pano;
    const cv::Stitcher::Status status = stitcher->stitch(mats, pano);
    std::printf("status %d, joined %zu of %zu; panorama %d x %d; %.1f s, peak %.0f MiB\n", int(status),
                stitcher->component().size(), frames.size(), pano.cols, pano.rows, timer.elapsed() / 1000.0,
                statusKiB("VmHWM") / 1024.0);
    if (status == cv::Stitcher::OK && !output.isEmpty())
        cv::imwrite(output.toStdString(), pano, {cv::IMWRITE_JPEG_QUALITY, 90});
    return status == cv::Stitcher::OK ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    ProcessSetup::apply();
    // Qt draws the page's text without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    args.removeFirst();
    if (command == QLatin1String("cut"))
        return cut(args);
    if (command == QLatin1String("page") && !args.isEmpty())
        return page(args);
    if (command == QLatin1String("check"))
        return check(args);
    if (command == QLatin1String("plain") || command == QLatin1String("scans"))
        return library(args, command == QLatin1String("plain"));
    std::fprintf(stderr, "usage: flatset cut|page|check|plain|scans ... (see bench/flatset.cpp)\n");
    return 2;
}
