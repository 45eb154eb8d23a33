#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

// Photos of a flat subject taken by a camera (or scanner) that moves over it, cut from one large
// picture: each frame is the picture seen through an affine map of its own (frame pixel to
// picture pixel), turned, scaled and, for a subject seen a little from the side or a scanner
// whose two directions differ, sheared, with its own exposure and sensor noise. The maps are the
// truth a registration of the frames is held against.
namespace FlatCutter {

struct Options
{
    int width = 800; // of each frame, in pixels
    int height = 600;
    double step = 160;     // picture pixels between frames along a strip
    double rowStep = 300;  // picture pixels between strips
    double zoom = 1;       // frame pixels per picture pixel
    double rotation = 2;   // degrees of the largest random turn
    double scale = 0.03;   // the largest random change of scale
    double shear = 0;      // the largest random shear and difference of scale between the directions
    double jitter = 0.05;  // the largest random offset from the flight line, in frame heights
    double noise = 1.5;    // grey levels
    double gain = 0.05;    // the largest exposure change
};

// The frame's map: centred on centre, turned, scaled and sheared by draws from rng.
inline cv::Matx23d frameMap(const Options &o, cv::Point2d centre, cv::RNG &rng)
{
    const double turn = rng.uniform(-o.rotation, o.rotation) * CV_PI / 180;
    const double scale = (1 + rng.uniform(-o.scale, o.scale)) / o.zoom;
    const double shear = o.shear > 0 ? rng.uniform(-o.shear, o.shear) : 0;
    const double stretch = o.shear > 0 ? rng.uniform(-o.shear, o.shear) : 0;
    const cv::Matx22d R(std::cos(turn), -std::sin(turn), std::sin(turn), std::cos(turn));
    const cv::Matx22d D(1 + stretch, shear, 0, 1 - stretch);
    const cv::Matx22d A = R * D * scale;
    const cv::Vec2d t = cv::Vec2d(centre.x, centre.y) - A * cv::Vec2d(o.width / 2.0, o.height / 2.0);
    return cv::Matx23d(A(0, 0), A(0, 1), t[0], A(1, 0), A(1, 1), t[1]);
}

// The maps of rows x columns frames centred on a picture of the given size: strips flown back
// and forth (the second strip right to left), frame after frame in flight order. A strip is one row.
inline std::vector<cv::Matx23d> flight(cv::Size picture, int rows, int columns, const Options &o, uint64_t seed = 1)
{
    cv::RNG rng(seed);
    const cv::Point2d extent((columns - 1) * o.step, (rows - 1) * o.rowStep);
    const cv::Point2d origin(picture.width / 2.0 - extent.x / 2, picture.height / 2.0 - extent.y / 2);
    const double jitter = o.jitter * o.height / o.zoom;
    std::vector<cv::Matx23d> maps;
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < columns; ++k) {
            const int c = r % 2 ? columns - 1 - k : k;
            const cv::Point2d centre(origin.x + c * o.step + rng.uniform(-jitter, jitter),
                                     origin.y + r * o.rowStep + rng.uniform(-jitter, jitter));
            maps.push_back(frameMap(o, centre, rng));
        }
    }
    return maps;
}

// The frame of one map, of the picture's type (8-bit colour), with its exposure and noise drawn
// from rng.
inline cv::Mat cut(const cv::Mat &picture, const cv::Matx23d &map, const Options &o, cv::RNG &rng)
{
    cv::Mat frame;
    cv::warpAffine(picture, frame, cv::Mat(map), cv::Size(o.width, o.height), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REFLECT);
    cv::Mat exposed;
    frame.convertTo(exposed, CV_32F, 1 + rng.uniform(-o.gain, o.gain));
    cv::Mat noise(exposed.size(), exposed.type());
    rng.fill(noise, cv::RNG::NORMAL, 0, o.noise);
    exposed += noise;
    exposed.convertTo(frame, picture.type());
    return frame;
}

inline cv::Point2d apply(const cv::Matx23d &m, const cv::Point2d &p)
{
    return cv::Point2d(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2));
}

inline std::vector<cv::Point2d> corners(cv::Size size)
{
    return {{0, 0}, {double(size.width), 0}, {double(size.width), double(size.height)}, {0, double(size.height)}};
}

// The least-squares map of the kind given (a similarity, or an affinity) taking from onto to.
inline cv::Matx23d fitted(const std::vector<cv::Point2d> &from, const std::vector<cv::Point2d> &to, bool affine)
{
    const int n = int(from.size());
    cv::Mat A(2 * n, affine ? 6 : 4, CV_64F, cv::Scalar(0)), b(2 * n, 1, CV_64F);
    for (int i = 0; i < n; ++i) {
        const double x = from[size_t(i)].x, y = from[size_t(i)].y;
        double *u = A.ptr<double>(2 * i), *v = A.ptr<double>(2 * i + 1);
        if (affine) {
            u[0] = x, u[1] = y, u[2] = 1;
            v[3] = x, v[4] = y, v[5] = 1;
        } else {
            u[0] = x, u[1] = -y, u[2] = 1;
            v[0] = y, v[1] = x, v[3] = 1;
        }
        b.at<double>(2 * i) = to[size_t(i)].x;
        b.at<double>(2 * i + 1) = to[size_t(i)].y;
    }
    cv::Mat s;
    cv::solve(A, b, s, cv::DECOMP_SVD);
    const double *p = s.ptr<double>();
    return affine ? cv::Matx23d(p) : cv::Matx23d(p[0], -p[1], p[2], p[1], p[0], p[3]);
}

// How far frames placed in a mosaic (placements: frame pixel to mosaic pixel) lie from where the
// truth puts them (truth: frame pixel to picture pixel), the mosaic taken as the picture seen
// through one best map of the kind given: every frame's corners, the largest distance and the
// root mean square, in mosaic pixels, and the mosaic's longest side.
struct Geometry
{
    double worst = 0;
    double rms = 0;
    double longest = 0;
};

inline Geometry geometry(const std::vector<cv::Matx23d> &truth, const std::vector<cv::Matx23d> &placements,
                         cv::Size frame, bool affine)
{
    std::vector<cv::Point2d> expected, found;
    for (size_t k = 0; k < truth.size(); ++k) {
        for (const cv::Point2d &c : corners(frame)) {
            expected.push_back(apply(truth[k], c));
            found.push_back(apply(placements[k], c));
        }
    }
    const cv::Matx23d best = fitted(expected, found, affine);
    Geometry g;
    cv::Point2d low = found.front(), high = found.front();
    double squares = 0;
    for (size_t i = 0; i < found.size(); ++i) {
        const double e = cv::norm(apply(best, expected[i]) - found[i]);
        g.worst = std::max(g.worst, e);
        squares += e * e;
        low = cv::Point2d(std::min(low.x, found[i].x), std::min(low.y, found[i].y));
        high = cv::Point2d(std::max(high.x, found[i].x), std::max(high.y, found[i].y));
    }
    g.rms = std::sqrt(squares / double(found.size()));
    g.longest = std::max(high.x - low.x, high.y - low.y);
    return g;
}

} // namespace FlatCutter
