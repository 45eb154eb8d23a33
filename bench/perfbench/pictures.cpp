#include "pictures.h"

#include "engine/input/imageconvert.h"
#include "engine/job/stitchjob.h"

#include "common/stitchtestdata.h"
#include "common/viewcutter.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

using namespace Engine;

namespace PerfBench {

// The options are held by reference and must outlive this object.
Pictures::Pictures(const Options &options, const QString &dir)
    : options(options)
    , dir(dir)
{
}

QStringList Pictures::weirFiles()
{
    QStringList files;
    for (int i = 1; i <= 3; ++i)
        files << StitchTestData::weirPath(QStringLiteral("weir_%1").arg(i));
    return files;
}

QStringList Pictures::flowerFiles()
{
    QStringList files;
    for (int i = 1; i <= 4; ++i)
        files << StitchTestData::flowerPath(i);
    return files;
}

// Stitches on the first call and returns the stored picture afterwards. The reference points to a
// member, so it is valid only as long as this object.
const QImage &Pictures::wide()
{
    if (!widePicture.isNull())
        return widePicture;
    QVector<QImage> sources;
    for (const QString &file : weirFiles()) {
        QImage image(file);
        // A quarter of the width leaves a sixteenth of the pixels to stitch.
        if (options.quick)
            image = image.scaledToWidth(image.width() / 4, Qt::SmoothTransformation);
        sources.append(image);
    }
    const StitchResult result = runStitchJob(sources, QStringLiteral("cylindrical"));
    if (!result.succeeded())
        qFatal("the weir set did not stitch");
    widePicture = innerPart(result.panorama);
    // Later calls use the picture in memory; this copy is not read back here.
    widePicture.save(QDir(dir).filePath(QStringLiteral("wide.png")));
    return widePicture;
}

// Loads or converts the picture anew on each call; only the wide picture behind it is cached.
cv::Mat Pictures::detailedPicture()
{
    cv::Mat source;
    if (!options.richPicture.isEmpty()) {
        QImage picture;
        if (!picture.load(options.richPicture))
            qFatal("cannot read %s", qPrintable(options.richPicture));
        qImageToMat(picture, source);
    } else {
        qImageToMat(wide(), source);
    }
    return source;
}

ViewCutter::Series Pictures::gridSeries(int rows, int columns, int width, int height, int spanColumns)
{
    const double sourceFov = 120;
    const double overlap = 0.35;
    const double fov = 100 / (1 + (spanColumns - 1) * (1 - overlap));
    ViewCutter::Series series = ViewCutter::grid(rows, columns, width, height, fov, sourceFov, overlap, 1, 0.1);
    series.noiseSigma = 2;
    series.distortion = 0.02;
    series.wobble = 0.5;
    return series;
}

QStringList Pictures::grid(int rows, int columns, double megapixels, int spanColumns)
{
    const int width = int(std::lround(std::sqrt(megapixels * 1e6 * 4 / 3)));
    const int height = width * 3 / 4;
    const QString name =
        QStringLiteral("grid_%1x%2_%3x%4_of%5").arg(rows).arg(columns).arg(width).arg(height).arg(spanColumns);
    QStringList files;
    for (int i = 0; i < rows * columns; ++i)
        files << QDir(dir).filePath(QStringLiteral("%1_%2.jpg").arg(name).arg(i + 1));
    if (std::all_of(files.begin(), files.end(), [](const QString &file) { return QFile::exists(file); }))
        return files;

    const std::vector<cv::Mat> views = ViewCutter::cut(detailedPicture(), gridSeries(rows, columns, width, height, spanColumns));
    for (size_t i = 0; i < views.size(); ++i) {
        QImage image;
        matToQImage(views[i], image);
        image.save(files[int(i)], "JPEG", 92);
    }
    return files;
}

QStringList Pictures::richViews()
{
    const cv::Mat source = detailedPicture();
    const int count = 6;
    const double overlap = 0.35;
    const double sourceFov = 120;
    // Six views span 4.25 view widths, which gives about 23.5 degrees each.
    const double fov = (sourceFov - 20) / (1 + (count - 1) * (1 - overlap));
    const int width = options.quick ? 480 : 1200;
    // Multiplying before dividing matters in integers: 1200 * 43 / 60 is 860, whereas 43 / 60
    // alone would be 0.
    ViewCutter::Series series = ViewCutter::pan(count, width, width * 43 / 60, fov, sourceFov, overlap, 2, 1, 0.1);
    series.noiseSigma = 3;
    series.distortion = 0.1;
    series.wobble = 1.5;
    const std::vector<cv::Mat> views = ViewCutter::cut(source, series);
    QStringList files;
    for (size_t i = 0; i < views.size(); ++i) {
        QImage image;
        matToQImage(views[i], image);
        // Quick and full runs share these names, so the files are rewritten on each call instead
        // of reused.
        files << QDir(dir).filePath(QStringLiteral("rich_%1.jpg").arg(i + 1));
        image.save(files.last(), "JPEG", 92);
    }
    return files;
}

QStringList Pictures::windows(int count, double megapixels)
{
    // The area is 0.6 times the height squared: 12 megapixels give 2683 x 4472.
    const int height = int(std::lround(std::sqrt(megapixels * 1e6 / windowAspect)));
    const int width = int(std::lround(height * windowAspect));
    const QString name = QStringLiteral("win_%1x%2_%3").arg(width).arg(height).arg(count);
    // Needed even when the files exist, because the stride and the overlap follow from the
    // picture's width.
    const QImage &picture = wideAtHeight(height);
    // Divides by the maximum count, not by count, so the overlap stays the same for each count. A
    // picture 5400 wide with windows of 1000 gives a stride of 400 and an overlap of 0.6.
    const double stride = double(picture.width() - width) / (maxWindows - 1);
    const double span = width + stride * (count - 1);
    // Centres the set: two such windows span 1400 and start at 2000 and 2400. Twelve fill the
    // picture exactly; more would begin left of its edge.
    const double left = (picture.width() - span) / 2.0;
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString file = QDir(dir).filePath(QStringLiteral("%1_%2.jpg").arg(name).arg(i + 1));
        if (!QFile::exists(file)) {
            const int x = int(std::lround(left + stride * i));
            picture.copy(x, 0, width, height).save(file, "JPEG", 92);
        }
        files << file;
    }
    lastOverlap = 1.0 - stride / width;
    return files;
}

QStringList Pictures::enlargedWeir(double megapixels)
{
    QStringList files;
    int i = 0;
    for (const QString &source : weirFiles()) {
        const QString file = QDir(dir).filePath(QStringLiteral("weir_%1mp_%2.jpg").arg(megapixels).arg(++i));
        if (!QFile::exists(file)) {
            const QImage image(source);
            // The root turns a ratio of areas into one of sides: from 3 to 12 megapixels the scale
            // is 2. The cast makes the product a double, so it can't overflow an int.
            const double scale = std::sqrt(megapixels * 1e6 / (double(image.width()) * image.height()));
            image
                .scaled(int(std::lround(image.width() * scale)), int(std::lround(image.height() * scale)),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .save(file, "JPEG", 90);
        }
        files << file;
    }
    return files;
}

const QImage &Pictures::wideAtHeight(int height)
{
    // A new height inserts a null image, which marks it as not yet scaled. References into a
    // std::map survive later insertions, so pictures returned earlier stay valid.
    QImage &scaled = wideByHeight[height];
    if (scaled.isNull())
        scaled = wide().scaledToHeight(height, Qt::SmoothTransformation);
    return scaled;
}

// Narrows the top and bottom over the columns first, then the left and right over the remaining
// rows only, so the empty corners already cut off don't narrow the sides.
QImage Pictures::innerPart(const QImage &pano)
{
    const auto empty = [&](int x, int y) {
        const QRgb p = pano.pixel(x, y);
        // Near-black counts as empty too: a sum of 11 is empty, 12 is not.
        return qRed(p) + qGreen(p) + qBlue(p) < 12;
    };
    const int w = pano.width();
    const int h = pano.height();
    int top = 0;
    int bottom = h - 1;
    // Skips a twentieth of the width at each end, where a short or empty column would pull the top
    // and bottom together. At 2000 pixels, columns 100 to 1899 count.
    for (int x = w / 20; x < w - w / 20; ++x) {
        int y = 0;
        while (y < h && empty(x, y))
            ++y;
        top = std::max(top, y);
        y = h - 1;
        while (y >= 0 && empty(x, y))
            --y;
        bottom = std::min(bottom, y);
    }
    int left = 0;
    int right = w - 1;
    for (int y = top; y <= bottom; ++y) {
        int x = 0;
        while (x < w && empty(x, y))
            ++x;
        left = std::max(left, x);
        x = w - 1;
        while (x >= 0 && empty(x, y))
            --x;
        right = std::min(right, x);
    }
    // A few pixels more on each side: the blender fades the edges.
    const int margin = 4;
    // Both corners are inclusive, as QRect takes them from two points.
    return pano.copy(QRect(QPoint(left + margin, top + margin), QPoint(right - margin, bottom - margin)));
}

// A fraction, not a percentage, and 0 until windows() has run.
double Pictures::overlap() const
{
    return lastOverlap;
}

// Only joins the name to the directory; it creates nothing.
QString Pictures::path(const QString &name) const
{
    return QDir(dir).filePath(name);
}

} // namespace PerfBench
