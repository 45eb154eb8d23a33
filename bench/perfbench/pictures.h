#pragma once

#include "harness.h"

#include "common/viewcutter.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <map>

namespace PerfBench {

// The generated pictures: enlarged test photographs and windows cut from a wide picture.
class Pictures
{
public:
    Pictures(const Options &options, const QString &dir);

    static QStringList weirFiles();
    static QStringList flowerFiles();

    // The weir shots stitched on a cylinder and cut to the part without empty corners: a wide
    // real picture to cut overlapping "photographs" from.
    const QImage &wide();

    // count windows of about megapixels each, 3:5 portrait, cut from the wide picture
    // enlarged to their height. Neighbours overlap by what twelve windows spread over the
    // whole picture leave (about 60 %), for every count, so that only the count changes.
    QStringList windows(int count, double megapixels);

    // rows x columns views of about megapixels each (4:3), cut in a grid from the detailed
    // picture as richViews() cuts its views, row after row: a multi-row panorama. Neighbours
    // share 35 %, and the views are as wide for every grid (spanColumns of them span the
    // picture's middle 100 degrees of 120), so that a larger grid covers more of the picture
    // and only the count changes.
    QStringList grid(int rows, int columns, double megapixels, int spanColumns);
    // The views of such a grid, of width x height pixels each, as grid() cuts them.
    static ViewCutter::Series gridSeries(int rows, int columns, int width, int height, int spanColumns);

    // The weir shots enlarged to about megapixels each, as JPEG files.
    QStringList enlargedWeir(double megapixels);

    // Six views of about 1 megapixel (1200 x 860) cut from a detailed picture by a camera
    // turning about its centre (ViewCutter), neighbours sharing about a third, with a little
    // roll, lens distortion, parallax, uneven exposure and noise: a set rich in features whose
    // pairs match about as well as real photos' do. The picture is
    // Options::richPicture, or the wide weir picture where none is given.
    QStringList richViews();

    // The detailed picture (Options::richPicture) or, where none is given, the wide picture.
    cv::Mat detailedPicture();

    double overlap() const; // of the neighbours in the last windows()
    QString path(const QString &name) const;

private:
    static constexpr double windowAspect = 0.6; // width / height
    static constexpr int maxWindows = 12;

    const QImage &wideAtHeight(int height);

    // The largest axis-aligned part of a warped panorama without black (empty) pixels,
    // found column- and row-wise from the edges inwards.
    static QImage innerPart(const QImage &pano);

    const Options &options;
    QString dir;
    QImage widePicture;
    std::map<int, QImage> wideByHeight;
    double lastOverlap = 0.0;
};

} // namespace PerfBench
