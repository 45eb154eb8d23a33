#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

// Overlapping photos made from one large picture: the picture is taken as a flat scene seen
// by a camera with the given field of view, and each view is what a camera turning about the
// same centre would see of it (a pure rotation, the stitcher's own model), with its own
// exposure and sensor noise. Small overlaps, a little roll and uneven exposure make
// registration marginal, which is what a corpus of hard sets needs.
namespace ViewCutter {

struct View
{
    double yawDegrees = 0;   // turn to the right
    double pitchDegrees = 0; // tilt upwards
    double rollDegrees = 0;  // turn about the view axis
    double gain = 1;         // exposure factor
};

struct Series
{
    int width = 640;              // of each view, in pixels
    int height = 480;
    double fovDegrees = 40;       // horizontal field of view of each view
    double sourceFovDegrees = 90; // of the large picture
    double noiseSigma = 0;        // grey levels
    double distortion = 0;        // radial lens distortion k1 (positive: barrel)
    double wobble = 0;            // pixels of smooth local displacement, different in every view
    std::vector<View> views;
};

inline cv::Matx33d rotation(const View &view)
{
    const double y = view.yawDegrees * CV_PI / 180, p = view.pitchDegrees * CV_PI / 180,
                 r = view.rollDegrees * CV_PI / 180;
    const cv::Matx33d yaw(std::cos(y), 0, std::sin(y), 0, 1, 0, -std::sin(y), 0, std::cos(y));
    const cv::Matx33d pitch(1, 0, 0, 0, std::cos(p), -std::sin(p), 0, std::sin(p), std::cos(p));
    const cv::Matx33d roll(std::cos(r), -std::sin(r), 0, std::sin(r), std::cos(r), 0, 0, 0, 1);
    return roll * pitch * yaw;
}

inline cv::Matx33d intrinsics(int width, int height, double fovDegrees)
{
    const double f = width / 2.0 / std::tan(fovDegrees * CV_PI / 360);
    return cv::Matx33d(f, 0, width / 2.0, 0, f, height / 2.0, 0, 0, 1);
}

// The views of series cut from source (three channels, of 8 or 16 bits: the views are of its
// depth); the noise, in the source's levels, is drawn from seed.
inline std::vector<cv::Mat> cut(const cv::Mat &source, const Series &series, uint64_t seed = 1)
{
    const cv::Matx33d sourceK = intrinsics(source.cols, source.rows, series.sourceFovDegrees);
    const cv::Matx33d viewKInv = intrinsics(series.width, series.height, series.fovDegrees).inv();
    cv::RNG rng(seed);
    std::vector<cv::Mat> views;
    for (const View &view : series.views) {
        // View pixel -> ray in the view camera -> ray in the scene -> source pixel.
        // The lens bends each ray outwards by 1 + k1 r^2 of its normalised radius, which the
        // stitcher's model of pure rotations does not know: real lenses keep some matches from
        // fitting exactly.
        const cv::Matx33d viewToSource = sourceK * rotation(view).t();
        cv::Mat mapX(series.height, series.width, CV_32F);
        cv::Mat mapY(series.height, series.width, CV_32F);
        for (int v = 0; v < series.height; ++v) {
            for (int u = 0; u < series.width; ++u) {
                cv::Vec3d ray = viewKInv * cv::Vec3d(u, v, 1);
                const double bend = 1 + series.distortion * (ray[0] * ray[0] + ray[1] * ray[1]);
                ray[0] *= bend;
                ray[1] *= bend;
                const cv::Vec3d p = viewToSource * ray;
                mapX.at<float>(v, u) = float(p[0] / p[2]);
                mapY.at<float>(v, u) = float(p[1] / p[2]);
            }
        }
        // A scene with depth shifts near and far things against each other from one view to
        // the next; a smooth random displacement of each view stands in for it, so that some
        // matches fit no single rotation, as in real photos.
        if (series.wobble > 0) {
            cv::Mat coarse(6, 8, CV_32FC2);
            rng.fill(coarse, cv::RNG::NORMAL, 0, series.wobble);
            cv::Mat field;
            cv::resize(coarse, field, mapX.size(), 0, 0, cv::INTER_CUBIC);
            std::vector<cv::Mat> shift;
            cv::split(field, shift);
            mapX += shift[0];
            mapY += shift[1];
        }
        cv::Mat warped;
        cv::remap(source, warped, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REFLECT);
        cv::Mat exposed;
        warped.convertTo(exposed, CV_32F, view.gain);
        if (series.noiseSigma > 0) {
            cv::Mat noise(exposed.size(), exposed.type());
            rng.fill(noise, cv::RNG::NORMAL, 0, series.noiseSigma);
            exposed += noise;
        }
        cv::Mat out;
        exposed.convertTo(out, source.depth());
        views.push_back(out);
    }
    return views;
}

// n views panning left to right across the middle of the source, neighbours sharing about
// the given fraction of their width; roll, pitch and gain alternate by the given amounts.
inline Series pan(int n, int width, int height, double fovDegrees, double sourceFovDegrees, double overlap,
                  double rollDegrees = 0, double pitchDegrees = 0, double gainStep = 0)
{
    Series series;
    series.width = width;
    series.height = height;
    series.fovDegrees = fovDegrees;
    series.sourceFovDegrees = sourceFovDegrees;
    const double step = fovDegrees * (1 - overlap);
    for (int i = 0; i < n; ++i) {
        View view;
        view.yawDegrees = (i - (n - 1) / 2.0) * step;
        const double sign = i % 2 ? 1 : -1;
        view.rollDegrees = sign * rollDegrees;
        view.pitchDegrees = -sign * pitchDegrees;
        view.gain = 1 + sign * gainStep;
        series.views.push_back(view);
    }
    return series;
}

// rows x columns views in a grid centred on the source, row after row from the top and left
// to right in each: a multi-row panorama. Neighbours share about the given fraction of their
// width across and of their height down; roll and gain alternate from view to view like a
// chessboard's squares.
inline Series grid(int rows, int columns, int width, int height, double fovDegrees, double sourceFovDegrees,
                   double overlap, double rollDegrees = 0, double gainStep = 0)
{
    Series series;
    series.width = width;
    series.height = height;
    series.fovDegrees = fovDegrees;
    series.sourceFovDegrees = sourceFovDegrees;
    const double verticalFov = 2 * std::atan(std::tan(fovDegrees * CV_PI / 360) * height / width) * 180 / CV_PI;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            View view;
            view.yawDegrees = (c - (columns - 1) / 2.0) * fovDegrees * (1 - overlap);
            view.pitchDegrees = ((rows - 1) / 2.0 - r) * verticalFov * (1 - overlap);
            const double sign = (r + c) % 2 ? 1 : -1;
            view.rollDegrees = sign * rollDegrees;
            view.gain = 1 + sign * gainStep;
            series.views.push_back(view);
        }
    }
    return series;
}

} // namespace ViewCutter
