#include "engine/exposure/sparseblocksgaincompensator.h"

#include "common/testsupport.h"

#include <QtTest>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

using namespace Engine;

namespace {

// Warped photos as the seam stage hands them to a compensator: pieces of one textured scene at
// their corners on the panorama, each with its own exposure and a rounded mask (so that some
// blocks overlap in their rectangles but not in their masks), overlapping their neighbours in
// rows and columns; and one photo apart from all others, which keeps a gain of 1.
struct WarpedPhotos
{
    std::vector<cv::Point> corners;
    std::vector<cv::UMat> images;
    std::vector<cv::UMat> masks;

    std::vector<cv::UMat> copiedImages() const
    {
        std::vector<cv::UMat> copies(images.size());
        for (size_t i = 0; i < images.size(); ++i)
            images[i].copyTo(copies[i]);
        return copies;
    }
};

WarpedPhotos warpedPhotos(int count)
{
    const cv::Size size(150, 110);
    const int columns = 4;
    cv::Mat scene(4 * size.height, (columns + 1) * size.width, CV_8UC3);
    cv::RNG rng(7);
    rng.fill(scene, cv::RNG::UNIFORM, 30, 220);
    cv::GaussianBlur(scene, scene, cv::Size(0, 0), 4);

    WarpedPhotos photos;
    for (int i = 0; i < count; ++i) {
        const bool apart = i == count - 1;
        const cv::Point corner = apart ? cv::Point(5000, 5000)
                                       : cv::Point((i % columns) * size.width * 3 / 5 + rng.uniform(0, 9),
                                                   (i / columns) * size.height * 3 / 5 + rng.uniform(0, 9));
        const cv::Point inScene(corner.x % (scene.cols - size.width), corner.y % (scene.rows - size.height));
        cv::Mat image;
        scene(cv::Rect(inScene, size)).convertTo(image, -1, rng.uniform(0.7, 1.3));
        cv::Mat mask(size, CV_8U, cv::Scalar(0));
        cv::ellipse(mask, cv::Point(size.width / 2, size.height / 2), cv::Size(size.width / 2 + 12, size.height / 2 + 9),
                    0, 0, 360, cv::Scalar(255), cv::FILLED);
        image.setTo(cv::Scalar::all(0), mask == 0);
        photos.corners.push_back(corner);
        photos.images.push_back(image.getUMat(cv::ACCESS_READ).clone());
        photos.masks.push_back(mask.getUMat(cv::ACCESS_READ).clone());
    }
    return photos;
}

// A compensator configured as the stitcher's: 32 x 32 blocks, the gains smoothed twice.
template<class Compensator, class... Arguments>
cv::Ptr<Compensator> configured(int feeds, double similarity, Arguments... arguments)
{
    auto compensator = cv::makePtr<Compensator>(32, 32, feeds, arguments...);
    compensator->setNrGainsFilteringIterations(2);
    compensator->setSimilarityThreshold(similarity);
    return compensator;
}

// Feeds a copy of the photos and returns the gain maps and the photos with the gains applied.
void compensate(cv::detail::ExposureCompensator &compensator, const WarpedPhotos &photos, std::vector<cv::Mat> &gains,
                std::vector<cv::Mat> &applied)
{
    std::vector<cv::UMat> images = photos.copiedImages();
    compensator.feed(photos.corners, images, photos.masks);
    compensator.getMatGains(gains);
    applied.clear();
    for (size_t i = 0; i < images.size(); ++i) {
        cv::Mat image = photos.images[i].getMat(cv::ACCESS_READ).clone();
        compensator.apply(int(i), photos.corners[i], image, photos.masks[i]);
        applied.push_back(image);
    }
}

double largestDifference(const std::vector<cv::Mat> &a, const std::vector<cv::Mat> &b)
{
    double largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, cv::norm(a[i], b[i], cv::NORM_INF));
    return largest;
}

} // namespace

class TestSparseBlocksGainCompensator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    // The library's equations solved sparsely give the library's gains: to the bit where the
    // library's own solve is kept (small sets), within the rounding of its single-precision
    // solve otherwise, with its similarity masks and repeated feeds; and the same on any
    // thread count.
    void gainsAreTheLibrarys_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("feeds");
        QTest::addColumn<double>("similarity");
        QTest::addColumn<int>("denseUpTo");

        QTest::newRow("small set: the library's own solve") << 8 << 1 << 1.0 << 8;
        QTest::newRow("sparse") << 13 << 1 << 1.0 << 8;
        QTest::newRow("sparse, similarity masks") << 13 << 1 << 0.3 << 8;
        QTest::newRow("sparse, three feeds") << 13 << 3 << 1.0 << 8;
        QTest::newRow("sparse, small set") << 8 << 1 << 1.0 << 0;
    }

    void gainsAreTheLibrarys()
    {
        QFETCH(int, photos);
        QFETCH(int, feeds);
        QFETCH(double, similarity);
        QFETCH(int, denseUpTo);
        const WarpedPhotos fixture = warpedPhotos(photos);

        std::vector<cv::Mat> libraryGains, libraryApplied;
        compensate(*configured<cv::detail::BlocksGainCompensator>(feeds, similarity), fixture, libraryGains,
                   libraryApplied);
        std::vector<cv::Mat> gains, applied;
        compensate(*configured<SparseBlocksGainCompensator>(feeds, similarity, denseUpTo), fixture, gains, applied);

        QCOMPARE(gains.size(), libraryGains.size());
        for (size_t i = 0; i < gains.size(); ++i)
            QCOMPARE(gains[i].size(), libraryGains[i].size());
        // The photo apart keeps its pixels, and the others' exposures really were evened out.
        QCOMPARE(cv::norm(gains.back(), cv::NORM_INF), 1.0);
        QVERIFY(cv::norm(gains.front() - 1, cv::NORM_INF) > 0.05);
        if (photos <= denseUpTo) {
            QCOMPARE(largestDifference(gains, libraryGains), 0.0);
            QCOMPARE(largestDifference(applied, libraryApplied), 0.0);
        } else {
            // A few units in the last place of a gain near 1 (2.4e-7 each).
            const double difference = largestDifference(gains, libraryGains);
            QVERIFY2(difference < 1e-5, qPrintable(QString::number(difference)));
            QVERIFY(largestDifference(applied, libraryApplied) <= 1);
        }

        const int threads = cv::getNumThreads();
        cv::setNumThreads(1);
        std::vector<cv::Mat> oneThread, oneThreadApplied;
        compensate(*configured<SparseBlocksGainCompensator>(feeds, similarity, denseUpTo), fixture, oneThread,
                   oneThreadApplied);
        cv::setNumThreads(threads);
        QCOMPARE(largestDifference(oneThread, gains), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestSparseBlocksGainCompensator)
#include "tst_sparseblocksgaincompensator.moc"
