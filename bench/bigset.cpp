// Makes a set of large overlapping photos for measuring the job on big panoramas: views cut from
// one detailed picture (tests/common/viewcutter.h) in a grid of rows, written as JPEG quality 95.
//
//   bigset PICTURE FOLDER ROWS COLUMNS WIDTH HEIGHT FOV OVERLAP
//
// Each view is WIDTH x HEIGHT pixels with a horizontal field of view of FOV degrees; neighbours
// share OVERLAP of their width across and of their height down. The picture is taken as a flat
// scene with the narrowest field of view that still holds every view (so the views see as much of
// its detail as they can) and is enlarged on the fly: each view samples it with bilinear
// interpolation, one view at a time, so that memory follows one view. A view without lens
// distortion is a perspective warp of the picture, which OpenCV computes on every core (the
// cutter's own per-pixel maps take a minute for a view of 100 MP). Prints the picture's field
// of view and the size of the spherical panorama the set should make.
#include "common/viewcutter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double radians(double degrees)
{
    return degrees * CV_PI / 180;
}

// Whether every view's border lands inside the picture, with a small margin, when the picture
// spans sourceFov degrees.
bool viewsInside(const ViewCutter::Series &series, cv::Size picture, double sourceFov)
{
    const cv::Matx33d sourceK = ViewCutter::intrinsics(picture.width, picture.height, sourceFov);
    const cv::Matx33d viewKInv = ViewCutter::intrinsics(series.width, series.height, series.fovDegrees).inv();
    const double margin = 0.01;
    for (const ViewCutter::View &view : series.views) {
        const cv::Matx33d viewToSource = sourceK * ViewCutter::rotation(view).t();
        for (int i = 0; i <= 16; ++i) {
            const double t = i / 16.0;
            const cv::Vec3d border[] = {{t * series.width, 0, 1},
                                        {t * series.width, double(series.height), 1},
                                        {0, t * series.height, 1},
                                        {double(series.width), t * series.height, 1}};
            for (const cv::Vec3d &pixel : border) {
                const cv::Vec3d p = viewToSource * (viewKInv * pixel);
                if (p[2] <= 0)
                    return false;
                const double x = p[0] / p[2], y = p[1] / p[2];
                if (x < margin * picture.width || x > (1 - margin) * picture.width || y < margin * picture.height
                    || y > (1 - margin) * picture.height)
                    return false;
            }
        }
    }
    return true;
}

// The view as ViewCutter::cut makes it: the picture seen through a turned camera with a little
// lens distortion and a smooth local displacement (standing in for the depth of a real scene),
// with the view's exposure and sensor noise. Without them the views would be exact homographies
// of one another, which the library's matcher drops as too alike to add anything. The cutter
// computes its maps pixel by pixel, which takes minutes for a view of 100 MP on one core; the
// maps are smooth, so here they are computed on a grid of 8 pixels and interpolated, and the
// picture is sampled on every core.
cv::Mat cutView(const cv::Mat &picture, const ViewCutter::Series &series, const ViewCutter::View &view,
                uint64_t seed)
{
    const int step = 8;
    const cv::Size grid(series.width / step + 2, series.height / step + 2);
    const cv::Matx33d viewToSource = ViewCutter::intrinsics(picture.cols, picture.rows, series.sourceFovDegrees)
        * ViewCutter::rotation(view).t();
    const cv::Matx33d viewKInv = ViewCutter::intrinsics(series.width, series.height, series.fovDegrees).inv();
    cv::Mat coarseX(grid, CV_32F), coarseY(grid, CV_32F);
    for (int j = 0; j < grid.height; ++j) {
        for (int i = 0; i < grid.width; ++i) {
            cv::Vec3d ray = viewKInv * cv::Vec3d(i * step, j * step, 1);
            const double bend = 1 + series.distortion * (ray[0] * ray[0] + ray[1] * ray[1]);
            ray[0] *= bend;
            ray[1] *= bend;
            const cv::Vec3d p = viewToSource * ray;
            coarseX.at<float>(j, i) = float(p[0] / p[2]);
            coarseY.at<float>(j, i) = float(p[1] / p[2]);
        }
    }
    cv::RNG rng(seed);
    if (series.wobble > 0) {
        cv::Mat coarse(6, 8, CV_32FC2);
        rng.fill(coarse, cv::RNG::NORMAL, 0, series.wobble);
        cv::Mat field;
        cv::resize(coarse, field, grid, 0, 0, cv::INTER_CUBIC);
        std::vector<cv::Mat> shift;
        cv::split(field, shift);
        coarseX += shift[0];
        coarseY += shift[1];
    }
    // Grid point i lies on pixel i * step: the full maps are the grid's, stretched by step.
    cv::Mat mapX, mapY;
    const cv::Mat toFull = (cv::Mat_<double>(2, 3) << step, 0, 0, 0, step, 0);
    cv::warpAffine(coarseX, mapX, toFull, cv::Size(series.width, series.height), cv::INTER_LINEAR,
                   cv::BORDER_REPLICATE);
    cv::warpAffine(coarseY, mapY, toFull, cv::Size(series.width, series.height), cv::INTER_LINEAR,
                   cv::BORDER_REPLICATE);
    cv::Mat warped;
    cv::remap(picture, warped, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REFLECT);
    mapX.release();
    mapY.release();
    warped.convertTo(warped, -1, view.gain);
    cv::Mat noise(warped.size(), CV_16SC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, series.noiseSigma);
    cv::Mat out;
    cv::add(warped, noise, out, cv::noArray(), CV_8U);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 9) {
        std::fprintf(stderr, "usage: bigset PICTURE FOLDER ROWS COLUMNS WIDTH HEIGHT FOV OVERLAP\n");
        return 2;
    }
    const cv::Mat picture = cv::imread(argv[1], cv::IMREAD_COLOR);
    if (picture.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const std::string folder = argv[2];
    const int rows = std::stoi(argv[3]), columns = std::stoi(argv[4]);
    const int width = std::stoi(argv[5]), height = std::stoi(argv[6]);
    const double fov = std::stod(argv[7]), overlap = std::stod(argv[8]);

    // A little exposure difference between neighbours, as between a real camera's frames.
    ViewCutter::Series series = ViewCutter::grid(rows, columns, width, height, fov, 0, overlap, 0, 0.03);
    series.noiseSigma = 1;
    series.distortion = 0.02;

    // The narrowest picture field of view that holds every view: the smallest enlargement.
    double low = 1, high = 179;
    if (!viewsInside(series, picture.size(), high)) {
        std::fprintf(stderr, "the views span too wide an angle for a flat picture\n");
        return 2;
    }
    for (int i = 0; i < 40; ++i) {
        const double middle = (low + high) / 2;
        (viewsInside(series, picture.size(), middle) ? high : low) = middle;
    }
    series.sourceFovDegrees = high;
    // The displacement is in the picture's pixels: about 1.5 pixels of the photos where the
    // stitcher registers them (1.3 MP), as in the benchmark's sets of small views.
    const double enlargement = width / fov / (picture.cols / high);
    series.wobble = 1.5 * std::sqrt(width * double(height) / 1.3e6) / enlargement;

    // The spherical surface's scale is the photos' focal length in pixels; the panorama spans
    // the views' angles at it.
    const double focal = ViewCutter::intrinsics(width, height, fov)(0, 0);
    const double verticalFov = 2 * std::atan(std::tan(radians(fov) / 2) * height / width) * 180 / CV_PI;
    const double yawSpan = (columns - 1) * fov * (1 - overlap) + fov;
    const double pitchSpan = (rows - 1) * verticalFov * (1 - overlap) + verticalFov;
    const double panoramaWidth = focal * radians(yawSpan), panoramaHeight = focal * radians(pitchSpan);
    std::printf("%d photos of %d x %d (%.1f MP), picture taken as %.1f degrees wide (enlarged %.1f times)\n",
                rows * columns, width, height, width * double(height) / 1e6, high,
                enlargement);
    std::printf("expected spherical panorama about %.0f x %.0f (%.0f MP)\n", panoramaWidth, panoramaHeight,
                panoramaWidth * panoramaHeight / 1e6);
    std::fflush(stdout);

    const std::vector<int> jpeg = {cv::IMWRITE_JPEG_QUALITY, 95};
    // Numbers of one width, so that the names sort in the order of the views (a shell's *.jpg).
    const int digits = std::max(2, int(std::to_string(series.views.size()).size()));
    for (size_t i = 0; i < series.views.size(); ++i) {
        const cv::Mat view = cutView(picture, series, series.views[i], i + 1);
        char name[32];
        std::snprintf(name, sizeof name, "/view_%0*d.jpg", digits, int(i + 1));
        if (!cv::imwrite(folder + name, view, jpeg)) {
            std::fprintf(stderr, "cannot write %s%s\n", folder.c_str(), name);
            return 3;
        }
        std::printf("%s%s\n", folder.c_str(), name);
        std::fflush(stdout);
    }
    return 0;
}
