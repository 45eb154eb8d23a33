// The band composer held against the library's whole-image composing (composePanorama) on
// small registered panoramas, forced into many bands.
#include "engine/compose/bandcomposer.h"
#include "engine/compose/compositioninput.h"
#include "engine/compose/exactresize.h"
#include "engine/compose/memoryphotos.h"
#include "engine/coveragemask.h"
#include "engine/imageconvert.h"
#include "engine/rowsink.h"
#include "engine/stitcherconfig.h"
#include "engine/surfaces.h"

#include "common/stitchtestdata.h"
#include "common/testsupport.h"
#include "common/viewcutter.h"

#include <QImage>
#include <QtTest>

#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

#include <cmath>
#include <vector>

// The data tables pass these types through QVariant, so addColumn() and QFETCH need them declared
// as metatypes. The macro has to stand outside any namespace and ahead of the first use.
Q_DECLARE_METATYPE(cv::Rect)
Q_DECLARE_METATYPE(cv::Size)
Q_DECLARE_METATYPE(Engine::ExactResize::Method)

namespace {

// Takes the rows into one picture and records how they came.
class PictureSink : public Engine::RowSink
{
public:
    // Starts a new picture. The size is fixed here, and write() measures each later batch of rows
    // against it.
    bool begin(int width, int height) override
    {
        // cv::Mat takes rows before columns, the reverse of the order in which the sizes arrive.
        // create() does not clear the pixels, so only the rows below filled are defined.
        picture.create(height, width, CV_8UC3);
        filled = 0;
        return true;
    }
    bool write(const cv::Mat &rows) override
    {
        // Rows are refused before anything is copied: another pixel type, another width, or more
        // rows than the picture has left. A false return tells the composer to give up.
        if (rows.type() != CV_8UC3 || rows.cols != picture.cols || filled + rows.rows > picture.rows)
            return false;
        rows.copyTo(picture.rowRange(filled, filled + rows.rows));
        filled += rows.rows;
        ++writes;
        return true;
    }
    // The picture counts as complete only when the rows written add up to its whole height, so a
    // band that was left out makes this false.
    bool finish() override { return filled == picture.rows; }
    QString errorString() const override { return {}; }

    cv::Mat picture;
    // Rows taken so far, which is also where the next batch goes. failures() reads it to see that
    // the picture stayed incomplete.
    int filled = 0;
    int writes = 0;
};

std::vector<cv::Mat> toMats(const QVector<QImage> &images)
{
    std::vector<cv::Mat> mats;
    for (const QImage &image : images) {
        // A fresh Mat for each photo: copies of a cv::Mat share their pixels, so one Mat reused
        // across the loop could end up as several entries on the same buffer.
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
        // Only the width is given; the height follows in proportion.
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

std::vector<cv::Mat> photoSet(const QString &name)
{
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

// What the library composed, for comparison. Both pictures are empty when composing failed; the
// mask is 255 where a photo covers the panorama.
struct Reference
{
    cv::Mat panorama;
    cv::Mat mask;
};

Reference composePanorama(cv::Stitcher &stitcher)
{
    Reference reference;
    if (stitcher.composePanorama(reference.panorama) == cv::Stitcher::OK)
        reference.mask = stitcher.resultMask().getMat(cv::ACCESS_READ).clone();
    return reference;
}

double psnr(const cv::Mat &a, const cv::Mat &b)
{
    return cv::PSNR(a, b);
}

} // namespace

class TestBandComposer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void matchesComposePanorama_data();
    void matchesComposePanorama();

    void exactResize_data();
    void exactResize();
};

void TestBandComposer::matchesComposePanorama_data()
{
    QTest::addColumn<QString>("photos");
    QTest::addColumn<QString>("surface");
    QTest::addColumn<double>("resolution"); // compositing megapixels; -1 for the photos' own size
    QTest::addColumn<int>("bandHeight");     // 0: one band
    QTest::addColumn<int>("bandsAtOnce");
    QTest::addColumn<cv::Rect>("crop");

    const cv::Rect whole;
    QTest::newRow("weir spherical, one band") << "weir" << "spherical" << -1.0 << 0 << 1 << whole;
    QTest::newRow("weir cylindrical, one band") << "weir" << "cylindrical" << -1.0 << 0 << 1 << whole;
    QTest::newRow("flower plane, one band") << "flower" << "plane" << -1.0 << 0 << 1 << whole;
    QTest::newRow("flower stereographic, one band") << "flower" << "stereographic" << -1.0 << 0 << 1 << whole;
    QTest::newRow("weir spherical at 0.03 megapixels, one band") << "weir" << "spherical" << 0.03 << 0 << 1 << whole;
    QTest::newRow("weir spherical, bands of 24 rows") << "weir" << "spherical" << -1.0 << 24 << 1 << whole;
    QTest::newRow("weir spherical, bands of 24 rows, two at once") << "weir" << "spherical" << -1.0 << 24 << 2 << whole;
    QTest::newRow("flower fisheye, bands of 37 rows") << "flower" << "fisheye" << -1.0 << 37 << 2 << whole;
    QTest::newRow("stacked spherical, bands of 32 rows") << "stacked" << "spherical" << -1.0 << 32 << 1 << whole;
    QTest::newRow("flower plane at 0.05 megapixels, bands of 20 rows") << "flower" << "plane" << 0.05 << 20 << 2 << whole;
    QTest::newRow("weir spherical, crop in bands of 16 rows") << "weir" << "spherical" << -1.0 << 16 << 1 << cv::Rect(101, 37, 333, 101);
}

void TestBandComposer::matchesComposePanorama()
{
    QFETCH(QString, photos);
    QFETCH(QString, surface);
    QFETCH(double, resolution);
    QFETCH(int, bandHeight);
    QFETCH(int, bandsAtOnce);
    QFETCH(cv::Rect, crop);

    const std::vector<cv::Mat> images = photoSet(photos);
    const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(surface);
    QCOMPARE(stitcher->estimateTransform(images), cv::Stitcher::OK);
    stitcher->setCompositingResol(resolution);

    const Engine::CompositionInput input =
        Engine::CompositionInput::fromStitcher(*stitcher, *Surfaces::find(surface), sizesOf(images));
    Engine::MemoryPhotos provider(images);
    Engine::BandComposer composer(input, provider);
    QVERIFY2(composer.prepare(), qPrintable(composer.errorString()));

    Engine::BandComposer::Options options;
    options.scale = input.composeScale(resolution);
    options.crop = crop;
    options.bandHeight = bandHeight;
    options.bandsAtOnce = bandsAtOnce;
    cv::Mat coverage;
    options.coverageRows = [&](const cv::Mat &rows) {
        coverage.push_back(rows);
        return true;
    };
    PictureSink sink;
    QVERIFY2(composer.compose(sink, options), qPrintable(composer.errorString()));

    const Reference reference = composePanorama(*stitcher);
    QVERIFY(!reference.panorama.empty());
    const cv::Rect kept = crop.empty() ? cv::Rect(cv::Point(), reference.panorama.size()) : crop;
    const cv::Mat expected = reference.panorama(kept);
    const cv::Mat expectedMask = reference.mask(kept);
    QCOMPARE(sink.picture.size(), expected.size());
    if (bandHeight > 0)
        QCOMPARE(sink.writes, (kept.height + bandHeight - 1) / bandHeight);
    const double difference = cv::norm(sink.picture, expected, cv::NORM_INF);
    if (difference != 0)
        qWarning() << "PSNR" << psnr(sink.picture, expected);
    QCOMPARE(difference, 0.0);
    QCOMPARE(cv::norm(coverage, expectedMask, cv::NORM_INF), 0.0);

    const QImage bits = composer.coverage(options.scale, crop);
    QCOMPARE(bits, CoverageMask::fromMat(expectedMask));
}

void TestBandComposer::exactResize_data()
{
    QTest::addColumn<Engine::ExactResize::Method>("method");
    QTest::addColumn<int>("type");
    QTest::addColumn<cv::Size>("source");
    QTest::addColumn<cv::Size>("target"); // empty: by factor
    QTest::addColumn<double>("factor");

    using M = Engine::ExactResize::Method;
    // Rows with a target size leave the factor at 0, and rows with a factor leave the size empty,
    // which is also how cv::resize() tells the two apart.
    QTest::newRow("gain map up") << M::Linear << int(CV_32FC1) << cv::Size(11, 7) << cv::Size(333, 187) << 0.0;
    QTest::newRow("three-channel gain map up") << M::Linear << int(CV_32FC3) << cv::Size(9, 4) << cv::Size(200, 91) << 0.0;
    QTest::newRow("seam mask up") << M::LinearExact << int(CV_8UC1) << cv::Size(37, 21) << cv::Size(401, 233) << 0.0;
    QTest::newRow("seam mask of one row") << M::LinearExact << int(CV_8UC1) << cv::Size(37, 1) << cv::Size(401, 9) << 0.0;
    QTest::newRow("photo down") << M::LinearExact << int(CV_8UC3) << cv::Size(333, 187) << cv::Size() << 0.7;
    QTest::newRow("photo down a lot") << M::LinearExact << int(CV_8UC3) << cv::Size(333, 187) << cv::Size() << 0.13;
    // Both sides end in a half, and OpenCV rounds halves to the even number: 166.5 becomes 166 but
    // 93.5 becomes 94.
    QTest::newRow("photo halved, odd sides") << M::LinearExact << int(CV_8UC3) << cv::Size(333, 187) << cv::Size() << 0.5;
    QTest::newRow("photo halved, even sides") << M::LinearExact << int(CV_8UC3) << cv::Size(334, 186) << cv::Size() << 0.5;
    // Here both halves go down: 162.5 becomes 162 and 92.5 becomes 92, so the target is slightly
    // smaller than half the source.
    QTest::newRow("photo halved, rounding down") << M::LinearExact << int(CV_8UC3) << cv::Size(325, 185) << cv::Size() << 0.5;
    QTest::newRow("mask down") << M::Nearest << int(CV_8UC1) << cv::Size(333, 187) << cv::Size() << 0.37;
}

void TestBandComposer::exactResize()
{
    QFETCH(Engine::ExactResize::Method, method);
    QFETCH(int, type);
    QFETCH(cv::Size, source);
    QFETCH(cv::Size, target);
    QFETCH(double, factor);

    cv::Mat picture(source, type);
    // A fixed seed gives the same noise on every run, so a failure can be repeated. Noise shows an
    // offset of a single pixel that a smooth picture could hide.
    cv::RNG rng(7);
    if (CV_MAT_DEPTH(type) == CV_32F)
        rng.fill(picture, cv::RNG::UNIFORM, 0.5, 2.0);
    else
        rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
    // Indexed by the method's value, so the order must follow the enumeration: Linear,
    // LinearExact, Nearest.
    const int flags[] = {cv::INTER_LINEAR, cv::INTER_LINEAR_EXACT, cv::INTER_NEAREST};
    cv::Mat whole;
    cv::resize(picture, whole, target, factor, factor, flags[int(method)]);
    const Engine::ExactResize resize = target.empty() ? Engine::ExactResize::byFactor(source, factor, method)
                                                      : Engine::ExactResize::toSize(source, target, method);
    QCOMPARE(resize.targetSize(), whole.size());

    const cv::Size size = whole.size();
    // The whole target, an inner part, the last three rows, the last column and a single pixel.
    // The edges matter because interpolation there runs out of source pixels.
    const std::vector<cv::Rect> rects = {
        cv::Rect(cv::Point(), size),
        cv::Rect(size.width / 3, size.height / 4, size.width / 3, size.height / 2),
        cv::Rect(0, size.height - 3, size.width, 3),
        cv::Rect(size.width - 1, 0, 1, size.height),
        cv::Rect(size.width / 2, size.height / 2, 1, 1),
    };
    for (const cv::Rect &rect : rects) {
        const cv::Rect needed = resize.sourceRect(rect);
        // The intersection equals the rectangle only if it lies wholly inside the source; taking
        // picture(needed) would otherwise throw.
        QVERIFY((needed & cv::Rect(cv::Point(), source)) == needed);
        // The resizer sees only the piece of the source it asked for, together with its place in
        // the whole. The result must match the same part cut from the full resize, which is what
        // lets bands be scaled separately without a trace.
        const cv::Mat part = resize.resize(picture(needed), needed, rect);
        QCOMPARE(cv::norm(part, whole(rect), cv::NORM_INF), 0.0);
    }
}

// Runs with a QCoreApplication only, so no display is needed. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBandComposer)
#include "tst_bandcomposer.moc"
