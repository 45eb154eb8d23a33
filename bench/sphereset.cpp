// Makes the hand-held sets a spherical panorama is shot as: views of a whole sphere, made from a
// wide picture, by a camera turning about its centre (jittered as a hand holds it), for
// measuring registration on sets whose rows of sky carry little to match.
//
//   sphereset PICTURE FOLDER sphere|sky [WIDTH HEIGHT FOV]
//   sphereset PICTURE FOLDER grid ROWS COLUMNS
//
// The sphere: the picture and its mirror image side by side wrap once around it from 25 degrees
// above the horizon down (its last rows, mirrored, fill the ground below it), and above it a
// sky of clouds. sphere: 25 views in three rows (9 at 38 degrees down, 9 level, 7 at 42
// degrees up, the top row mostly sky); sky: 13 views in one row at 60 degrees up, clouds
// alone; grid: ROWS x COLUMNS views of 480 x 360, 20 degrees across, neighbours sharing 35 %,
// the top row 30 degrees up, so that the top rows of any grid are nearly plain sky. The views
// of sphere and sky are WIDTH x HEIGHT (1600 x 1200) with a horizontal field of view of FOV
// degrees (69.4: a 25 mm equivalent lens). Each has noise, a little uneven exposure and a
// turn of a few degrees off its place (one in the grid), written as FOLDER/view_NN.jpg (JPEG
// quality 92). The photos carry no EXIF; write the camera's focal length with exiv2
// (docs/performance.md).
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int sphereWidth = 8192;
constexpr int sphereHeight = 4096;
constexpr double horizonTop = 25; // degrees above the horizon where the picture ends

double radians(double degrees)
{
    return degrees * CV_PI / 180;
}

// Clouds: a deck of noise of several scales at one height above the camera, bright where it is
// high and thin haze elsewhere, seen
// in perspective (finer towards the horizon), over a sky that darkens upwards; the rows of the
// sphere above the picture, width x height.
cv::Mat sky(int width, int height, cv::RNG &rng)
{
    const int deck = 4096;     // the cloud deck's texture, deckSpan cloud heights across
    const double deckSpan = 12;
    cv::Mat clouds = cv::Mat::zeros(deck, deck, CV_32F);
    double amplitude = 1;
    for (int cells = 4; cells <= 1024; cells *= 2, amplitude *= 0.75) {
        cv::Mat coarse(cells, cells, CV_32F);
        rng.fill(coarse, cv::RNG::NORMAL, 0, amplitude);
        cv::Mat fine;
        cv::resize(coarse, fine, clouds.size(), 0, 0, cv::INTER_CUBIC);
        clouds += fine;
    }
    cv::Mat mapX(height, width, CV_32F);
    cv::Mat mapY(height, width, CV_32F);
    for (int y = 0; y < height; ++y) {
        const double latitude = CV_PI / 2 - CV_PI * (y + 0.5) / sphereHeight;
        const double distance = std::min(deckSpan / 2 * 0.99, 1 / std::tan(latitude));
        for (int x = 0; x < width; ++x) {
            const double longitude = (double(x) / width - 0.5) * 2 * CV_PI;
            mapX.at<float>(y, x) = float((distance * std::sin(longitude) / deckSpan + 0.5) * deck);
            mapY.at<float>(y, x) = float((distance * std::cos(longitude) / deckSpan + 0.5) * deck);
        }
    }
    cv::Mat seen;
    cv::remap(clouds, seen, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REFLECT);
    cv::Mat bgr(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        const double up = 1.0 - double(y) / height; // 0 at the picture, 1 at the zenith
        for (int x = 0; x < width; ++x) {
            // Cloud where the noise is high, with soft edges, and thin haze between.
            const double n = seen.at<float>(y, x);
            const double t = std::min(1.0, std::max(0.0, (n - 0.4) / 1.2));
            const double c = 55 * t * t * (3 - 2 * t) + 6 * n;
            const double base = 205 - 40 * up;
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(base + 25 + c),
                                                cv::saturate_cast<uchar>(base + 5 + c),
                                                cv::saturate_cast<uchar>(base - 10 + c));
        }
    }
    return bgr;
}

cv::Mat sphereOf(const cv::Mat &picture)
{
    cv::Mat mirrored;
    cv::flip(picture, mirrored, 1);
    cv::Mat band;
    cv::hconcat(picture, mirrored, band);
    const int bandHeight = int(std::lround(band.rows * double(sphereWidth) / band.cols));
    cv::resize(band, band, cv::Size(sphereWidth, bandHeight), 0, 0, cv::INTER_AREA);
    const int top = int(std::lround((0.5 - horizonTop / 180) * sphereHeight));
    cv::RNG rng(3);
    cv::Mat sphere(sphereHeight, sphereWidth, CV_8UC3);
    sky(sphereWidth, top, rng).copyTo(sphere(cv::Rect(0, 0, sphereWidth, top)));
    const int bandRows = std::min(bandHeight, sphereHeight - top);
    band(cv::Rect(0, 0, sphereWidth, bandRows)).copyTo(sphere(cv::Rect(0, top, sphereWidth, bandRows)));
    // The ground below the picture: its last rows, mirrored downwards.
    for (int y = top + bandRows; y < sphereHeight; ++y) {
        const int from = std::max(top, 2 * (top + bandRows) - 1 - y);
        sphere.row(from).copyTo(sphere.row(y));
    }
    // The sky meets the picture over a few rows.
    for (int k = 0; k < 24; ++k) {
        const double t = k / 24.0;
        cv::Mat row = sphere.row(top + k);
        cv::addWeighted(sphere.row(top - 1), 1 - t, row, t, 0, row);
    }
    return sphere;
}

struct View
{
    double yaw, pitch, roll;
};

cv::Mat cut(const cv::Mat &sphere, const View &view, int width, int height, double fov, cv::RNG &rng)
{
    const double f = width / 2.0 / std::tan(radians(fov) / 2);
    const double y = radians(view.yaw), p = radians(view.pitch), r = radians(view.roll);
    const cv::Matx33d yaw(std::cos(y), 0, std::sin(y), 0, 1, 0, -std::sin(y), 0, std::cos(y));
    const cv::Matx33d pitch(1, 0, 0, 0, std::cos(p), -std::sin(p), 0, std::sin(p), std::cos(p)); // up: y is down
    const cv::Matx33d roll(std::cos(r), -std::sin(r), 0, std::sin(r), std::cos(r), 0, 0, 0, 1);
    const cv::Matx33d toWorld = yaw * pitch * roll;
    cv::Mat mapX(height, width, CV_32F);
    cv::Mat mapY(height, width, CV_32F);
    for (int v = 0; v < height; ++v) {
        for (int u = 0; u < width; ++u) {
            const cv::Vec3d ray = toWorld * cv::Vec3d((u - width / 2.0) / f, (v - height / 2.0) / f, 1);
            const double longitude = std::atan2(ray[0], ray[2]);
            const double latitude = std::asin(-ray[1] / cv::norm(ray));
            mapX.at<float>(v, u) = float((longitude / (2 * CV_PI) + 0.5) * sphereWidth);
            mapY.at<float>(v, u) = float((0.5 - latitude / CV_PI) * sphereHeight);
        }
    }
    cv::Mat warped;
    cv::remap(sphere, warped, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_WRAP);
    cv::Mat exposed;
    warped.convertTo(exposed, CV_32F, 1 + rng.uniform(-0.05, 0.05));
    cv::Mat noise(exposed.size(), exposed.type());
    rng.fill(noise, cv::RNG::NORMAL, 0, 2);
    exposed += noise;
    cv::Mat out;
    exposed.convertTo(out, CV_8U);
    return out;
}

// rows x columns views of fov degrees across (4:3), neighbours sharing 35 %, the top row
// reaching 30 degrees up: the higher rows are sky, whatever the number of rows.
std::vector<View> grid(int rows, int columns, double fov, cv::RNG &rng)
{
    const double step = fov * 0.65;
    const double rowStep = 2 * std::atan(std::tan(radians(fov) / 2) * 0.75) * 180 / CV_PI * 0.65;
    std::vector<View> views;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            views.push_back({(c - (columns - 1) / 2.0) * step + rng.uniform(-1., 1.),
                             30 - rowStep * r + rng.uniform(-1., 1.), rng.uniform(-1., 1.)});
    }
    return views;
}

std::vector<View> layout(const std::string &kind, cv::RNG &rng)
{
    struct Row
    {
        int count;
        double pitch, offset;
    };
    const std::vector<Row> rows = kind == "sky" ? std::vector<Row>{{13, 60, 0}}
                                                : std::vector<Row>{{9, -38, 0}, {9, 0, 20}, {7, 42, 10}};
    std::vector<View> views;
    for (const Row &row : rows) {
        for (int i = 0; i < row.count; ++i)
            views.push_back({row.offset + 360.0 * i / row.count + rng.uniform(-3., 3.),
                             row.pitch + rng.uniform(-3., 3.), rng.uniform(-2., 2.)});
    }
    return views;
}

} // namespace

int main(int argc, char **argv)
{
    const bool isGrid = argc == 6 && std::string(argv[3]) == "grid";
    if (argc != 4 && argc != 7 && !isGrid) {
        std::fprintf(stderr, "usage: sphereset PICTURE FOLDER sphere|sky [WIDTH HEIGHT FOV]\n"
                             "       sphereset PICTURE FOLDER grid ROWS COLUMNS\n");
        return 2;
    }
    const cv::Mat picture = cv::imread(argv[1], cv::IMREAD_COLOR);
    if (picture.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const std::string folder = argv[2];
    const std::string kind = argv[3];
    const int width = argc == 7 ? std::atoi(argv[4]) : isGrid ? 480 : 1600;
    const int height = argc == 7 ? std::atoi(argv[5]) : isGrid ? 360 : 1200;
    const double fov = argc == 7 ? std::atof(argv[6]) : isGrid ? 20 : 69.4;
    const cv::Mat sphere = sphereOf(picture);
    cv::RNG rng(kind == "sky" ? 17 : 29);
    const std::vector<View> views =
        isGrid ? grid(std::atoi(argv[4]), std::atoi(argv[5]), fov, rng) : layout(kind, rng);
    for (size_t i = 0; i < views.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/view_%02zu.jpg", i + 1);
        if (!cv::imwrite(folder + name, cut(sphere, views[i], width, height, fov, rng), {cv::IMWRITE_JPEG_QUALITY, 92})) {
            std::fprintf(stderr, "cannot write %s%s\n", folder.c_str(), name);
            return 1;
        }
    }
    std::printf("%zu views of %d x %d, %.1f degrees across, in %s\n", views.size(), width, height, fov, folder.c_str());
    return 0;
}
