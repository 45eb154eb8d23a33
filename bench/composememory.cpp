// Measures what composing a panorama adds to the process's memory and sets it beside the
// estimate the stitching job refuses by (CompositionPlan::memoryNeeded).
//
//   composememory SURFACE SCALE FILE...
//
// The photos are scaled by SCALE (1 = their own size) and registered as the job registers
// them; then the heap's free memory is handed back (releaseFreedMemory), the peak resident
// size is reset (/proc/self/clear_refs) and the panorama is composed and converted to an
// image, as the job does. Prints one Markdown table row: the panorama, the largest warped
// photo, the measured peak above the resident size before composing, and the estimate.
#include "bench/processstatus.h"
#include "engine/process/allocatortuning.h"
#include "engine/process/processsetup.h"
#include "engine/compose/compositionplan.h"
#include "engine/input/imageconvert.h"
#include "engine/stitcher/stitcherconfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <opencv2/stitching.hpp>

using namespace Engine;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ProcessSetup::apply();
    QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream out(stdout);
    if (args.size() < 4) {
        QTextStream(stderr) << "usage: composememory SURFACE SCALE FILE...\n";
        return 2;
    }
    const QString surface = args.takeFirst();
    const double scale = args.takeFirst().toDouble();

    std::vector<cv::Mat> images;
    for (const QString &fileName : qAsConst(args)) {
        QImage image(fileName);
        if (scale != 1)
            image = image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        cv::Mat mat;
        qImageToMat(image, mat);
        images.push_back(mat);
    }
    const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(surface);
    if (!stitcher || stitcher->estimateTransform(images) != cv::Stitcher::OK) {
        QTextStream(stderr) << "the photos do not register\n";
        return 1;
    }
    const CompositionPlan plan = CompositionPlan::of(*stitcher, images);

    releaseFreedMemory();
    const qint64 before = statusKiB("VmRSS");
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        QTextStream(stderr) << "cannot reset the peak; the figure includes registration\n";
    clear.close();
    cv::Mat pano;
    stitcher->composePanorama(pano);
    QImage panorama;
    matToQImage(pano, panorama);
    const qint64 peak = statusKiB("VmHWM");

    const double measured = (peak - before) / 1024.0;
    const double estimate = plan.memoryNeeded() / 1048576.0;
    out << "| " << surface << " | " << scale << " | " << plan.photos << " | " << pano.cols << " x " << pano.rows
        << (QSize(pano.cols, pano.rows) == plan.size() ? "" : " (planned otherwise)") << " | "
        << QString::number(plan.largestWarped / 1e6, 'f', 1) << " | " << QString::number(measured, 'f', 0) << " | "
        << QString::number(estimate, 'f', 0) << " | " << QString::number(estimate / measured, 'f', 2) << " |\n";
    return 0;
}
