// The band composer held against the library's whole-image composing (composePanorama) on
// small registered panoramas, forced into many bands.
#include "engine/compose/bandcomposer.h"
#include "engine/compose/blenderrange.h"
#include "engine/compose/compositioninput.h"
#include "engine/compose/exactresize.h"
#include "engine/compose/memoryphotos.h"
#include "engine/crop/coveragemask.h"
#include "engine/input/imageconvert.h"
#include "engine/imagefile/rowsink.h"
#include "engine/stitcher/stitcherconfig.h"
#include "engine/stitcher/surfaces.h"

#include "common/stitchtestdata.h"
#include "common/testsupport.h"
#include "common/viewcutter.h"

#include <QImage>
#include <QtTest>

#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

#include <atomic>
#include <cmath>
#include <map>
#include <vector>

Q_DECLARE_METATYPE(cv::Rect)
Q_DECLARE_METATYPE(cv::Size)
Q_DECLARE_METATYPE(Engine::ExactResize::Method)

using namespace Engine;

namespace {

// Takes the rows into one picture and records how they came.
class PictureSink : public Engine::RowSink
{
public:
    explicit PictureSink(int type = CV_8UC3) : type(type) {}

    bool begin(int width, int height) override
    {
        picture.create(height, width, type);
        filled = 0;
        return true;
    }
    bool write(const cv::Mat &rows) override
    {
        if (rows.type() != type || rows.cols != picture.cols || filled + rows.rows > picture.rows)
            return false;
        rows.copyTo(picture.rowRange(filled, filled + rows.rows));
        filled += rows.rows;
        ++writes;
        return true;
    }
    bool finish() override { return filled == picture.rows; }
    QString errorString() const override { return {}; }

    int type;
    cv::Mat picture;
    int filled = 0;
    int writes = 0;
};

std::vector<cv::Mat> toMats(const QVector<QImage> &images)
{
    std::vector<cv::Mat> mats;
    for (const QImage &image : images) {
        cv::Mat mat;
        qImageToMat(image, mat);
        mats.push_back(mat);
    }
    return mats;
}

std::vector<cv::Mat> smallFlower()
{
    QVector<QImage> images;
    for (int i = 1; i <= 4; ++i) {
        const QImage full(QStringLiteral(VISTAMOSAICER_TESTDATA "/flower/small%1.jpg").arg(i));
        images.append(full.scaledToWidth(full.width() / 2, Qt::SmoothTransformation));
    }
    return toMats(images);
}

// Two views one above the other, cut from a weir photo: the seam between them runs across the
// panorama, along the band borders.
std::vector<cv::Mat> stacked()
{
    cv::Mat source;
    qImageToMat(QImage(StitchTestData::weirPath(QStringLiteral("weir_2"))), source);
    ViewCutter::Series series;
    series.width = 320;
    series.height = 200;
    series.fovDegrees = 40;
    series.sourceFovDegrees = 70;
    series.views = {ViewCutter::View{0, 9, 0, 1}, ViewCutter::View{0, -9, 0, 1.1}};
    return ViewCutter::cut(source, series);
}

// Three views one above the other: photos that begin and end within every few bands.
std::vector<cv::Mat> column()
{
    cv::Mat source;
    qImageToMat(QImage(StitchTestData::weirPath(QStringLiteral("weir_2"))), source);
    ViewCutter::Series series;
    series.width = 320;
    series.height = 180;
    series.fovDegrees = 40;
    series.sourceFovDegrees = 75;
    series.views = {ViewCutter::View{-2, 14, 0, 1}, ViewCutter::View{0, 0, 0, 1.08}, ViewCutter::View{2, -14, 0, 0.95}};
    return ViewCutter::cut(source, series);
}

// Three tall views side by side: photos that begin and end within every few tiles.
std::vector<cv::Mat> row()
{
    cv::Mat source;
    qImageToMat(QImage(StitchTestData::weirPath(QStringLiteral("weir_2"))), source);
    ViewCutter::Series series;
    series.width = 180;
    series.height = 320;
    series.fovDegrees = 24;
    series.sourceFovDegrees = 75;
    series.views = {ViewCutter::View{-14, 2, 0, 1}, ViewCutter::View{0, 0, 0, 1.08}, ViewCutter::View{14, -2, 0, 0.95}};
    return ViewCutter::cut(source, series);
}

// Nine views in three rows: more photos than the library's own exposure solve is kept for, so
// that both composers take the sparse one's gains.
std::vector<cv::Mat> nine()
{
    cv::Mat source;
    qImageToMat(QImage(StitchTestData::weirPath(QStringLiteral("weir_2"))), source);
    ViewCutter::Series series = ViewCutter::grid(3, 3, 200, 150, 24, 75, 0.4, 1, 0.08);
    series.noiseSigma = 2;
    return ViewCutter::cut(source, series);
}

std::vector<cv::Mat> photoSet(const QString &name)
{
    if (name == QLatin1String("column"))
        return column();
    if (name == QLatin1String("nine"))
        return nine();
    if (name == QLatin1String("row"))
        return row();
    if (name == QLatin1String("weir"))
        return toMats(StitchTestData::smallWeir());
    if (name == QLatin1String("flower"))
        return smallFlower();
    return stacked();
}

std::vector<cv::Size> sizesOf(const std::vector<cv::Mat> &photos)
{
    std::vector<cv::Size> sizes;
    for (const cv::Mat &photo : photos)
        sizes.push_back(photo.size());
    return sizes;
}

// A registered stitcher for a photo set and surface, registered once per test program.
struct Registered
{
    std::vector<cv::Mat> photos;
    cv::Ptr<cv::Stitcher> stitcher;
    Engine::CompositionInput input;
};

const Registered &registered(const QString &photos, const QString &surface)
{
    static std::map<QString, Registered> cache;
    const QString key = photos + QLatin1Char('/') + surface;
    auto found = cache.find(key);
    if (found == cache.end()) {
        Registered entry;
        entry.photos = photoSet(photos);
        entry.stitcher = StitcherConfig::createStitcher(surface);
        if (entry.stitcher->estimateTransform(entry.photos) == cv::Stitcher::OK)
            entry.input = Engine::CompositionInput::fromStitcher(*entry.stitcher, *Surfaces::find(surface),
                                                                 sizesOf(entry.photos));
        found = cache.emplace(key, entry).first;
    }
    return found->second;
}

struct Reference
{
    cv::Mat panorama;
    cv::Mat mask;
};

// The library's whole-image composing at a compositing resolution. The stitcher drops its
// seam-scale pictures after composing, so they are made again from the photos each time.
Reference composePanorama(const Registered &registration, double resolution)
{
    Reference reference;
    registration.stitcher->setCompositingResol(resolution);
    if (registration.stitcher->composePanorama(registration.photos, reference.panorama) == cv::Stitcher::OK)
        reference.mask = registration.stitcher->resultMask().getMat(cv::ACCESS_READ).clone();
    return reference;
}

// Composes with the band composer; the coverage rows it hands out are gathered in coverage.
bool composeInBands(const Registered &registration, const Engine::BandComposer::Options &options, cv::Mat &picture,
                    cv::Mat &coverage, Engine::PhotoProvider *provider = nullptr)
{
    Engine::MemoryPhotos photos(registration.photos);
    Engine::BandComposer composer(registration.input, provider ? *provider : photos);
    Engine::BandComposer::Options withCoverage = options;
    coverage.release();
    withCoverage.coverageRows = [&](const cv::Mat &rows) {
        coverage.push_back(rows);
        return true;
    };
    PictureSink sink((provider ? *provider : photos).depth() == CV_16U ? CV_16UC3 : CV_8UC3);
    if (!composer.prepare() || !composer.compose(sink, withCoverage)) {
        qWarning() << composer.errorString();
        return false;
    }
    picture = sink.picture;
    return true;
}

// The band borders' rule: the mean difference in the 16 rows around each border at most twice
// that of the other rows.
bool bordersLeaveNoTrace(const cv::Mat &a, const cv::Mat &b, int bandHeight)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    cv::Mat rows;
    cv::reduce(difference.reshape(1, difference.rows), rows, 1, cv::REDUCE_AVG, CV_64F);
    double border = 0, other = 0;
    int borderRows = 0, otherRows = 0;
    for (int y = 0; y < rows.rows; ++y) {
        const int offset = y % bandHeight;
        const bool near = (offset < 8 && y >= bandHeight) || (offset >= bandHeight - 8 && y - offset + bandHeight < rows.rows);
        (near ? border : other) += rows.at<double>(y);
        ++(near ? borderRows : otherRows);
    }
    return border / std::max(1, borderRows) <= 2 * other / std::max(1, otherRows);
}

} // namespace

class TestBandComposer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void matchesComposePanorama_data();
    void matchesComposePanorama();
    void sixteenBits_data();
    void sixteenBits();
    void blenderRangeKeepsEveryValue();
    void narrowMarginsStayClose();
    void registrationOnScaledPhotos();
    void masks();
    void failures_data();
    void failures();
    void plan_data();
    void plan();

    void exactResize_data();
    void exactResize();
};

void TestBandComposer::matchesComposePanorama_data()
{
    QTest::addColumn<QString>("photos");
    QTest::addColumn<QString>("surface");
    QTest::addColumn<double>("resolution"); // compositing megapixels; -1 for the photos' own size
    QTest::addColumn<int>("bandHeight");     // 0: one band
    QTest::addColumn<int>("tileWidth");      // 0: bands of the whole width
    QTest::addColumn<int>("bandsAtOnce");
    QTest::addColumn<cv::Rect>("crop");
    QTest::addColumn<int>("threads"); // the library's; 0 leaves it as it is

    const cv::Rect whole;
    QTest::newRow("weir spherical, one band") << "weir" << "spherical" << -1.0 << 0 << 0 << 1 << whole << 0;
    QTest::newRow("weir cylindrical, one band") << "weir" << "cylindrical" << -1.0 << 0 << 0 << 1 << whole << 0;
    QTest::newRow("flower plane, one band") << "flower" << "plane" << -1.0 << 0 << 0 << 1 << whole << 0;
    QTest::newRow("flower stereographic, one band") << "flower" << "stereographic" << -1.0 << 0 << 0 << 1 << whole << 0;
    QTest::newRow("weir spherical at 0.03 megapixels, one band") << "weir" << "spherical" << 0.03 << 0 << 0 << 1 << whole << 0;
    QTest::newRow("weir spherical, bands of 24 rows, one thread") << "weir" << "spherical" << -1.0 << 24 << 0 << 1 << whole << 1;
    QTest::newRow("weir spherical, bands of 24 rows, two at once") << "weir" << "spherical" << -1.0 << 24 << 0 << 2 << whole << 2;
    QTest::newRow("flower fisheye, bands of 37 rows") << "flower" << "fisheye" << -1.0 << 37 << 0 << 2 << whole << 0;
    // The seam between the two runs along the rows, across every band border.
    QTest::newRow("stacked spherical, bands of 32 rows") << "stacked" << "spherical" << -1.0 << 32 << 0 << 1 << whole << 0;
    // Photos begin and end in the margins of many bands.
    QTest::newRow("column spherical, bands of 8 rows") << "column" << "spherical" << -1.0 << 8 << 0 << 1 << whole << 0;
    QTest::newRow("nine spherical, bands of 24 rows") << "nine" << "spherical" << -1.0 << 24 << 0 << 2 << whole << 0;
    QTest::newRow("column cylindrical, bands of 13 rows") << "column" << "cylindrical" << -1.0 << 13 << 0 << 2 << whole << 0;
    QTest::newRow("flower plane at 0.05 megapixels, bands of 20 rows") << "flower" << "plane" << 0.05 << 20 << 0 << 2 << whole << 0;
    QTest::newRow("weir spherical, crop in bands of 16 rows") << "weir" << "spherical" << -1.0 << 16 << 0 << 1 << cv::Rect(101, 37, 333, 101) << 0;
    // Tiles across the photos' left and right edges, and a crop cut into tiles.
    QTest::newRow("weir spherical, tiles of 40 x 24, four at once") << "weir" << "spherical" << -1.0 << 24 << 40 << 4 << whole << 4;
    QTest::newRow("flower fisheye, tiles of 13 x 37") << "flower" << "fisheye" << -1.0 << 37 << 13 << 3 << whole << 0;
    QTest::newRow("row spherical, tiles of 8 columns") << "row" << "spherical" << -1.0 << 0 << 8 << 3 << whole << 0;
    QTest::newRow("row cylindrical, tiles of 14 x 40") << "row" << "cylindrical" << -1.0 << 40 << 14 << 4 << whole << 0;
    QTest::newRow("column cylindrical, tiles of 29 x 13") << "column" << "cylindrical" << -1.0 << 13 << 29 << 5 << whole << 0;
    QTest::newRow("weir spherical, crop in tiles of 50 x 16") << "weir" << "spherical" << -1.0 << 16 << 50 << 3 << cv::Rect(101, 37, 333, 101) << 0;
    // Placements of a flat subject: the affine maps of the flat surface, by the library's adjuster and by the sparse one.
    QTest::newRow("flower flat, tiles of 13 x 37") << "flower" << "flat" << -1.0 << 37 << 13 << 3 << whole << 0;
    QTest::newRow("nine flat, bands of 24 rows") << "nine" << "flat" << -1.0 << 24 << 0 << 2 << whole << 0;
    QTest::newRow("weir spherical, crop of one column") << "weir" << "spherical" << -1.0 << 0 << 0 << 1 << cv::Rect(400, 0, 1, 100000) << 0;
}

void TestBandComposer::matchesComposePanorama()
{
    QFETCH(QString, photos);
    QFETCH(QString, surface);
    QFETCH(double, resolution);
    QFETCH(int, bandHeight);
    QFETCH(int, tileWidth);
    QFETCH(int, bandsAtOnce);
    QFETCH(cv::Rect, crop);
    QFETCH(int, threads);

    const Registered &registration = registered(photos, surface);
    QVERIFY(registration.input.isValid());
    if (photos == QLatin1String("nine"))
        QVERIFY(int(registration.input.photos.size()) > StitcherConfig::allPairsUpTo);
    const int threadsBefore = cv::getNumThreads();
    if (threads > 0)
        cv::setNumThreads(threads);
    Engine::BandComposer::Options options;
    options.scale = registration.input.composeScale(resolution);
    options.crop = crop;
    options.bandHeight = bandHeight;
    options.tileWidth = tileWidth;
    options.bandsAtOnce = bandsAtOnce;
    cv::Mat picture, coverage;
    const bool composed = composeInBands(registration, options, picture, coverage);
    Engine::MemoryPhotos provider(registration.photos);
    Engine::BandComposer composer(registration.input, provider);
    QVERIFY(composer.prepare());
    const QImage coverageBits = composer.coverage(options.scale, crop);
    cv::setNumThreads(threadsBefore);
    QVERIFY(composed);

    const Reference reference = composePanorama(registration, resolution);
    QVERIFY(!reference.panorama.empty());
    const cv::Rect kept = cv::Rect(cv::Point(), reference.panorama.size()) & (crop.empty() ? cv::Rect(0, 0, 1 << 20, 1 << 20) : crop);
    QCOMPARE(picture.size(), kept.size());
    QCOMPARE(cv::norm(picture, reference.panorama(kept), cv::NORM_INF), 0.0);
    QCOMPARE(cv::norm(coverage, reference.mask(kept), cv::NORM_INF), 0.0);
    QCOMPARE(coverageBits, CoverageMask::fromMat(reference.mask(kept)));
}

void TestBandComposer::sixteenBits_data()
{
    QTest::addColumn<QString>("photos");
    QTest::addColumn<QString>("surface");
    QTest::addColumn<double>("resolution");
    QTest::addColumn<int>("bandHeight");
    QTest::addColumn<int>("bandsAtOnce");

    QTest::newRow("weir spherical") << "weir" << "spherical" << -1.0 << 24 << 1;
    QTest::newRow("stacked spherical, the seam along the bands") << "stacked" << "spherical" << -1.0 << 32 << 2;
    QTest::newRow("column cylindrical") << "column" << "cylindrical" << -1.0 << 13 << 2;
    QTest::newRow("flower plane at 0.05 megapixels") << "flower" << "plane" << 0.05 << 20 << 1;
}

// The photos widened to 16 bits: the bands give the one band's panorama to the value, and at
// 8 bits it is the library's 8-bit panorama but for the rounding the 16 bits save. White and
// black photos stay white and black where their seams overlap, the blender's sums of two full
// weights included.
void TestBandComposer::sixteenBits()
{
    QFETCH(QString, photos);
    QFETCH(QString, surface);
    QFETCH(double, resolution);
    QFETCH(int, bandHeight);
    QFETCH(int, bandsAtOnce);

    const Registered &registration = registered(photos, surface);
    QVERIFY(registration.input.isValid());
    std::vector<cv::Mat> widened;
    for (const cv::Mat &photo : registration.photos) {
        widened.emplace_back();
        photo.convertTo(widened.back(), CV_16U, 257);
    }
    Engine::MemoryPhotos deep(widened);
    Engine::BandComposer::Options options;
    options.scale = registration.input.composeScale(resolution);
    cv::Mat whole, wholeCoverage, banded, bandedCoverage;
    QVERIFY(composeInBands(registration, options, whole, wholeCoverage, &deep));
    options.bandHeight = bandHeight;
    options.bandsAtOnce = bandsAtOnce;
    QVERIFY(composeInBands(registration, options, banded, bandedCoverage, &deep));
    QCOMPARE(whole.type(), CV_16UC3);
    QCOMPARE(cv::norm(banded, whole, cv::NORM_INF), 0.0);

    const Reference reference = composePanorama(registration, resolution);
    QCOMPARE(cv::norm(wholeCoverage, reference.mask, cv::NORM_INF), 0.0);
    cv::Mat eight;
    reduceToEightBits(whole, eight);
    // Nothing the photos do not cover, as at 8 bits.
    cv::Mat green;
    cv::extractChannel(whole, green, 1);
    double brightest = 0;
    cv::minMaxLoc(green, nullptr, &brightest, nullptr, nullptr, wholeCoverage == 0);
    QCOMPARE(brightest, 0.0);

    for (const double value : {65535.0, 0.0}) {
        std::vector<cv::Mat> plain;
        for (const cv::Mat &photo : widened)
            plain.emplace_back(photo.size(), CV_16UC3, cv::Scalar::all(value));
        Engine::MemoryPhotos plainPhotos(plain);
        cv::Mat picture, coverage;
        QVERIFY(composeInBands(registration, options, picture, coverage, &plainPhotos));
        cv::Mat difference;
        cv::absdiff(picture, cv::Scalar::all(value), difference);
        double farthest = 0;
        cv::extractChannel(difference, green, 1);
        cv::minMaxLoc(green, nullptr, &farthest, nullptr, nullptr, coverage);
        QVERIFY2(farthest <= 64, qPrintable(QString::number(farthest))); // a quarter of an 8-bit level
    }
}

// Into the blender's range and back, every 16-bit value comes within one step of itself, the
// ends exactly.
void TestBandComposer::blenderRangeKeepsEveryValue()
{
    cv::Mat values(1, 65536, CV_16UC3);
    for (int v = 0; v < 65536; ++v)
        values.at<cv::Vec3w>(0, v) = cv::Vec3w(ushort(v), ushort(v), ushort(65535 - v));
    cv::Mat blended, back;
    Engine::BlenderRange::toBlender(values, blended);
    QCOMPARE(blended.type(), CV_16SC3);
    Engine::BlenderRange::fromBlender(blended, CV_16U, cv::Mat(1, 65536, CV_8U, cv::Scalar(255)), back);
    QCOMPARE(cv::norm(back, values, cv::NORM_INF), 1.0);
    QCOMPARE(back.at<cv::Vec3w>(0, 0)[0], ushort(0));
    QCOMPARE(back.at<cv::Vec3w>(0, 65535)[0], ushort(65535));
}

// Margins below the blender's reach leave differences, but far below what would show.
void TestBandComposer::narrowMarginsStayClose()
{
    const Registered &registration = registered(QStringLiteral("stacked"), QStringLiteral("spherical"));
    const Reference reference = composePanorama(registration, -1);
    for (const int margin : {0, 32}) {
        Engine::BandComposer::Options options;
        options.bandHeight = 32;
        options.margin = margin;
        cv::Mat picture, coverage;
        QVERIFY(composeInBands(registration, options, picture, coverage));
        QVERIFY(cv::norm(picture, reference.panorama, cv::NORM_INF) > 0);
        QVERIFY2(cv::PSNR(picture, reference.panorama) >= 40, qPrintable(QString::number(margin)));
        QVERIFY(bordersLeaveNoTrace(picture, reference.panorama, options.bandHeight) || margin == 0);
        QCOMPARE(cv::norm(coverage, reference.mask, cv::NORM_INF), 0.0);
    }
}

// Photos registered at the work scale beforehand (as large sets will be) compose as the
// registration of the full photos does, given the full photos' scales.
void TestBandComposer::registrationOnScaledPhotos()
{
    const std::vector<cv::Mat> photos = photoSet(QStringLiteral("weir"));
    const double resolution = 0.03;
    const cv::Ptr<cv::Stitcher> full = StitcherConfig::createStitcher(QStringLiteral("spherical"));
    full->setRegistrationResol(resolution);
    QCOMPARE(full->estimateTransform(photos), cv::Stitcher::OK);
    const double workScale = full->workScale();
    QVERIFY(workScale < 0.9);
    cv::Mat expected;
    QCOMPARE(full->composePanorama(expected), cv::Stitcher::OK);

    std::vector<cv::Mat> scaled(photos.size());
    for (size_t i = 0; i < photos.size(); ++i)
        cv::resize(photos[i], scaled[i], cv::Size(), workScale, workScale, cv::INTER_LINEAR_EXACT);
    const cv::Ptr<cv::Stitcher> prescaled = StitcherConfig::createStitcher(QStringLiteral("spherical"));
    prescaled->setRegistrationResol(-1);
    QCOMPARE(prescaled->estimateTransform(scaled), cv::Stitcher::OK);

    const std::vector<cv::Size> sizes = sizesOf(photos);
    Registered registration;
    registration.photos = photos;
    registration.input = Engine::CompositionInput::fromValues(
        prescaled->cameras(), prescaled->component(), sizes,
        Engine::CompositionInput::scaleForResolution(resolution, sizes.front()),
        Engine::CompositionInput::scaleForResolution(StitcherConfig::seamEstimationResolution, sizes.front()),
        *Surfaces::find(QStringLiteral("spherical")));
    QCOMPARE(registration.input.workScale, workScale);
    Engine::BandComposer::Options options;
    options.bandHeight = 40;
    cv::Mat picture, coverage;
    QVERIFY(composeInBands(registration, options, picture, coverage));
    QCOMPARE(picture.size(), expected.size());
    QCOMPARE(cv::norm(picture, expected, cv::NORM_INF), 0.0);
}

// A photo's mask takes part in every stage: masks of all 255 change nothing, and a masked-out
// part of a photo covers nothing, band by band as in one band.
void TestBandComposer::masks()
{
    const Registered &registration = registered(QStringLiteral("weir"), QStringLiteral("spherical"));
    const Reference reference = composePanorama(registration, -1);
    std::vector<cv::Mat> full;
    for (const cv::Mat &photo : registration.photos)
        full.push_back(cv::Mat(photo.size(), CV_8U, cv::Scalar(255)));
    Engine::MemoryPhotos allIn(registration.photos, full);
    Engine::BandComposer::Options options;
    options.bandHeight = 24;
    cv::Mat picture, coverage;
    QVERIFY(composeInBands(registration, options, picture, coverage, &allIn));
    QCOMPARE(cv::norm(picture, reference.panorama, cv::NORM_INF), 0.0);

    // The left half of the photo that alone covers the panorama's left end is left out.
    std::vector<cv::Mat> halved = full;
    halved[0] = full[0].clone();
    halved[0].colRange(0, halved[0].cols / 2).setTo(0);
    Engine::MemoryPhotos masked(registration.photos, halved);
    cv::Mat oneBand, oneBandCoverage;
    QVERIFY(composeInBands(registration, Engine::BandComposer::Options(), oneBand, oneBandCoverage, &masked));
    QVERIFY(composeInBands(registration, options, picture, coverage, &masked));
    QCOMPARE(cv::norm(picture, oneBand, cv::NORM_INF), 0.0);
    QCOMPARE(cv::norm(coverage, oneBandCoverage, cv::NORM_INF), 0.0);
    const int covered = cv::countNonZero(coverage), coveredBefore = cv::countNonZero(reference.mask);
    QVERIFY2(covered < coveredBefore * 0.95, qPrintable(QStringLiteral("%1 of %2").arg(covered).arg(coveredBefore)));
    cv::Mat outside;
    cv::bitwise_and(coverage, ~reference.mask, outside);
    QCOMPARE(cv::countNonZero(outside), 0);
    const int middle = coverage.rows / 2;
    QCOMPARE(int(coverage.at<uchar>(middle, 10)), 0);
    QCOMPARE(int(reference.mask.at<uchar>(middle, 10)), 255);
    QCOMPARE(int(picture.at<cv::Vec3b>(middle, 10)[0]), 0);

    Engine::BandComposer composer(registration.input, masked);
    QVERIFY(composer.prepare());
    QCOMPARE(composer.coverage(), CoverageMask::fromMat(coverage));
}

namespace {

// Photos in memory that stop giving pixels after a number of rectangles.
class FailingPhotos : public Engine::MemoryPhotos
{
public:
    FailingPhotos(const std::vector<cv::Mat> &photos, int rectangles, bool failScaled)
        : MemoryPhotos(photos), rectangles_(rectangles), failScaled_(failScaled)
    {
    }
    cv::Mat pixels(int photo, const cv::Rect &rect) override
    {
        return rectangles_-- > 0 ? MemoryPhotos::pixels(photo, rect) : cv::Mat();
    }
    cv::Mat scaledPixels(int photo, double factor) override
    {
        return failScaled_ ? cv::Mat() : MemoryPhotos::scaledPixels(photo, factor);
    }
    QString errorString() const override { return QStringLiteral("the photo cannot be read"); }

private:
    std::atomic<int> rectangles_;
    bool failScaled_;
};

class FailingSink : public PictureSink
{
public:
    explicit FailingSink(int writes) : writesLeft(writes) {}
    bool begin(int width, int height) override { return writesLeft >= 0 && PictureSink::begin(width, height); }
    bool write(const cv::Mat &rows) override { return writesLeft-- > 0 && PictureSink::write(rows); }
    QString errorString() const override { return QStringLiteral("the disk is full"); }
    int writesLeft;
};

} // namespace

void TestBandComposer::failures_data()
{
    QTest::addColumn<int>("rectangles");   // the provider fails after this many
    QTest::addColumn<bool>("failScaled");  // the provider gives no seam-scale pictures
    QTest::addColumn<int>("writes");       // the sink fails after this many (-1: at begin())
    QTest::addColumn<int>("coverageRows"); // the coverage callback stops after this many bands
    QTest::addColumn<QString>("error");

    QTest::newRow("no seam-scale picture") << 1000 << true << 1000 << 1000 << "the photo cannot be read";
    QTest::newRow("no pixels in the third band") << 4 << false << 1000 << 1000 << "the photo cannot be read";
    QTest::newRow("sink refuses the picture") << 1000 << false << -1 << 1000 << "the disk is full";
    QTest::newRow("sink fails at the second band") << 1000 << false << 1 << 1000 << "the disk is full";
    QTest::newRow("coverage stops") << 1000 << false << 1000 << 2 << "composing was stopped";
}

void TestBandComposer::failures()
{
    QFETCH(int, rectangles);
    QFETCH(bool, failScaled);
    QFETCH(int, writes);
    QFETCH(int, coverageRows);
    QFETCH(QString, error);

    const Registered &registration = registered(QStringLiteral("weir"), QStringLiteral("spherical"));
    FailingPhotos photos(registration.photos, rectangles, failScaled);
    Engine::BandComposer composer(registration.input, photos);
    FailingSink sink(writes);
    Engine::BandComposer::Options options;
    options.bandHeight = 32;
    options.bandsAtOnce = 2;
    int bands = 0;
    options.coverageRows = [&](const cv::Mat &) { return ++bands < coverageRows; };
    const bool done = composer.prepare() && composer.compose(sink, options);
    QVERIFY(!done);
    QCOMPARE(composer.errorString(), error);
    QVERIFY(sink.filled < sink.picture.rows || sink.picture.empty());
}

void TestBandComposer::plan_data()
{
    QTest::addColumn<double>("budgetOverLowest"); // the budget over what the lowest bands need
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("fits");

    QTest::newRow("a little less than the lowest bands need") << 0.99 << 2 << false;
    QTest::newRow("what the lowest bands need") << 1.0 << 2 << true;
    QTest::newRow("twice that") << 2.0 << 2 << true;
    QTest::newRow("plenty") << 100.0 << 2 << true;
    QTest::newRow("plenty, one thread") << 100.0 << 1 << true;
}

// The plan takes tiles, one per thread, where the library may use several and they fit, and
// otherwise the tallest bands that fit, never more than the budget, two at once only where two
// fit and the library may use two threads.
void TestBandComposer::plan()
{
    QFETCH(double, budgetOverLowest);
    QFETCH(int, threads);
    QFETCH(bool, fits);

    // The full-size weir photos: a panorama taller than a band with its margins.
    std::vector<cv::Mat> photos;
    for (int i = 1; i <= 3; ++i) {
        cv::Mat photo;
        qImageToMat(QImage(StitchTestData::weirPath(QStringLiteral("weir_%1").arg(i))), photo);
        photos.push_back(photo);
    }
    static cv::Ptr<cv::Stitcher> stitcher;
    if (!stitcher) {
        stitcher = StitcherConfig::createStitcher(QStringLiteral("spherical"));
        QCOMPARE(stitcher->estimateTransform(photos), cv::Stitcher::OK);
    }
    Engine::MemoryPhotos provider(photos);
    Engine::BandComposer composer(
        Engine::CompositionInput::fromStitcher(*stitcher, *Surfaces::find(QStringLiteral("spherical")), sizesOf(photos)),
        provider);
    const int height = composer.panoramaSize().height;
    QVERIFY(height > 2 * Engine::BandComposer::margin(5) + 64);

    const qint64 lowest = composer.memoryNeeded(1, 64, 1);
    QVERIFY(composer.memoryNeeded(1, 65, 1) > lowest);
    QVERIFY(composer.memoryNeeded(1, 64, 2) > lowest);
    const qint64 budget = qint64(lowest * budgetOverLowest);
    const int threadsBefore = cv::getNumThreads();
    cv::setNumThreads(threads);
    const Engine::BandPlan plan = composer.plan(1, budget);
    cv::setNumThreads(threadsBefore);

    QCOMPARE(plan.fits, fits);
    if (!fits)
        return;
    QVERIFY(plan.bandHeight > 0 && plan.bandHeight <= height);
    QCOMPARE(plan.bytes, composer.memoryNeeded(1, plan.bandHeight, plan.bandsAtOnce, cv::Rect(), plan.tileWidth));
    QVERIFY(plan.bytes <= budget);
    if (plan.tileWidth > 0) {
        // Tiles, one per thread, only where the library may use several.
        QVERIFY(threads > 1);
        QVERIFY(plan.bandsAtOnce > 1 && plan.bandsAtOnce <= threads);
        return;
    }
    if (threads == 1 || composer.memoryNeeded(1, plan.bandHeight, 2) > budget)
        QCOMPARE(plan.bandsAtOnce, 1);
    else if (plan.bandHeight < height)
        QCOMPARE(plan.bandsAtOnce, 2);
    // No fewer bands of the same kind would fit.
    const int bands = (height + plan.bandHeight - 1) / plan.bandHeight;
    if (bands > 1 && budgetOverLowest < 10) {
        const int fewer = (height + bands - 2) / (bands - 1);
        QVERIFY(composer.memoryNeeded(1, fewer, plan.bandsAtOnce) > budget);
    }
}

void TestBandComposer::exactResize_data()
{
    QTest::addColumn<Engine::ExactResize::Method>("method");
    QTest::addColumn<int>("type");
    QTest::addColumn<cv::Size>("source");
    QTest::addColumn<cv::Size>("target"); // empty: by factor
    QTest::addColumn<double>("factor");

    using M = Engine::ExactResize::Method;
    QTest::newRow("gain map up") << M::Linear << int(CV_32FC1) << cv::Size(11, 7) << cv::Size(333, 187) << 0.0;
    QTest::newRow("three-channel gain map up") << M::Linear << int(CV_32FC3) << cv::Size(9, 4) << cv::Size(200, 91) << 0.0;
    QTest::newRow("seam mask up") << M::LinearExact << int(CV_8UC1) << cv::Size(37, 21) << cv::Size(401, 233) << 0.0;
    QTest::newRow("seam mask of one row") << M::LinearExact << int(CV_8UC1) << cv::Size(37, 1) << cv::Size(401, 9) << 0.0;
    QTest::newRow("photo down") << M::LinearExact << int(CV_8UC3) << cv::Size(333, 187) << cv::Size() << 0.7;
    QTest::newRow("photo down a lot") << M::LinearExact << int(CV_8UC3) << cv::Size(333, 187) << cv::Size() << 0.13;
    QTest::newRow("photo halved, odd sides") << M::LinearExact << int(CV_8UC3) << cv::Size(333, 187) << cv::Size() << 0.5;
    QTest::newRow("photo halved, even sides") << M::LinearExact << int(CV_8UC3) << cv::Size(334, 186) << cv::Size() << 0.5;
    QTest::newRow("photo halved, rounding down") << M::LinearExact << int(CV_8UC3) << cv::Size(325, 185) << cv::Size() << 0.5;
    QTest::newRow("mask down") << M::Nearest << int(CV_8UC1) << cv::Size(333, 187) << cv::Size() << 0.37;
    // The library composes no 16-bit photos: their rectangles are held to the whole picture
    // scaled the same way, and that to the library's own scaling.
    QTest::newRow("16-bit photo down") << M::LinearExact << int(CV_16UC3) << cv::Size(333, 187) << cv::Size() << 0.7;
    QTest::newRow("16-bit photo halved, odd sides") << M::LinearExact << int(CV_16UC3) << cv::Size(333, 187) << cv::Size() << 0.5;
}

void TestBandComposer::exactResize()
{
    QFETCH(Engine::ExactResize::Method, method);
    QFETCH(int, type);
    QFETCH(cv::Size, source);
    QFETCH(cv::Size, target);
    QFETCH(double, factor);

    cv::Mat picture(source, type);
    cv::RNG rng(7);
    if (CV_MAT_DEPTH(type) == CV_32F)
        rng.fill(picture, cv::RNG::UNIFORM, 0.5, 2.0);
    else
        rng.fill(picture, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_16U ? 65536 : 256);
    const int flags[] = {cv::INTER_LINEAR, cv::INTER_LINEAR_EXACT, cv::INTER_NEAREST};
    cv::Mat whole;
    cv::resize(picture, whole, target, factor, factor, flags[int(method)]);
    const Engine::ExactResize resize = target.empty() ? Engine::ExactResize::byFactor(source, factor, method)
                                                      : Engine::ExactResize::toSize(source, target, method);
    QCOMPARE(resize.targetSize(), whole.size());
    if (CV_MAT_DEPTH(type) == CV_16U) {
        const cv::Mat ours = resize.resize(picture, cv::Rect(cv::Point(), source), cv::Rect(cv::Point(), whole.size()));
        // The library weighs 16-bit pixels in 1/65536, this in 1/256 as for 8 bits: on noise,
        // at most two thirds of an 8-bit level apart.
        QVERIFY(cv::norm(ours, whole, cv::NORM_INF) <= 170);
        whole = ours;
    }

    const cv::Size size = whole.size();
    const std::vector<cv::Rect> rects = {
        cv::Rect(cv::Point(), size),
        cv::Rect(size.width / 3, size.height / 4, size.width / 3, size.height / 2),
        cv::Rect(0, size.height - 3, size.width, 3),
        cv::Rect(size.width - 1, 0, 1, size.height),
        cv::Rect(size.width / 2, size.height / 2, 1, 1),
    };
    for (const cv::Rect &rect : rects) {
        const cv::Rect needed = resize.sourceRect(rect);
        QVERIFY((needed & cv::Rect(cv::Point(), source)) == needed);
        const cv::Mat part = resize.resize(picture(needed), needed, rect);
        QCOMPARE(cv::norm(part, whole(rect), cv::NORM_INF), 0.0);
    }
}

QTEST_GUILESS_MAIN(TestBandComposer)
#include "tst_bandcomposer.moc"
