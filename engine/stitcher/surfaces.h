#pragma once

#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

#include <vector>

namespace cv {
class WarperCreator;
}

namespace Engine {

// A surface the panorama can be projected onto.
struct Surface
{
    const char *key;   // what the dialog hands on and the command line takes, e.g. "spherical"
    const char *label; // the dialog's English text; translated in the StitcherDlg context
    cv::Ptr<cv::WarperCreator> (*createWarper)();
    // For each surface pixel in rect, the photo position it shows (CV_32F maps of rect's size):
    // the same values as the maps the warper of this scale builds for a whole photo with
    // camera K and rotation R (both CV_32F), cut to rect. Composing in bands warps a photo one
    // band at a time with them.
    void (*buildMaps)(float scale, const cv::Mat &K, const cv::Mat &R, const cv::Rect &rect, cv::Mat &xmap,
                      cv::Mat &ymap);
    // Whether the surface maps longitude and latitude linearly onto x and y, as a photo-sphere
    // viewer expects of a whole or partial sphere (its file then says where on the sphere it lies).
    bool equirectangular;
    // Whether the subject is flat and the camera (or scanner) moves over it: the photos are
    // registered as affine maps of the panorama (FlatPlacement) instead of as views of a camera
    // turning about its centre, so that registration depends on this as the other surfaces'
    // registration does not.
    bool flat = false;
};

// The surfaces, in the order the Stitcher Properties dialog lists them, and the one it offers
// first. The dialog, the command line, the stitcher's configuration and the benchmarks read them
// here.
namespace Surfaces {

const std::vector<Surface> &all();
const Surface &defaultSurface();

// The surface of key, compared exactly and case-sensitively; null for any other key.
const Surface *find(const QString &key);

QStringList keys();

} // namespace Surfaces

} // namespace Engine
