// The registration stages the engine puts into the library's stitcher: the features finder,
// the nearest-neighbour search, the matcher and the bundle adjustment, each held against the
// library's own.
#include "engine/registration/featurecache.h"
#include "engine/input/imageconvert.h"
#include "engine/registration/candidatepairs.h"
#include "engine/registration/kdforest.h"
#include "engine/registration/photoregistration.h"
#include "engine/registration/rayadjuster.h"
#include "engine/registration/seededmatcher.h"
#include "engine/stitcher/stitcherconfig.h"

#include "common/failingadjuster.h"
#include "common/stitchtestdata.h"
#include "common/testsupport.h"
#include "common/viewcutter.h"

#include <QImage>
#include <QtTest>

#include <opencv2/features2d.hpp>
#include <opencv2/flann.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace Engine;

Q_DECLARE_METATYPE(std::vector<cv::Mat>)
Q_DECLARE_METATYPE(cv::Mat)
Q_DECLARE_METATYPE(QVector<QVector<int>>)

namespace {

cv::Mat grey(const QImage &image)
{
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    return cv::Mat(g.height(), g.width(), CV_8U, const_cast<uchar *>(g.constBits()), size_t(g.bytesPerLine())).clone();
}

std::vector<cv::Mat> smallWeirMats()
{
    std::vector<cv::Mat> mats;
    for (const QImage &image : StitchTestData::smallWeir())
        mats.push_back(grey(image));
    return mats;
}

cv::Ptr<cv::SIFT> configuredSift()
{
    const auto cache = StitcherConfig::createStitcher(QStringLiteral("spherical"))->featuresFinder().dynamicCast<FeatureCache>();
    return cache->finder().dynamicCast<cv::SIFT>();
}

// The descriptors of the first two weir photos at full size.
std::vector<cv::Mat> weirDescriptors()
{
    std::vector<cv::Mat> descriptors(2);
    for (int i = 0; i < 2; ++i) {
        const QImage photo(StitchTestData::weirPath(QStringLiteral("weir_%1").arg(i + 1)));
        std::vector<cv::KeyPoint> keypoints;
        configuredSift()->detectAndCompute(grey(photo), cv::noArray(), keypoints, descriptors[size_t(i)]);
    }
    return descriptors;
}

bool sameKeypoints(const std::vector<cv::KeyPoint> &a, const std::vector<cv::KeyPoint> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].pt != b[i].pt || a[i].size != b[i].size || a[i].angle != b[i].angle
            || a[i].response != b[i].response || a[i].octave != b[i].octave)
            return false;
    }
    return true;
}

bool sameMat(const cv::Mat &a, const cv::Mat &b)
{
    return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

// Large soft blobs and nothing fine: every key point comes from the coarser octaves.
cv::Mat softBlobs()
{
    cv::Mat image(300, 400, CV_8U, cv::Scalar(128));
    cv::RNG rng(7);
    for (int i = 0; i < 25; ++i)
        cv::circle(image, cv::Point(rng.uniform(0, 400), rng.uniform(0, 300)), rng.uniform(15, 40),
                   cv::Scalar(rng.uniform(0, 256)), cv::FILLED);
    cv::GaussianBlur(image, image, cv::Size(), 9);
    return image;
}

// The images' features as the stitcher hands them to the matcher, described by cache.
std::vector<cv::detail::ImageFeatures> describedFeatures(FeatureCache &cache, const std::vector<cv::Mat> &images)
{
    std::vector<std::vector<cv::KeyPoint>> keypoints;
    std::vector<cv::UMat> descriptors;
    cache.detect(images, keypoints);
    cache.compute(images, keypoints, descriptors);
    std::vector<cv::detail::ImageFeatures> features(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        features[i].img_idx = int(i);
        features[i].img_size = images[i].size();
        features[i].keypoints = keypoints[i];
        features[i].descriptors = descriptors[i];
    }
    return features;
}

// Ends the test program when the call it watches has not returned in time: a hang fails the
// test at once instead of holding up the suite until CTest gives up on it.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread([this, limit] {
            std::unique_lock<std::mutex> lock(mutex);
            if (!done.wait_for(lock, limit, [this] { return finished; }))
                qFatal("the call did not return within %d seconds", int(limit.count()));
        })
    {
    }

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        done.notify_one();
        thread.join();
    }

    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread; // last, so that it starts once the rest exists
};

// The library's own pipeline up to the initial cameras, for the adjustment.
struct Registered
{
    std::vector<cv::detail::ImageFeatures> features;
    std::vector<cv::detail::MatchesInfo> matches;
    std::vector<cv::detail::CameraParams> cameras;
};

Registered registered(const std::vector<cv::Mat> &images)
{
    Registered r;
    cv::detail::computeImageFeatures(configuredSift(), images, r.features);
    for (size_t i = 0; i < r.features.size(); ++i)
        r.features[i].img_idx = int(i);
    cv::detail::BestOf2NearestMatcher matcher(false, StitcherConfig::matchConfidence, StitcherConfig::matchesThreshold,
                                              StitcherConfig::matchesThreshold);
    matcher(r.features, r.matches);
    cv::detail::HomographyBasedEstimator estimator;
    estimator(r.features, r.matches, r.cameras);
    for (cv::detail::CameraParams &camera : r.cameras)
        camera.R.convertTo(camera.R, CV_32F);
    return r;
}

bool sameCamera(const cv::detail::CameraParams &a, const cv::detail::CameraParams &b)
{
    return a.focal == b.focal && a.ppx == b.ppx && a.ppy == b.ppy && a.aspect == b.aspect
           && a.R.type() == b.R.type() && std::memcmp(a.R.data, b.R.data, a.R.total() * a.R.elemSize()) == 0;
}

// The photos of mixed sets: "w1" to "w3" the weir shots (a quarter of their size), "f1" to "f4"
// the flower shots, "noise" the photo unrelated to either, at the weir's size.
QImage mixedPhoto(const QString &name)
{
    if (name == QLatin1String("noise"))
        return QImage(StitchTestData::weirPath(QStringLiteral("weir_noise"))).scaledToWidth(333, Qt::SmoothTransformation);
    if (name.startsWith(QLatin1Char('w')))
        return StitchTestData::smallWeir().at(name.mid(1).toInt() - 1);
    return QImage(StitchTestData::flowerPath(name.mid(1).toInt()));
}

struct Registering
{
    cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(QStringLiteral("spherical"));
    PhotoRegistration::Options options;

    PhotoRegistration::Result run(const QStringList &names)
    {
        std::vector<cv::Mat> full(size_t(names.size()));
        std::vector<cv::Size> sizes;
        for (int i = 0; i < names.size(); ++i) {
            qImageToMat(mixedPhoto(names[i]), full[size_t(i)]);
            sizes.push_back(full[size_t(i)].size());
        }
        const double scale = PhotoRegistration::workScale(sizes);
        std::vector<cv::Mat> work;
        for (const cv::Mat &photo : full)
            work.push_back(PhotoRegistration::atWorkScale(photo, scale));
        return PhotoRegistration(stitcher).run(work, scale, options);
    }
};

// Two rows of five views of 400 x 300 cut from the first weir shot, neighbours sharing 40 %
// across and down, with a little roll, uneven exposure, noise, lens distortion and parallax:
// more photos than are matched pair by pair, whose true neighbours are known.
constexpr int gridRows = 2;
constexpr int gridColumns = 5;

std::vector<cv::Mat> gridViews()
{
    cv::Mat weir;
    qImageToMat(QImage(StitchTestData::weirPath(QStringLiteral("weir_1"))), weir);
    ViewCutter::Series series = ViewCutter::grid(gridRows, gridColumns, 400, 300, 17, 70, 0.4, 1, 0.1);
    series.noiseSigma = 2;
    series.distortion = 0.02;
    series.wobble = 0.5;
    return ViewCutter::cut(weir, series);
}

std::vector<cv::detail::ImageFeatures> featuresOf(const std::vector<cv::Mat> &photos)
{
    std::vector<cv::detail::ImageFeatures> features;
    cv::detail::computeImageFeatures(StitcherConfig::createStitcher(QStringLiteral("spherical"))->featuresFinder(),
                                     photos, features);
    return features;
}

QVector<QVector<int>> photosOf(const PhotoRegistration::Result &result)
{
    QVector<QVector<int>> groups;
    for (const PhotoRegistration::Group &group : result.groups)
        groups.append(QVector<int>(group.photos.begin(), group.photos.end()));
    return groups;
}

} // namespace

class TestRegistration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initTestEnvironment();
        VERIFY_TEST_PHOTOS();
    }

    // Each photo described in one pass gives the key points and descriptors of the finder's
    // own detection followed by its own description, also where no key point comes from the
    // doubled first octave (the description then starts its pyramid elsewhere).
    void featuresAreTheFindersOwn_data()
    {
        QTest::addColumn<std::vector<cv::Mat>>("images");
        QTest::addColumn<bool>("doubledOctave");

        QTest::newRow("weir") << smallWeirMats() << true;
        QTest::newRow("soft blobs only") << std::vector<cv::Mat>{softBlobs()} << false;
    }

    void featuresAreTheFindersOwn()
    {
        QFETCH(std::vector<cv::Mat>, images);
        QFETCH(bool, doubledOctave);

        const cv::Ptr<cv::SIFT> sift = configuredSift();
        std::vector<std::vector<cv::KeyPoint>> expectedKeypoints;
        std::vector<cv::Mat> expectedDescriptors;
        sift->detect(images, expectedKeypoints);
        sift->compute(images, expectedKeypoints, expectedDescriptors);

        bool anyDoubled = false;
        for (const auto &keypoints : expectedKeypoints) {
            QVERIFY(!keypoints.empty());
            for (const cv::KeyPoint &k : keypoints)
                anyDoubled = anyDoubled || (k.octave & 255) == 255;
        }
        QCOMPARE(anyDoubled, doubledOctave);

        for (int threads : {1, 2}) {
            cv::setNumThreads(threads);
            FeatureCache cache(sift);
            std::vector<std::vector<cv::KeyPoint>> keypoints;
            std::vector<cv::Mat> descriptors;
            cache.detect(images, keypoints);
            cache.compute(images, keypoints, descriptors);
            QCOMPARE(keypoints.size(), images.size());
            for (size_t i = 0; i < images.size(); ++i) {
                QVERIFY(sameKeypoints(keypoints[i], expectedKeypoints[i]));
                QVERIFY(sameMat(descriptors[i], expectedDescriptors[i]));
            }
        }
        cv::setNumThreads(-1);
    }

    // The same pictures again are not described again; other pictures are.
    void describesEachPictureOnce()
    {
        std::vector<cv::Mat> images = smallWeirMats();
        FeatureCache cache(configuredSift());
        std::vector<std::vector<cv::KeyPoint>> keypoints;
        cache.detect(images, keypoints);
        QCOMPARE(cache.descriptions(), 3);
        cache.detect(images, keypoints);
        QCOMPARE(cache.descriptions(), 3);

        images[1] = images[1].clone();
        images[1].at<uchar>(10, 10) ^= 1; // one grey level in one pixel
        cache.detect(images, keypoints);
        QCOMPARE(cache.descriptions(), 4);
    }

    // The forest finds the nearest neighbour as often as the library's index with the same
    // trees and checks does, against an exhaustive search (over a few seeds of each).
    void searchesAsWellAsTheLibrary()
    {
        const std::vector<cv::Mat> descriptors = weirDescriptors();
        const cv::Mat &queries = descriptors[0];
        const cv::Mat &rows = descriptors[1];
        std::vector<cv::DMatch> exact;
        cv::BFMatcher(cv::NORM_L2).match(queries, rows, exact);

        int forestHits = 0;
        int libraryHits = 0;
        const int seeds = 3;
        for (int seed = 1; seed <= seeds; ++seed) {
            const KdForest forest(rows, 4, uint64_t(seed));
            KdForest::Scratch scratch;
            for (int q = 0; q < queries.rows; ++q) {
                const KdForest::NearestTwo found = forest.nearestTwo(queries.ptr<float>(q), 32, scratch);
                QVERIFY(found.squaredDistance[0] <= found.squaredDistance[1]);
                forestHits += found.index[0] == exact[size_t(q)].trainIdx;
            }

            cv::theRNG() = cv::RNG(uint64_t(seed));
            cv::flann::Index index(rows, cv::flann::KDTreeIndexParams(4));
            cv::Mat indices;
            cv::Mat distances;
            index.knnSearch(queries, indices, distances, 2, cv::flann::SearchParams(32));
            for (int q = 0; q < queries.rows; ++q)
                libraryHits += indices.at<int>(q, 0) == exact[size_t(q)].trainIdx;
        }
        qInfo("nearest found: forest %d, library %d of %d queries", forestHits, libraryHits, seeds * queries.rows);
        QVERIFY(forestHits >= libraryHits - seeds * queries.rows / 100);
    }

    // SIFT's descriptors are whole numbers held as floats: compared as bytes, they give exactly
    // the distances, and so the neighbours, that comparing floats gives.
    void bytesFindWhatFloatsFind()
    {
        const std::vector<cv::Mat> descriptors = weirDescriptors();
        const cv::Mat &queries = descriptors[0];
        const cv::Mat &rows = descriptors[1];
        const KdForest bytes(rows, 4, 7);
        const KdForest floats(rows, 4, 7, KdForest::Storage::Floats);
        QVERIFY(bytes.comparesBytes());
        QVERIFY(!floats.comparesBytes());
        KdForest::Scratch scratch;
        for (int q = 0; q < queries.rows; ++q) {
            const KdForest::NearestTwo a = bytes.nearestTwo(queries.ptr<float>(q), 32, scratch);
            const KdForest::NearestTwo b = floats.nearestTwo(queries.ptr<float>(q), 32, scratch);
            QCOMPARE(a.index[0], b.index[0]);
            QCOMPARE(a.index[1], b.index[1]);
            QCOMPARE(a.squaredDistance[0], b.squaredDistance[0]);
            QCOMPARE(a.squaredDistance[1], b.squaredDistance[1]);
        }

        // The largest distance there is, and a query that is not bytes (searched as floats).
        const std::vector<uint8_t> zeros(128, 0);
        const std::vector<uint8_t> full(128, 255);
        const std::vector<float> zeroFloats(128, 0.f);
        const std::vector<float> fullFloats(128, 255.f);
        QCOMPARE(KdForest::squaredDistance(zeros.data(), full.data(), 128), 128 * 255 * 255);
        QCOMPARE(KdForest::squaredDistance(zeroFloats.data(), fullFloats.data(), 128), float(128 * 255 * 255));
        std::vector<float> half(queries.ptr<float>(0), queries.ptr<float>(0) + queries.cols);
        half[5] += 0.5f;
        const KdForest::NearestTwo a = bytes.nearestTwo(half.data(), 32, scratch);
        const KdForest::NearestTwo b = floats.nearestTwo(half.data(), 32, scratch);
        QCOMPARE(a.index[0], b.index[0]);
        QCOMPARE(a.squaredDistance[0], b.squaredDistance[0]);

        // Rows that are not all bytes are compared as floats.
        cv::Mat fractions = rows.clone();
        fractions.at<float>(rows.rows - 1, 3) = 0.25f;
        QVERIFY(!KdForest(fractions, 4, 7).comparesBytes());
    }

    // The trees depend on the rows and the seed alone.
    void forestIsRepeatable()
    {
        cv::Mat rows(500, 16, CV_32F);
        cv::randu(rows, 0, 1);
        cv::Mat queries(200, 16, CV_32F);
        cv::randu(queries, 0, 1);
        const KdForest a(rows, 4, 5);
        const KdForest b(rows, 4, 5);
        const KdForest other(rows, 4, 6);
        KdForest::Scratch scratch;
        int differ = 0;
        for (int q = 0; q < queries.rows; ++q) {
            const KdForest::NearestTwo x = a.nearestTwo(queries.ptr<float>(q), 8, scratch);
            const KdForest::NearestTwo y = b.nearestTwo(queries.ptr<float>(q), 8, scratch);
            const KdForest::NearestTwo z = other.nearestTwo(queries.ptr<float>(q), 8, scratch);
            QCOMPARE(x.index[0], y.index[0]);
            QCOMPARE(x.index[1], y.index[1]);
            differ += x.index[0] != z.index[0] || x.index[1] != z.index[1];
        }
        QVERIFY(differ > 0);
    }

    void smallForests_data()
    {
        QTest::addColumn<cv::Mat>("rows");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");

        auto rows = [](std::initializer_list<float> values) {
            return cv::Mat(cv::Mat_<float>(std::vector<float>(values), true)).reshape(1, int(values.size() / 3)).clone();
        };
        QTest::newRow("one row") << rows({1, 2, 3}) << 0 << -1;
        QTest::newRow("two rows") << rows({5, 5, 5, 1, 2, 3}) << 1 << 0;
        // Two different rows at the same distance: the lower one first (-2: any row after it).
        QTest::newRow("identical rows") << rows({1, 2, 3, 1, 2, 3, 1, 2, 3}) << 0 << -2;
    }

    void smallForests()
    {
        QFETCH(cv::Mat, rows);
        QFETCH(int, first);
        QFETCH(int, second);

        const KdForest forest(rows, 4, 1);
        KdForest::Scratch scratch;
        const float query[] = {1, 2, 3};
        const KdForest::NearestTwo found = forest.nearestTwo(query, 32, scratch);
        QCOMPARE(found.index[0], first);
        if (second == -2)
            QVERIFY(found.index[1] > found.index[0] && found.index[1] < rows.rows);
        else
            QCOMPARE(found.index[1], second);
        QCOMPARE(found.squaredDistance[0], 0.f);
    }

    // All pairs matched in one pass over the threads give what pair after pair gives, with any
    // number of threads.
    void matchingAllPairsAtOnceChangesNothing()
    {
        const std::vector<cv::Mat> images = smallWeirMats();
        const auto cache = cv::makePtr<FeatureCache>(configuredSift());
        const std::vector<cv::detail::ImageFeatures> features = describedFeatures(*cache, images);

        auto matchesOf = [&](cv::Ptr<const FeatureCache> linked, int threads) {
            cv::setNumThreads(threads);
            SeededMatcher matcher(StitcherConfig::matchConfidence, StitcherConfig::matchesThreshold,
                                  StitcherConfig::matchesThreshold, linked);
            std::vector<cv::detail::MatchesInfo> matches;
            matcher(features, matches);
            cv::setNumThreads(-1);
            return matches;
        };
        const std::vector<cv::detail::MatchesInfo> alone = matchesOf(nullptr, 1);
        for (int threads : {1, 2, 8}) {
            const std::vector<cv::detail::MatchesInfo> together = matchesOf(cache, threads);
            QCOMPARE(together.size(), alone.size());
            for (size_t k = 0; k < alone.size(); ++k) {
                QCOMPARE(together[k].matches.size(), alone[k].matches.size());
                for (size_t m = 0; m < alone[k].matches.size(); ++m) {
                    QCOMPARE(together[k].matches[m].queryIdx, alone[k].matches[m].queryIdx);
                    QCOMPARE(together[k].matches[m].trainIdx, alone[k].matches[m].trainIdx);
                }
                QCOMPARE(together[k].num_inliers, alone[k].num_inliers);
                QCOMPARE(together[k].confidence, alone[k].confidence);
                QVERIFY(sameMat(together[k].H, alone[k].H));
            }
        }
    }

    // The stitcher never asks for a pair with a photo that has no key points; asked for
    // directly, such a pair matches nothing, in either order, whether the photos are the ones
    // the finder described last or not, and the matcher goes on matching the other pairs.
    void pairWithoutKeyPoints_data()
    {
        QTest::addColumn<bool>("finderPhotos");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");

        QTest::newRow("the finder's photos, the second empty") << true << 0 << 2;
        QTest::newRow("the finder's photos, the first empty") << true << 2 << 0;
        QTest::newRow("a pair alone, the second empty") << false << 0 << 2;
        QTest::newRow("a pair alone, the first empty") << false << 2 << 0;
    }

    void pairWithoutKeyPoints()
    {
        QFETCH(bool, finderPhotos);
        QFETCH(int, first);
        QFETCH(int, second);

        std::vector<cv::Mat> images = smallWeirMats();
        images[2] = cv::Mat(images[0].size(), CV_8U, cv::Scalar(128)); // flat: no key point
        const auto cache = cv::makePtr<FeatureCache>(configuredSift());
        const std::vector<cv::detail::ImageFeatures> features = describedFeatures(*cache, images);
        QVERIFY(features[2].keypoints.empty());
        QVERIFY(!features[0].keypoints.empty() && !features[1].keypoints.empty());

        SeededMatcher matcher(StitcherConfig::matchConfidence, StitcherConfig::matchesThreshold,
                              StitcherConfig::matchesThreshold, finderPhotos ? cache : nullptr);
        cv::detail::MatchesInfo empty;
        empty.matches.resize(3); // left from an earlier pair
        empty.num_inliers = 3;
        empty.confidence = 1;
        {
            const Watchdog watchdog(std::chrono::seconds(60));
            matcher(features[size_t(first)], features[size_t(second)], empty);
        }
        QVERIFY(empty.matches.empty());
        QVERIFY(empty.inliers_mask.empty());
        QCOMPARE(empty.num_inliers, 0);
        QCOMPARE(empty.confidence, 0.0);
        QVERIFY(empty.H.empty());

        cv::detail::MatchesInfo joined;
        {
            const Watchdog watchdog(std::chrono::seconds(60));
            matcher(features[0], features[1], joined);
        }
        QVERIFY(joined.num_inliers >= StitcherConfig::matchesThreshold);
        QVERIFY(!joined.H.empty());
    }

    // Every group of photos that join one another, largest first, each registered from the one
    // matching of the whole set (every photo described once), and the photos that join none;
    // the largest group alone is the same group with the same cameras.
    void everyGroup_data()
    {
        QTest::addColumn<QStringList>("photos");
        QTest::addColumn<QVector<QVector<int>>>("groups");
        QTest::addColumn<QVector<int>>("unjoined");

        QTest::newRow("two groups") << QStringList{"f1", "w1", "f2", "w2", "f3", "w3", "f4"}
                                    << QVector<QVector<int>>{{0, 2, 4, 6}, {1, 3, 5}} << QVector<int>{};
        QTest::newRow("one group and strays") << QStringList{"noise", "w1", "w2", "f1", "w3"}
                                              << QVector<QVector<int>>{{1, 2, 4}} << QVector<int>{0, 3};
        QTest::newRow("all strays") << QStringList{"w1", "f1", "noise"} << QVector<QVector<int>>{}
                                    << QVector<int>{0, 1, 2};
        QTest::newRow("a group of two") << QStringList{"w3", "noise", "w2"} << QVector<QVector<int>>{{0, 2}}
                                        << QVector<int>{1};
    }

    void everyGroup()
    {
        QFETCH(QStringList, photos);
        QFETCH(QVector<QVector<int>>, groups);
        QFETCH(QVector<int>, unjoined);

        Registering every;
        every.options.scope = PhotoRegistration::Scope::EveryGroup;
        const PhotoRegistration::Result result = every.run(photos);
        QCOMPARE(photosOf(result), groups);
        QCOMPARE(QVector<int>(result.unjoined.begin(), result.unjoined.end()), unjoined);
        QCOMPARE(result.status, int(groups.isEmpty() ? cv::Stitcher::ERR_NEED_MORE_IMGS : cv::Stitcher::OK));
        QCOMPARE(result.drawsTried, 1);
        for (const PhotoRegistration::Group &group : result.groups) {
            QCOMPARE(group.status, int(cv::Stitcher::OK));
            QCOMPARE(group.draw, 0);
            QCOMPARE(group.cameras.size(), group.photos.size());
        }
        QCOMPARE(every.stitcher->featuresFinder().dynamicCast<FeatureCache>()->descriptions(), photos.size());

        Registering largest;
        const PhotoRegistration::Result alone = largest.run(photos);
        QCOMPARE(alone.groups.size(), std::min<size_t>(1, result.groups.size()));
        if (!groups.isEmpty()) {
            QCOMPARE(alone.groups[0].photos, result.groups[0].photos);
            for (size_t i = 0; i < alone.groups[0].cameras.size(); ++i)
                QVERIFY(sameCamera(alone.groups[0].cameras[i], result.groups[0].cameras[i]));
        }
    }

    // A group whose registration fails is registered again from the next draw's matches of its
    // own photos; the others keep the first draw.
    void everyGroupDrawsOfItsOwn()
    {
        Registering every;
        every.options.scope = PhotoRegistration::Scope::EveryGroup;
        QVector<DrawAttempt> attempts;
        every.options.anotherDraw = [&](const DrawAttempt &attempt) { attempts << attempt; };
        // The largest group (the flower's) is registered first, and fails once.
        const cv::Ptr<FailingAdjuster> adjuster = FailingAdjuster::install(*every.stitcher, 1);
        const PhotoRegistration::Result result = every.run({"f1", "w1", "f2", "w2", "f3", "w3", "f4"});
        QCOMPARE(photosOf(result), (QVector<QVector<int>>{{0, 2, 4, 6}, {1, 3, 5}}));
        QCOMPARE(result.groups[0].status, int(cv::Stitcher::OK));
        QCOMPARE(result.groups[0].draw, 1);
        QCOMPARE(result.groups[0].drawsTried, 2);
        QCOMPARE(result.groups[1].draw, 0);
        QCOMPARE(result.groups[1].drawsTried, 1);
        QCOMPARE(result.drawsTried, 2);
        QCOMPARE(adjuster->calls, 3);
        QCOMPARE(attempts.size(), 1);
        QCOMPARE(attempts[0].draw, 0);
        QCOMPARE(attempts[0].status, int(cv::Stitcher::ERR_CAMERA_PARAMS_ADJUST_FAIL));
        QCOMPARE(attempts[0].photos, 4);
    }

    // Of views cut in a grid, every pair of neighbours (across, down and diagonally) is a
    // candidate, and no pair farther apart; the same with one thread and with two.
    void candidatesAreTheNeighbours()
    {
        const std::vector<cv::detail::ImageFeatures> features = featuresOf(gridViews());
        cv::Mat first;
        for (int threads : {1, 2}) {
            cv::setNumThreads(threads);
            const cv::Mat pairs = CandidatePairs::of(features);
            if (first.empty())
                first = pairs;
            else
                QVERIFY(sameMat(pairs, first));
        }
        cv::setNumThreads(-1);
        const int photos = gridRows * gridColumns;
        QCOMPARE(first.size(), cv::Size(photos, photos));
        for (int p = 0; p < photos; ++p) {
            for (int q = 0; q < photos; ++q) {
                const bool neighbours =
                    p != q && std::abs(p / gridColumns - q / gridColumns) <= 1 && std::abs(p % gridColumns - q % gridColumns) <= 1;
                QVERIFY2(bool(first.at<uchar>(p, q)) == neighbours, qPrintable(QStringLiteral("photos %1 and %2").arg(p).arg(q)));
            }
        }
    }

    // A pair the candidate pass leaves out is never the only link of a photo, and a registration
    // that fails on the candidates is tried on all the group's pairs before another draw: both
    // end in the whole grid joined with the first draw. The candidates are chosen the same way
    // and give the same cameras with one thread and with two.
    void noJoinRestsOnTheCandidates_data()
    {
        QTest::addColumn<bool>("leaveOutLinks");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("matchedPairs"); // -1: the candidates and the first photo's pairs

        QTest::newRow("a photo's links left out") << true << 0 << -1;
        QTest::newRow("registration fails on the candidates") << false << 1 << 45;
    }

    void noJoinRestsOnTheCandidates()
    {
        QFETCH(bool, leaveOutLinks);
        QFETCH(int, failures);
        QFETCH(int, matchedPairs);

        const std::vector<cv::Mat> views = gridViews();
        const int photos = int(views.size());
        std::vector<PhotoRegistration::Result> results;
        for (int threads : {1, 2}) {
            cv::setNumThreads(threads);
            const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(QStringLiteral("spherical"));
            const cv::Ptr<FailingAdjuster> adjuster = FailingAdjuster::install(*stitcher, failures);
            PhotoRegistration::Options options;
            int candidates = 0;
            options.adjustCandidates = [&](cv::Mat &pairs) {
                QCOMPARE(pairs.at<uchar>(0, 1), uchar(1));
                if (leaveOutLinks) {
                    pairs.row(0).setTo(0);
                    pairs.col(0).setTo(0);
                }
                candidates = cv::countNonZero(pairs) / 2;
            };
            results.push_back(PhotoRegistration(stitcher).run(views, 1, options));
            const PhotoRegistration::Result &result = results.back();
            QCOMPARE(result.status, int(cv::Stitcher::OK));
            QCOMPARE(result.groups.size(), size_t(1));
            QCOMPARE(int(result.groups[0].photos.size()), photos);
            QCOMPARE(result.groups[0].draw, 0);
            QCOMPARE(result.drawsTried, 1);
            QCOMPARE(adjuster->calls, failures + 1);
            QCOMPARE(result.matchedPairs, matchedPairs >= 0 ? matchedPairs : candidates + photos - 1);
            QVERIFY(result.matchedPairs < photos * (photos - 1) / 2 || matchedPairs >= 0);
        }
        cv::setNumThreads(-1);
        for (size_t i = 0; i < results[0].groups[0].cameras.size(); ++i)
            QVERIFY(sameCamera(results[1].groups[0].cameras[i], results[0].groups[0].cameras[i]));
    }

    // The adjustment computed pair by pair on all threads ends in the library's own cameras, up
    // to the rounding of sums taken in another order; and in the same ones with any threads
    // (one thread tries one damping at a time, more work out the next one ahead).
    void adjustmentIsTheLibrarys_data()
    {
        QTest::addColumn<std::vector<cv::Mat>>("images");

        QTest::newRow("weir") << smallWeirMats();
        std::vector<cv::Mat> flower;
        for (int i = 1; i <= 4; ++i)
            flower.push_back(grey(QImage(StitchTestData::flowerPath(i))));
        QTest::newRow("flower") << flower;
    }

    void adjustmentIsTheLibrarys()
    {
        QFETCH(std::vector<cv::Mat>, images);

        const Registered r = registered(images);
        std::vector<cv::detail::CameraParams> library = r.cameras;
        std::vector<cv::detail::CameraParams> engine = r.cameras;
        cv::detail::BundleAdjusterRay plain;
        RayAdjuster fast;
        for (cv::detail::BundleAdjusterBase *adjuster : {static_cast<cv::detail::BundleAdjusterBase *>(&plain),
                                                         static_cast<cv::detail::BundleAdjusterBase *>(&fast)}) {
            adjuster->setConfThresh(StitcherConfig::confidenceThreshold);
            adjuster->setRefinementMask(cv::Mat::ones(3, 3, CV_8U));
        }
        QVERIFY(plain(r.features, r.matches, library));
        QVERIFY(fast(r.features, r.matches, engine));
        QCOMPARE(engine.size(), library.size());
        for (size_t i = 0; i < library.size(); ++i) {
            QVERIFY2(std::abs(engine[i].focal - library[i].focal) <= 1e-7 * library[i].focal,
                     qPrintable(QStringLiteral("camera %1: focal %2 against %3").arg(i).arg(engine[i].focal, 0, 'g', 17).arg(library[i].focal, 0, 'g', 17)));
            QVERIFY2(cv::norm(engine[i].R, library[i].R, cv::NORM_INF) <= 1e-6,
                     qPrintable(QStringLiteral("camera %1: rotation").arg(i)));
        }

        for (int threads : {1, 2, 8}) {
            cv::setNumThreads(threads);
            std::vector<cv::detail::CameraParams> again = r.cameras;
            RayAdjuster other;
            other.setConfThresh(StitcherConfig::confidenceThreshold);
            QVERIFY(other(r.features, r.matches, again));
            for (size_t i = 0; i < engine.size(); ++i)
                QVERIFY(sameCamera(again[i], engine[i]));
        }
        cv::setNumThreads(-1);
    }
};

QTEST_GUILESS_MAIN(TestRegistration)
#include "tst_registration.moc"
