// 8. Auto Crop on 100 megapixels: the finder of the largest covered rectangle, the packing of
// the library's 8-bit mask into the bit mask the program keeps, the cut of that mask on Crop,
// and its memory per pixel.
//
// The panorama's row is the weir photos' own coverage (stitched on the default surface),
// enlarged smoothly to 100 megapixels and thresholded, so its borders are as fine-stepped as a
// real panorama's of that size. Two more rows bracket the finder: a mask covered everywhere,
// and random pixels, half of them covered, which no stitch makes but which gives the finder the
// most work.
#include "tables.h"

#include "harness.h"
#include "pictures.h"

#include "engine/crop/coveragemask.h"
#include "engine/crop/largestrectangle.h"
#include "engine/job/stitchjob.h"

#include <QImage>
#include <QVector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

using namespace Engine;

namespace PerfBench {

namespace {

constexpr double goalMs = 500.0;

struct MaskCase
{
    QString name;
    cv::Mat bytes; // as the library gives it: 8 bits per pixel, non-zero covered
    bool goal;     // the panorama's row, the one the goal is about
};

cv::Mat toBytes(const QImage &mask)
{
    cv::Mat bytes(mask.height(), mask.width(), CV_8UC1);
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x)
            bytes.at<uchar>(y, x) = CoverageMask::isCovered(mask, x, y) ? 255 : 0;
    }
    return bytes;
}

} // namespace

void benchAutoCrop(const Options &options)
{
    const double megapixels = options.quick ? 1.0 : 100.0;
    const int runs = options.runsOr(21, 2);

    QVector<QImage> photos;
    for (const QString &file : Pictures::weirFiles()) {
        const QImage photo(file);
        photos << (options.quick ? photo.scaledToWidth(photo.width() / 4, Qt::SmoothTransformation) : photo);
    }
    const StitchResult weir = runStitchJob(photos, defaultSurface());
    if (!weir.succeeded())
        qFatal("the weir photos did not stitch for the Auto Crop table");
    photos.clear();

    const double aspect = double(weir.coverage.width()) / weir.coverage.height();
    const int height = int(std::lround(std::sqrt(megapixels * 1e6 / aspect)));
    const cv::Size size(int(std::lround(height * aspect)), height);

    std::vector<MaskCase> cases;
    {
        cv::Mat enlarged;
        cv::resize(toBytes(weir.coverage), enlarged, size, 0, 0, cv::INTER_LINEAR);
        cv::threshold(enlarged, enlarged, 127, 255, cv::THRESH_BINARY);
        cases.push_back({QStringLiteral("weir panorama's coverage, enlarged"), enlarged, true});
    }
    cases.push_back({QStringLiteral("everything covered"), cv::Mat(size, CV_8UC1, cv::Scalar(255)), false});
    {
        cv::Mat noise(size, CV_8UC1);
        cv::RNG(8).fill(noise, cv::RNG::UNIFORM, 0, 2);
        cases.push_back({QStringLiteral("random pixels, half covered (no stitch makes these)"), noise * 255, false});
    }

    out() << "\n## Auto Crop (" << num(megapixels, 0) << " megapixels, median of " << runs << " runs)\n\n"
          << "| mask | size | bytes per pixel | packing the 8-bit mask, ms | finder, ms | cut on Crop, ms | rectangle found "
             "| goal | met |\n"
          << "|---|---|---|---|---|---|---|---|---|\n";
    for (MaskCase &c : cases) {
        QImage mask;
        std::vector<double> pack, find, cut;
        QRect found;
        for (int run = 0; run < runs; ++run) {
            pack.push_back(timeMs([&] { mask = CoverageMask::fromMat(c.bytes); }));
            find.push_back(timeMs([&] { found = largestCoveredRectangle(mask); }));
            // Crop cuts the mask at an offset off the byte grid, as a user's rectangle lies.
            const QRect kept(13, 7, mask.width() - 20, mask.height() - 10);
            QImage piece;
            cut.push_back(timeMs([&] { piece = CoverageMask::cut(mask, kept); }));
        }
        c.bytes.release();
        const double bytesPerPixel = double(mask.sizeInBytes()) / (double(mask.width()) * mask.height());
        const double findMs = median(find);
        out() << "| " << c.name << " | " << sizeText(mask.size()) << " | " << num(bytesPerPixel, 3) << " | "
              << num(median(pack), 1) << " | " << num(findMs, 1) << " | " << num(median(cut), 1) << " | "
              << sizeText(found.size()) << " at (" << found.x() << ", " << found.y() << ") | "
              << (c.goal ? QStringLiteral("finder under %1 ms").arg(goalMs) : QString()) << " | "
              << (c.goal ? (findMs < goalMs ? "yes" : "no") : "") << " |\n";
        out().flush();
    }
}

} // namespace PerfBench
