// 2. The conversions against cv::cvtColor doing the same conversion, each into a destination
// of the right size that is already there. (A new destination adds the kernel's work of
// mapping fresh pages, the same on both sides, and on this machine far more than the
// conversion itself.)
#include "tables.h"

#include "harness.h"

#include "engine/input/imageconvert.h"

#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

using namespace Engine;

namespace PerfBench {

// For each size the same random picture goes through four conversions per round, and the medians
// become megapixels per second. A ratio above 1 means the program's conversion is the faster one.
void benchConvert(const Options &options)
{
    const std::vector<double> sizes = options.quick ? std::vector<double>{0.1, 0.5} : std::vector<double>{1, 12, 50};
    out() << "\n## Conversions (megapixels per second, median; into an existing destination)\n\n"
          << "| megapixels | runs | qImageToMat | cvtColor BGRA to BGR | ratio | matToQImage | cvtColor BGR to BGRA | ratio |\n"
          << "|---|---|---|---|---|---|---|---|\n";
    for (const double mp : sizes) {
        // Solves for a 4:3 picture of the wanted area: 12 megapixels give sqrt(9,000,000) = 3000
        // rows and 4000 columns.
        const int height = int(std::lround(std::sqrt(mp * 1e6 * 3.0 / 4.0)));
        const int width = int(std::lround(height * 4.0 / 3.0));
        // Smaller pictures get more runs, 201 below 12 megapixels against 31 from 50 up; a quick
        // run does 2.
        const int runs = options.runsOr(mp >= 50 ? 31 : mp >= 12 ? 61 : 201, 2);

        QImage image(width, height, QImage::Format_RGB32);
        // The header shares the image's pixels without copying them, so the image must outlive it.
        // Passing bytesPerLine as the step keeps the rows aligned even if they are padded.
        cv::Mat header(height, width, CV_8UC4, image.bits(), size_t(image.bytesPerLine()));
        // Writes through the header into the image itself. The upper bound is exclusive, so 256
        // lets bytes reach 255.
        cv::randu(header, cv::Scalar::all(0), cv::Scalar::all(256));
        cv::Mat bgr;
        qImageToMat(image, bgr);

        std::vector<double> toMat, toMatCv, toImage, toImageCv;
        // Declared outside the run loop so that the buffers made in round 0 are reused by the
        // timed rounds.
        cv::Mat a, b, d;
        QImage c;
        for (int run = 0; run < runs + 1; ++run) {
            double ta = 0, tb = 0, tc = 0, td = 0;
            const auto programToMat = [&] { ta = timeMs([&] { qImageToMat(image, a); }); };
            const auto libraryToMat = [&] { tb = timeMs([&] { cv::cvtColor(header, b, cv::COLOR_BGRA2BGR); }); };
            const auto programToImage = [&] { tc = timeMs([&] { matToQImage(bgr, c); }); };
            const auto libraryToImage = [&] { td = timeMs([&] { cv::cvtColor(bgr, d, cv::COLOR_BGR2BGRA); }); };
            // The two directions swap in opposite phase: on even rounds the program goes first to
            // the matrix and the library first to the image.
            if (run % 2 == 0) {
                programToMat();
                libraryToMat();
                libraryToImage();
                programToImage();
            } else {
                libraryToMat();
                programToMat();
                programToImage();
                libraryToImage();
            }
            if (run == 0)
                continue; // allocates the destinations
            toMat.push_back(ta);
            toMatCv.push_back(tb);
            toImage.push_back(tc);
            toImageCv.push_back(td);
        }
        // Uses the rounded dimensions, not the nominal size: 1 megapixel becomes 1155 x 866, or
        // 1.00023.
        const double realMp = double(width) * height / 1e6;
        const auto rate = [&](const std::vector<double> &ms) { return realMp / (median(ms) / 1000.0); };
        out() << "| " << num(realMp, 1) << " | " << runs << " | " << num(rate(toMat), 0) << " | "
              << num(rate(toMatCv), 0) << " | " << num(rate(toMat) / rate(toMatCv), 2) << " | "
              << num(rate(toImage), 0) << " | " << num(rate(toImageCv), 0) << " | "
              << num(rate(toImage) / rate(toImageCv), 2) << " |\n";
        out().flush();
    }
}

} // namespace PerfBench
