// The stitching job apart from the window: its configuration, its result and its failures.
#include "engine/compose/compositionplan.h"
#include "engine/crop/coveragemask.h"
#include "engine/compose/fullsizepanorama.h"
#include "engine/compose/overlapseamfinder.h"
#include "engine/exposure/sparseblocksgaincompensator.h"
#include "engine/job/jobbudget.h"
#include "engine/job/memorysize.h"
#include "engine/crop/largestrectangle.h"
#include "engine/metadata/colourplan.h"
#include "engine/registration/featurecache.h"
#include "engine/registration/cameraadjuster.h"
#include "engine/registration/seededmatcher.h"
#include "engine/imagefile/rowsink.h"
#include "engine/stitcher/stitcherconfig.h"
#include "engine/job/stitchjob.h"
#include "engine/stitcher/flatwarper.h"
#include "engine/stitcher/surfaces.h"

#include "common/coveragechecks.h"
#include "common/failingadjuster.h"
#include "common/photofixtures.h"
#include "common/processlimits.h"
#include "common/stitchtestdata.h"
#include "common/testsupport.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

#include <algorithm>
#include <cfloat>
#include <set>

using namespace Engine;

using StitchTestData::flowerPath;
using StitchTestData::smallWeir;
using StitchTestData::weirPath;

Q_DECLARE_METATYPE(Engine::StitchResult::Outcome)
Q_DECLARE_METATYPE(Engine::StitchOptions::LargePanorama)

namespace {

// The plain per-pixel meaning of the conversions, independent of the job's code.
cv::Mat toBgr(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    cv::Mat mat(rgb.height(), rgb.width(), CV_8UC3);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            mat.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(qBlue(p)), uchar(qGreen(p)), uchar(qRed(p)));
        }
    }
    return mat;
}

QImage toImage(const cv::Mat &mat)
{
    QImage image(mat.cols, mat.rows, QImage::Format_RGB32);
    for (int y = 0; y < mat.rows; ++y) {
        for (int x = 0; x < mat.cols; ++x) {
            const cv::Vec3b bgr = mat.at<cv::Vec3b>(y, x);
            image.setPixel(x, y, qRgb(bgr[2], bgr[1], bgr[0]));
        }
    }
    return image;
}

// A picture taken row by row, as a file writer takes it.
class PictureSink : public RowSink
{
public:
    bool begin(int width, int height) override
    {
        picture.create(height, width, CV_8UC3);
        return true;
    }
    bool write(const cv::Mat &rows) override
    {
        rows.copyTo(picture.rowRange(filled, filled + rows.rows));
        filled += rows.rows;
        return true;
    }
    bool finish() override { return filled == picture.rows; }
    QString errorString() const override { return {}; }

    cv::Mat picture;
    int filled = 0;
};

template<typename T, typename U>
bool isA(const cv::Ptr<U> &object)
{
    return dynamic_cast<const T *>(object.get()) != nullptr;
}

} // namespace

class TestStitchJob : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initTestEnvironment();
        VERIFY_TEST_PHOTOS();
    }

    void warperOfSurface_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("warper");

        QTest::newRow("plane") << "plane" << QByteArray("plane");
        QTest::newRow("cylindrical") << "cylindrical" << QByteArray("cylindrical");
        QTest::newRow("spherical") << "spherical" << QByteArray("spherical");
        QTest::newRow("fisheye") << "fisheye" << QByteArray("fisheye");
        QTest::newRow("stereographic") << "stereographic" << QByteArray("stereographic");
        QTest::newRow("flat") << "flat" << QByteArray("flat");
        QTest::newRow("wrong case") << "Plane" << QByteArray();
        QTest::newRow("label instead of key") << "Spherical" << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
    }

    void warperOfSurface()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, warper);

        const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(key);
        QCOMPARE(bool(stitcher), !warper.isEmpty());
        if (!stitcher)
            return;

        const cv::Ptr<cv::WarperCreator> creator = stitcher->warper();
        const QByteArray actual = isA<cv::PlaneWarper>(creator)           ? "plane"
                                  : isA<cv::CylindricalWarper>(creator)   ? "cylindrical"
                                  : isA<cv::SphericalWarper>(creator)     ? "spherical"
                                  : isA<cv::FisheyeWarper>(creator)       ? "fisheye"
                                  : isA<cv::StereographicWarper>(creator) ? "stereographic"
                                  : isA<FlatWarper>(creator)              ? "flat"
                                                                          : "other";
        QCOMPARE(actual, warper);
    }

    // Each setting is made by the application, none left to the library's defaults.
    void configuration()
    {
        const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(QStringLiteral("spherical"));
        QVERIFY(stitcher);

        QCOMPARE(stitcher->registrationResol(), 1.3);
        QCOMPARE(stitcher->seamEstimationResol(), 0.1);
        QCOMPARE(stitcher->compositingResol(), double(cv::Stitcher::ORIG_RESOL));
        QCOMPARE(stitcher->panoConfidenceThresh(), 1.0);
        QVERIFY(stitcher->waveCorrection());
        QCOMPARE(stitcher->waveCorrectKind(), cv::detail::WAVE_CORRECT_HORIZ);
        QVERIFY(stitcher->matchingMask().empty());

        const auto features = stitcher->featuresFinder().dynamicCast<FeatureCache>();
        QVERIFY(features);
        QVERIFY(isA<cv::SIFT>(features->finder()));
        QVERIFY(isA<SeededMatcher>(stitcher->featuresMatcher()));
        QVERIFY(isA<cv::detail::HomographyBasedEstimator>(stitcher->estimator()));

        const auto adjuster = stitcher->bundleAdjuster().dynamicCast<CameraAdjuster>();
        QVERIFY(adjuster);
        QCOMPARE(adjuster->confThresh(), 1.0);
        QCOMPARE(cv::countNonZero(adjuster->refinementMask() != 1), 0);
        QCOMPARE(adjuster->refinementMask().size(), cv::Size(3, 3));
        QCOMPARE(adjuster->termCriteria().maxCount, 1000);
        QCOMPARE(adjuster->termCriteria().epsilon, DBL_EPSILON);

        const auto compensator = stitcher->exposureCompensator().dynamicCast<SparseBlocksGainCompensator>();
        QVERIFY(compensator);
        QCOMPARE(compensator->getBlockSize(), cv::Size(32, 32));
        QCOMPARE(compensator->getNrFeeds(), 1);

        QVERIFY(isA<OverlapSeamFinder>(stitcher->seamFinder()));
        const auto blender = stitcher->blender().dynamicCast<cv::detail::MultiBandBlender>();
        QVERIFY(blender);
        QCOMPARE(blender->numBands(), 5);
    }

    // The job is the configured library stitcher on the sources' pixels, nothing more: its
    // panorama is the library's, pixel for pixel, and the same every time. Alpha plays no part.
    void panoramaIsTheLibrarys()
    {
        const QVector<QImage> sources = smallWeir();

        std::vector<cv::Mat> mats;
        for (const QImage &image : sources)
            mats.push_back(toBgr(image));
        cv::Mat pano;
        const cv::Ptr<cv::Stitcher> library = StitcherConfig::createStitcher(QStringLiteral("cylindrical"));
        QCOMPARE(library->stitch(mats, pano), cv::Stitcher::OK);

        const StitchResult first = runStitchJob(sources, QStringLiteral("cylindrical"));
        QVERIFY(first.succeeded());
        QCOMPARE(first.status, int(cv::Stitcher::OK));
        QCOMPARE(first.panorama.format(), QImage::Format_RGB32);
        QCOMPARE(first.panorama, toImage(pano));

        // The coverage is the library's mask, bit for bit; outside it the panorama is black.
        const cv::Mat libraryMask = library->resultMask().getMat(cv::ACCESS_READ).clone();
        QCOMPARE(first.coverage.size(), first.panorama.size());
        int covered = 0;
        for (int y = 0; y < libraryMask.rows; ++y) {
            for (int x = 0; x < libraryMask.cols; ++x) {
                const bool isCovered = CoverageMask::isCovered(first.coverage, x, y);
                QCOMPARE(isCovered, libraryMask.at<uchar>(y, x) != 0);
                if (isCovered)
                    ++covered;
                else
                    QCOMPARE(first.panorama.pixel(x, y), qRgb(0, 0, 0));
            }
        }
        QVERIFY(covered > 0 && covered < libraryMask.rows * libraryMask.cols);

        const StitchResult second = runStitchJob(sources, QStringLiteral("cylindrical"));
        QCOMPARE(second.panorama, first.panorama);
        QCOMPARE(second.coverage, first.coverage);

        // The same colours with alpha 0 everywhere stitch to the same opaque panorama: an alpha
        // channel that would leave nothing of a photo is no mask.
        QVector<QImage> transparent;
        for (const QImage &image : sources) {
            QImage argb = image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < argb.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(argb.scanLine(y));
                for (int x = 0; x < argb.width(); ++x)
                    line[x] &= 0x00ffffff;
            }
            transparent.append(argb);
        }
        QCOMPARE(runStitchJob(transparent, QStringLiteral("cylindrical")).panorama, first.panorama);
    }

    // Registering the photos at the work scale on its own and composing from the cameras
    // (setTransform) gives the stitcher's panorama of the full-size photos, byte for byte, also
    // where the photos are registered smaller than they are and where one is left out.
    void registeredApartIsTheStitchers_data()
    {
        QTest::addColumn<QVector<QImage>>("sources");
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QVector<int>>("joined");

        QVector<QImage> weir;
        QVector<QImage> enlarged;
        for (int i = 1; i <= 3; ++i) {
            weir << QImage(weirPath(QStringLiteral("weir_%1").arg(i)));
            enlarged << weir.last().scaledToWidth(weir.last().width() * 7 / 5, Qt::SmoothTransformation);
        }
        QVector<QImage> flower;
        for (int i = 1; i <= 4; ++i)
            flower << QImage(flowerPath(i));
        QTest::newRow("weir") << weir << "spherical" << QVector<int>{0, 1, 2};
        QTest::newRow("flower") << flower << "cylindrical" << QVector<int>{0, 1, 2, 3};
        QTest::newRow("weir of 2 megapixels") << enlarged << "spherical" << QVector<int>{0, 1, 2};
        QTest::newRow("weir and an unrelated photo")
            << (weir + QVector<QImage>{QImage(weirPath(QStringLiteral("weir_noise")))}) << "cylindrical"
            << QVector<int>{0, 1, 2};
    }

    void registeredApartIsTheStitchers()
    {
        QFETCH(QVector<QImage>, sources);
        QFETCH(QString, surface);
        QFETCH(QVector<int>, joined);

        std::vector<cv::Mat> mats;
        for (const QImage &image : sources)
            mats.push_back(toBgr(image));
        const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(surface);
        cv::Mat pano;
        QCOMPARE(stitcher->stitch(mats, pano), cv::Stitcher::OK);
        const std::vector<int> component = stitcher->component();
        QCOMPARE(QVector<int>(component.begin(), component.end()), joined);

        const StitchResult result = runStitchJob(sources, surface);
        QVERIFY(result.succeeded());
        QCOMPARE(result.joined, joined);
        QCOMPARE(result.panorama, toImage(pano));
    }

    // A registration that fails in a way another draw can change is tried again with the next
    // draw, up to four in all; only the matching is repeated, the features stay.
    void retriesWithAnotherDraw_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("joined");
        QTest::addColumn<int>("drawsTried");

        QTest::newRow("first draw fails") << 1 << true << 2;
        QTest::newRow("three draws fail") << 3 << true << 4;
        QTest::newRow("every draw fails") << 4 << false << 4;
    }

    void retriesWithAnotherDraw()
    {
        QFETCH(int, failures);
        QFETCH(bool, joined);
        QFETCH(int, drawsTried);

        cv::Ptr<FailingAdjuster> adjuster;
        cv::Ptr<FeatureCache> features;
        QVector<int> failedDraws;
        StitchOptions options;
        options.adjustStitcher = [&](cv::Stitcher &stitcher) {
            adjuster = FailingAdjuster::install(stitcher, failures);
            features = stitcher.featuresFinder().dynamicCast<FeatureCache>();
        };
        options.anotherDraw = [&](const DrawAttempt &attempt) {
            QCOMPARE(attempt.status, int(cv::Stitcher::ERR_CAMERA_PARAMS_ADJUST_FAIL));
            QCOMPARE(attempt.joined, 0);
            failedDraws << attempt.draw;
        };

        const StitchResult result = runStitchJob(smallWeir(), QStringLiteral("cylindrical"), options);
        QCOMPARE(result.succeeded(), joined);
        QCOMPARE(result.drawsTried, drawsTried);
        QCOMPARE(result.draw, joined ? drawsTried - 1 : -1);
        QCOMPARE(adjuster->calls, drawsTried);
        QVERIFY(features);
        QCOMPARE(features->descriptions(), 3); // each photo once, whatever the draws

        // Told of every failed draw that was followed by another.
        QVector<int> expected;
        for (int draw = 0; draw < std::min(failures, drawsTried - 1); ++draw)
            expected << draw;
        QCOMPARE(failedDraws, expected);
        if (!joined)
            QCOMPARE(result.status, int(cv::Stitcher::ERR_CAMERA_PARAMS_ADJUST_FAIL));

        // Each draw really matched anew, with trees of its own.
        const std::set<quint64> distinct(adjuster->matchSums.begin(), adjuster->matchSums.end());
        QVERIFY2(distinct.size() > 1, "every draw gave the same matches");

        // Repeatable: the same failures give the same panorama again.
        if (joined) {
            options.adjustStitcher = [&](cv::Stitcher &stitcher) {
                FailingAdjuster::install(stitcher, failures);
            };
            QCOMPARE(runStitchJob(smallWeir(), QStringLiteral("cylindrical"), options).panorama, result.panorama);
        }
    }

    // A draw that leaves photos out is followed by another, until a draw leaves out the very
    // photos the draw before left out; the one that joined the most makes the panorama. A
    // photo that joins none of the others leaves the panorama of the rest as it is without it.
    void photosLeftOutTryAnotherDraw()
    {
        const QVector<QImage> weir = smallWeir();
        QVector<QImage> withNoise = weir;
        withNoise.append(QImage(weirPath(QStringLiteral("weir_noise"))).scaledToWidth(333, Qt::SmoothTransformation));

        QVector<DrawAttempt> attempts;
        StitchOptions options;
        options.anotherDraw = [&](const DrawAttempt &attempt) { attempts << attempt; };
        const StitchResult result = runStitchJob(withNoise, QStringLiteral("cylindrical"), options);
        QVERIFY(result.succeeded());
        QCOMPARE(result.drawsTried, 2);
        QCOMPARE(result.joined, (QVector<int>{0, 1, 2}));
        QCOMPARE(attempts.size(), 1);
        for (int draw = 0; draw < 1; ++draw) {
            QCOMPARE(attempts[draw].draw, draw);
            QCOMPARE(attempts[draw].status, int(cv::Stitcher::OK));
            QCOMPARE(attempts[draw].joined, 3);
            QCOMPARE(attempts[draw].photos, 4);
        }
        QCOMPARE(result.draw, 0);
        QCOMPARE(result.panorama, runStitchJob(weir, QStringLiteral("cylindrical")).panorama);
    }

    // Every panorama of a mixed set, in any order: one per group in order of its first photo,
    // each within 1 % of the size of its photos stitched alone, and the photo that joins
    // nothing named.
    void everyPanoramaOfAMixedSet_data()
    {
        QTest::addColumn<QStringList>("photos"); // w1..w3 weir, n the weir noise photo, f1..f4 flower
        QTest::addColumn<QVector<QVector<int>>>("groups");
        QTest::addColumn<QVector<int>>("unjoined");

        QTest::newRow("flower first") << QStringList{"f1", "w1", "n", "f2", "w2", "f3", "w3", "f4"}
                                      << QVector<QVector<int>>{{0, 3, 5, 7}, {1, 4, 6}} << QVector<int>{2};
        QTest::newRow("noise first, weir before flower")
            << QStringList{"n", "w3", "f4", "w2", "f3", "f2", "w1", "f1"}
            << QVector<QVector<int>>{{1, 3, 6}, {2, 4, 5, 7}} << QVector<int>{0};
    }

    void everyPanoramaOfAMixedSet()
    {
        QFETCH(QStringList, photos);
        QFETCH(QVector<QVector<int>>, groups);
        QFETCH(QVector<int>, unjoined);

        QVector<QImage> sources;
        for (const QString &photo : photos) {
            sources << QImage(photo == QLatin1String("n")            ? weirPath(QStringLiteral("weir_noise"))
                              : photo.startsWith(QLatin1Char('w')) ? weirPath(QStringLiteral("weir_") + photo.mid(1))
                                                                   : flowerPath(photo.mid(1).toInt()));
        }
        const StitchAllResult all = runStitchAllJob(sources, {}, QStringLiteral("spherical"));
        QCOMPARE(all.unjoined, unjoined);
        QCOMPARE(all.groups.size(), groups.size());
        QCOMPARE(all.panoramaCount(), groups.size());
        for (int g = 0; g < groups.size(); ++g) {
            QCOMPARE(all.groups[g].photos, groups[g]);
            QCOMPARE(all.groups[g].result.joined, groups[g]);
            QVector<QImage> alone;
            for (const int photo : groups[g])
                alone << sources[photo];
            const QSize expected = runStitchJob(alone, QStringLiteral("spherical")).panorama.size();
            const QSize size = all.groups[g].result.panorama.size();
            QVERIFY2(std::abs(size.width() - expected.width()) <= expected.width() / 100
                         && std::abs(size.height() - expected.height()) <= expected.height() / 100,
                     qPrintable(QStringLiteral("group %1: %2 x %3, alone %4 x %5")
                                    .arg(g)
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(expected.width())
                                    .arg(expected.height())));
        }
    }

    // The same photos give the same bytes whatever the number of the library's threads, and
    // in a process that stitched before.
    void sameBytesWithAnyThreadCount()
    {
        const QVector<QImage> sources = smallWeir();
        const int threads = cv::getNumThreads();
        QImage first;
        for (int count : {1, 2, 8, 1}) {
            cv::setNumThreads(count);
            const StitchResult result = runStitchJob(sources, QStringLiteral("spherical"));
            QVERIFY(result.succeeded());
            if (first.isNull())
                first = result.panorama;
            else
                QVERIFY2(result.panorama == first, qPrintable(QStringLiteral("%1 threads").arg(count)));
        }
        cv::setNumThreads(threads);
    }

    // Photos read from their files side by side and a panorama composed in tiles, many at once,
    // give the bytes of the panorama composed in one piece on one thread; the tiles of several
    // bands meet photo edges and one another all over it.
    void tilesAreTheOnePiecePanorama_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<qint64>("composing"); // kilobytes for holding the photos; -1: as the budget allows

        QTest::newRow("two threads") << 2 << qint64(-1);
        QTest::newRow("eight threads, photos spilled") << 8 << qint64(1 << 10);
    }

    void tilesAreTheOnePiecePanorama()
    {
        QFETCH(int, threads);
        QFETCH(qint64, composing);

        // The weir photos at twice their sides, as files: a panorama of a few tiles each way.
        static QTemporaryDir folder;
        QStringList files;
        QVector<QSize> sizes;
        for (int i = 1; i <= 3; ++i) {
            files << folder.filePath(QStringLiteral("weir_%1.jpg").arg(i));
            const QImage photo(StitchTestData::weirPath(QStringLiteral("weir_%1").arg(i)));
            sizes << photo.size() * 2;
            if (!QFile::exists(files.last()))
                QVERIFY(photo.scaled(sizes.last()).save(files.last(), nullptr, 95));
        }
        const JobPhotos photos = JobPhotos::fromFiles(files, sizes);
        const int threadsBefore = cv::getNumThreads();
        const auto restore = qScopeGuard([&] { cv::setNumThreads(threadsBefore); });
        static QImage onePiece;
        if (onePiece.isNull()) {
            cv::setNumThreads(1);
            const StitchResult whole = runStitchJob(photos, {}, QStringLiteral("spherical"));
            QVERIFY(whole.succeeded() && !whole.fullSize);
            onePiece = whole.panorama;
        }

        cv::setNumThreads(threads);
        StitchOptions options;
        if (composing >= 0)
            options.budget = MemoryBudget().withComposingAtMost(composing << 10);
        options.largePanorama = StitchOptions::LargePanorama::ComposeLater;
        const StitchResult tiled = runStitchJob(photos, {}, QStringLiteral("spherical"), options);
        QVERIFY(tiled.succeeded() && tiled.fullSize);
        FullSizePanorama &fullSize = *tiled.fullSize;
        const BandPlan plan = fullSize.plan(1, fullSize.budget());
        QVERIFY(plan.tileWidth > 0 && plan.tileWidth < onePiece.width() / 2);
        QVERIFY(plan.bandHeight < onePiece.height());
        QVERIFY(plan.bandsAtOnce > 1);
        PictureSink all;
        QVERIFY2(fullSize.compose(all), qPrintable(fullSize.errorString()));
        QCOMPARE(toImage(all.picture), onePiece);
    }

    // The planned panorama is the one composing makes, on every surface.
    void planIsThePanorama_data()
    {
        QTest::addColumn<QVector<QImage>>("sources");
        QTest::addColumn<QString>("surface");

        QVector<QImage> flower;
        for (int i = 1; i <= 4; ++i)
            flower << QImage(flowerPath(i));
        const QVector<QImage> weir = smallWeir();
        for (const QString &surface : Surfaces::keys()) {
            QTest::addRow("weir, %s", qPrintable(surface)) << weir << surface;
            QTest::addRow("flower, %s", qPrintable(surface)) << flower << surface;
        }
    }

    void planIsThePanorama()
    {
        QFETCH(QVector<QImage>, sources);
        QFETCH(QString, surface);

        std::vector<cv::Mat> images;
        for (const QImage &image : sources)
            images.push_back(toBgr(image));
        const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(surface);
        QCOMPARE(stitcher->estimateTransform(images), cv::Stitcher::OK);
        const CompositionPlan plan = CompositionPlan::of(*stitcher, images);
        cv::Mat pano;
        QCOMPARE(stitcher->composePanorama(pano), cv::Stitcher::OK);
        QCOMPARE(plan.size(), QSize(pano.cols, pano.rows));
        QCOMPARE(plan.photos, int(images.size()));
        QVERIFY(!plan.isAbsurd());

        // The job reports the plan it composed by; on the sphere, where the panorama lies.
        const StitchResult result = runStitchJob(sources, surface);
        QVERIFY(result.succeeded());
        QCOMPARE(result.plan.size(), result.panorama.size());
        QCOMPARE(result.metadata.sphere.isValid(), surface == QLatin1String("spherical"));
        if (result.metadata.sphere.isValid()) {
            QCOMPARE(result.metadata.sphere.scale, plan.warperScale);
            QCOMPARE(result.metadata.sphere.corner, QPointF(plan.corner));
        }
    }

    // Photos in another colour space than the first photo's are converted to it before they
    // are stitched: the panorama is the one of the photos converted beforehand, in the first
    // photo's space, with the first joined photo's EXIF.
    void coloursMeetInTheFirstPhotosSpace()
    {
        const QVector<QImage> sources = smallWeir();
        const QColorSpace p3(QColorSpace::DisplayP3);
        QVector<PhotoMetadata> metadata(sources.size());
        metadata[0].colourSpace = p3;
        metadata[0].exif = QByteArrayLiteral("the first photo's");
        metadata[1].exif = QByteArrayLiteral("the second photo's");
        metadata[2].colourSpace = p3;
        const StitchResult result = runStitchJob(sources, metadata, QStringLiteral("cylindrical"));
        QVERIFY(result.succeeded());
        QCOMPARE(result.converted, QVector<int>{1});
        QCOMPARE(result.metadata.colourSpace, p3);
        QCOMPARE(result.metadata.exif, metadata[result.joined.first()].exif);

        QVector<QImage> converted = sources;
        converted[1] = ColourPlan::convert(sources[1], QColorSpace(), p3);
        QVERIFY(converted[1] != sources[1]);
        QCOMPARE(result.panorama, runStitchJob(converted, QStringLiteral("cylindrical")).panorama);
        // Without metadata nothing is converted.
        QCOMPARE(runStitchJob(sources, QStringLiteral("cylindrical")).converted, QVector<int>());
    }

    // Refused with the memory the job would need, before a photo is converted, when converting
    // and registering them does not fit; and when the panorama is absurd for its photos whatever
    // the memory.
    void refusedForMemory_data()
    {
        QTest::addColumn<QVector<QImage>>("sources");
        QTest::addColumn<qint64>("memory");   // megabytes the job may use
        QTest::addColumn<qint64>("composing"); // megabytes for the photos and composing in one piece
        QTest::addColumn<QString>("message"); // a regular expression

        const QVector<QImage> weir = smallWeir();
        QTest::newRow("photos beyond the memory there is")
            << weir << qint64(10) << qint64(-1)
            << "^Cannot stitch: the photos need [\\d.,]+ MiB of memory, but only 10.0 MiB is available. Try fewer "
               "photos.$";
        // A photo on its side: the wrong registration stretches the panorama far past the photos.
        const QImage weir1(weirPath(QStringLiteral("weir_1")));
        QImage sideways;
        QVERIFY(sideways.loadFromData(PhotoFixtures::turnedWithoutTag(QImage(weirPath(QStringLiteral("weir_2"))))));
        QTest::newRow("absurd for its photos")
            << QVector<QImage>{weir1, sideways} << (qint64(1) << 20) << qint64(-1)
            << "^Cannot stitch: the panorama would be \\d+ x \\d+ pixels, far more than its 2 photos can cover. "
               "Try another surface, or leave out the photo that does not fit.$";
    }

    void refusedForMemory()
    {
        QFETCH(QVector<QImage>, sources);
        QFETCH(qint64, memory);
        QFETCH(qint64, composing);
        QFETCH(QString, message);

        StitchOptions options;
        options.budget = MemoryBudget::limit(memory << 20);
        if (composing >= 0)
            options.budget = options.budget.withComposingAtMost(composing << 20);
        const StitchResult result = runStitchJob(sources, QStringLiteral("spherical"), options);
        QCOMPARE(result.outcome, StitchResult::Outcome::TooLarge);
        QVERIFY(result.panorama.isNull());
        QVERIFY(!result.fullSize);
        QVERIFY(result.plan.isAbsurd() || result.memoryNeeded > options.budget.bytes());
        const QString text = tooLargeMessage(result);
        QVERIFY2(QRegularExpression(message).match(text).hasMatch(), qPrintable(text));
        if (result.plan.photos > 0)
            QVERIFY(text.contains(QStringLiteral("%1 x %2").arg(result.plan.width).arg(result.plan.height)));
    }

    // The pictures the job is given in memory count against a limit: one that holds registration
    // but not registration beside them is refused with both counted. The result carries the
    // budget as it was given, refused or not.
    void heldPicturesCountAgainstALimit()
    {
        const QVector<QImage> sources = smallWeir();
        qint64 held = 0;
        std::vector<QSize> sizes; // the work scale is 1 for photos this small
        QSize largest(0, 0);
        for (const QImage &image : sources) {
            held += image.sizeInBytes();
            sizes.push_back(image.size());
            if (image.width() * image.height() > largest.width() * largest.height())
                largest = image.size();
        }
        const qint64 registering = JobBudget::registeringBytes(largest, false, false, sizes, 1);

        StitchOptions options;
        options.budget = MemoryBudget::limit(registering + held / 2);
        const StitchResult refused = runStitchJob(sources, QStringLiteral("spherical"), options);
        QCOMPARE(refused.outcome, StitchResult::Outcome::TooLarge);
        QCOMPARE(refused.memoryNeeded, registering + held);
        QCOMPARE(refused.budget.bytes(), registering + held / 2);

        options.budget = MemoryBudget::limit(qint64(1) << 40);
        const StitchResult stitched = runStitchJob(sources, QStringLiteral("spherical"), options);
        QVERIFY(stitched.succeeded());
        QCOMPARE(stitched.budget.bytes(), qint64(1) << 40);
    }

    // The memory a refusal names is enough: the same figure whatever the limit it was refused in
    // and whether the photo files came with their pictures decoded (those can be let go and read
    // again), and a limit of the figure as the user is shown it stitches the photos.
    void refusalNamesEnoughMemory()
    {
        QStringList files;
        QVector<QSize> sizes;
        QVector<QImage> decoded;
        for (int i = 1; i <= 3; ++i) {
            files << weirPath(QStringLiteral("weir_%1").arg(i));
            decoded << QImage(files.last());
            sizes << decoded.last().size();
        }
        const auto stitch = [&](bool withPictures, qint64 limit) {
            StitchOptions options;
            options.budget = MemoryBudget::limit(limit);
            return runStitchJob(JobPhotos::fromFiles(files, sizes, withPictures ? decoded : QVector<QImage>()),
                                QVector<PhotoMetadata>(), QStringLiteral("spherical"), options);
        };
        const StitchResult first = stitch(false, qint64(10) << 20);
        QCOMPARE(first.outcome, StitchResult::Outcome::TooLarge);
        const qint64 needed = first.memoryNeeded;
        for (const bool withPictures : {false, true}) {
            for (const qint64 limit : {qint64(10) << 20, needed / 2, needed - 1}) {
                const StitchResult refused = stitch(withPictures, limit);
                QCOMPARE(refused.outcome, StitchResult::Outcome::TooLarge);
                QCOMPARE(refused.memoryNeeded, needed);
            }
        }
        const QRegularExpressionMatch shown =
            QRegularExpression(QStringLiteral("need ([\\d.]+ [KMG])iB")).match(tooLargeMessage(first));
        QVERIFY2(shown.hasMatch(), qPrintable(tooLargeMessage(first)));
        const std::optional<qint64> asLimit = MemorySize::parse(shown.captured(1).remove(QLatin1Char(' ')));
        QVERIFY(asLimit && *asLimit >= needed);
        for (const bool withPictures : {false, true}) {
            const StitchResult stitched = stitch(withPictures, *asLimit);
            QVERIFY2(stitched.succeeded(), qPrintable(tooLargeMessage(stitched)));
        }
    }

    // Sizes are shown to a tenth of their unit: memory needed rounded up, so that a limit of the
    // figure shown is enough, and memory available rounded down, so that the two never look
    // equal while one is more.
    void refusalRoundsItsFigures_data()
    {
        QTest::addColumn<qint64>("needed");
        QTest::addColumn<qint64>("available");
        QTest::addColumn<QString>("text");

        const qint64 mebi = qint64(1) << 20;
        const qint64 gibi = qint64(1) << 30;
        QTest::newRow("whole tenths") << 300 * mebi << 200 * mebi << "need 300.0 MiB of memory, but only 200.0 MiB";
        QTest::newRow("a byte past a tenth") << gibi + 1 << gibi << "need 1.1 GiB of memory, but only 1.0 GiB";
        QTest::newRow("just below the next tenth")
            << 341 * mebi + 6 * mebi / 10 + 1 << 341 * mebi + 6 * mebi / 10 + mebi / 20
            << "need 341.7 MiB of memory, but only 341.6 MiB";
        QTest::newRow("across units") << gibi - 1 << 1023 * mebi + mebi / 2 << "need 1.0 GiB of memory, but only 1,023.5 MiB";
    }

    void refusalRoundsItsFigures()
    {
        QFETCH(qint64, needed);
        QFETCH(qint64, available);
        QFETCH(QString, text);
        const QString message = tooLargeMessage(StitchResult::refused(CompositionPlan(), needed, MemoryBudget::limit(available)));
        QVERIFY2(message.contains(text), qPrintable(message));
    }

    // Each photo described at once holds a scale pyramid of its own: on many threads, a budget
    // that takes registration with one photo described at a time but not with one per thread
    // describes fewer at once instead of refusing, to the same panorama.
    void registersWithinTheBudgetOnManyThreads()
    {
        const QVector<QImage> sources = smallWeir();
        const StitchResult reference = runStitchJob(sources, QStringLiteral("spherical"));
        QVERIFY(reference.succeeded());

        std::vector<QSize> sizes; // the work scale is 1 for photos this small
        for (const QImage &image : sources)
            sizes.push_back(image.size());
        StitchOptions options; // halfway between one photo described at a time and two
        options.budget =
            MemoryBudget::limit((JobBudget::registrationBytes(sizes, 1) + JobBudget::registrationBytes(sizes, 2)) / 2);
        QCOMPARE(JobBudget::describedSideBySide(sizes, 8, options.budget), 1);
        QCOMPARE(JobBudget::describedSideBySide(sizes, 8, MemoryBudget()), 3);
        // No room for a turn's freed pyramids beside the next turn's: given back after each.
        QVERIFY(JobBudget::releasesBetweenTurns(sizes, 1, options.budget));
        QVERIFY(!JobBudget::releasesBetweenTurns(sizes, 3, MemoryBudget()));

        const int threads = cv::getNumThreads();
        cv::setNumThreads(8);
        const StitchResult result = runStitchJob(sources, QStringLiteral("spherical"), options);
        cv::setNumThreads(threads);
        QVERIFY2(result.succeeded(), qPrintable(result.message));
        QCOMPARE(result.panorama, reference.panorama);
    }

    // A panorama that does not fit in one piece is composed in bands, from the photos in memory
    // or in a temporary file, to the bytes of the panorama in one piece: shown whole where its
    // picture fits, kept for composing later (whole, and cut to a crop), or shown
    // reduced with the full size kept.
    void largePanoramaInBands_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<qint64>("composing"); // kilobytes for the photos and composing in one piece
        QTest::addColumn<StitchOptions::LargePanorama>("large");

        const auto shown = StitchOptions::LargePanorama::ReducedView;
        const auto later = StitchOptions::LargePanorama::ComposeLater;
        // The photos take 0.6 MB: held in memory up to half the figure, spilled above it.
        QTest::newRow("photos in memory, shown whole") << "spherical" << qint64(8 << 10) << shown;
        QTest::newRow("photos spilled, composed later") << "cylindrical" << qint64(1 << 10) << later;
        QTest::newRow("photos spilled, shown reduced") << "spherical" << qint64(200) << shown;
    }

    void largePanoramaInBands()
    {
        QFETCH(QString, surface);
        QFETCH(qint64, composing);
        QFETCH(StitchOptions::LargePanorama, large);

        const QVector<QImage> sources = smallWeir();
        const StitchResult whole = runStitchJob(sources, surface);
        QVERIFY(whole.succeeded());
        QVERIFY(!whole.fullSize);

        StitchOptions options;
        options.budget = MemoryBudget::besideHeld().withComposingAtMost(composing << 10);
        options.largePanorama = large;
        const StitchResult banded = runStitchJob(sources, surface, options);
        QVERIFY(banded.succeeded());
        QCOMPARE(banded.plan.size(), whole.plan.size());
        QCOMPARE(banded.joined, whole.joined);
        QCOMPARE(banded.metadata.sphere.scale, whole.metadata.sphere.scale);
        QCOMPARE(banded.metadata.sphere.corner, whole.metadata.sphere.corner);

        if (!banded.fullSize) {
            QCOMPARE(banded.panorama, whole.panorama);
            QCOMPARE(banded.coverage, whole.coverage);
            return;
        }
        FullSizePanorama &fullSize = *banded.fullSize;
        QCOMPARE(fullSize.size(), whole.panorama.size());
        if (large == StitchOptions::LargePanorama::ReducedView) {
            QVERIFY(banded.panorama.width() < whole.panorama.width());
            QVERIFY(banded.panorama.height() < whole.panorama.height());
            QCOMPARE(banded.coverage.size(), banded.panorama.size());
            QCOMPARE(banded.panorama.dotsPerMeterX(), StitchResult::panoramaDotsPerMeter);
        } else {
            QVERIFY(banded.panorama.isNull());
        }

        // At full size (bands of a panorama this small are composed alike: BandComposer's tests
        // hold several bands to one), then a part of it.
        PictureSink all;
        QVERIFY2(fullSize.compose(all), qPrintable(fullSize.errorString()));
        QCOMPARE(toImage(all.picture), whole.panorama);
        const QRect crop(31, 17, whole.panorama.width() / 2, whole.panorama.height() / 2);
        PictureSink part;
        QVERIFY(fullSize.compose(part, 1, crop));
        QCOMPARE(toImage(part.picture), whole.panorama.copy(crop));
        QCOMPARE(fullSize.coverage(), whole.coverage);
    }

    // Photos that do not fit in memory go to the temporary folder (TMPDIR), where they have no
    // name, so that nothing is left there however the process ends. A folder that cannot take
    // them is found before the first photo is converted, with its own reason.
    void spilledPhotosFolder_data()
    {
        QTest::addColumn<QString>("folder"); // under a fresh folder
        QTest::addColumn<QString>("reason"); // %1: the folder; empty when the stitch succeeds

        QTest::newRow("a folder") << "tmp" << QString();
        QTest::newRow("missing") << "missing" << "The folder %1 does not exist.";
        QTest::newRow("a file") << "file" << "%1 is a file, not a folder.";
        QTest::newRow("read-only") << "locked" << "This user has no permission to write there.";
        QTest::newRow("full") << "full" << "The file would be larger than the disk or the system allows.";
    }

    void spilledPhotosFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, reason);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString path = root.filePath(folder);
        if (folder == QLatin1String("file")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (folder != QLatin1String("missing")) {
            QVERIFY(QDir().mkpath(path));
        }
        if (folder == QLatin1String("locked")) {
            QVERIFY(QFile::setPermissions(root.path(), QFile::permissions(root.path()) | QFile::ExeOther));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        }
        const QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(path));
        const auto restored = qScopeGuard([&] {
            saved.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", saved);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });

        StitchOptions options;
        options.budget = MemoryBudget().withComposingAtMost(200 << 10); // the photos take 0.6 MB: spilled
        QStringList namedWhileComposing;
        options.beforeComposing = [&](const CompositionPlan &) {
            namedWhileComposing = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            return true;
        };
        // Read while still privileged: a clone in a folder only its owner may enter (mktemp -d)
        // keeps its test photos from the unprivileged user.
        const QVector<QImage> photos = smallWeir();
        StitchResult result;
        {
            std::unique_ptr<Unprivileged> unprivileged;
            std::unique_ptr<FileSizeLimit> limit;
            if (folder == QLatin1String("locked"))
                unprivileged = std::make_unique<Unprivileged>();
            if (folder == QLatin1String("full"))
                limit = std::make_unique<FileSizeLimit>(100 << 10);
            result = runStitchJob(photos, QStringLiteral("spherical"), options);
        }
        if (reason.isEmpty()) {
            QVERIFY2(result.succeeded(), qPrintable(result.message));
            QVERIFY(result.fullSize);
            QCOMPARE(namedWhileComposing, QStringList());
            return;
        }
        QCOMPARE(result.outcome, StitchResult::Outcome::TemporaryFolder);
        QCOMPARE(failureMessage(result),
                 QStringLiteral("Cannot stitch: the photos do not fit in memory, and the temporary folder %1 cannot "
                                "take them. %2")
                     .arg(path, reason.contains(QLatin1String("%1")) ? reason.arg(path) : reason));
    }

    // A reduced view is the panorama made smaller: the same proportions and the same picture,
    // also where it is only a little smaller (photos left at full size with their cameras
    // scaled would be warped at the wrong field of view, stretched and misjoined).
    void reducedViewIsThePanoramaSmaller_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("a little smaller") << 0.95;
        QTest::newRow("half") << 0.5;
    }

    void reducedViewIsThePanoramaSmaller()
    {
        QFETCH(double, scale);
        const QVector<QImage> sources = smallWeir();
        const StitchResult whole = runStitchJob(sources, QStringLiteral("spherical"));
        QVERIFY(whole.succeeded());

        StitchOptions options;
        // The picture shown may take a quarter of the figure.
        options.budget = MemoryBudget::besideHeld().withComposingAtMost(
            qint64(4 * scale * scale * JobBudget::shownBytes(whole.panorama.size())));
        options.largePanorama = StitchOptions::LargePanorama::ReducedView;
        const StitchResult reduced = runStitchJob(sources, QStringLiteral("spherical"), options);
        QVERIFY(reduced.succeeded());
        QVERIFY(reduced.fullSize);
        const QSize shown = reduced.panorama.size();
        const double across = double(shown.width()) / whole.panorama.width();
        const double down = double(shown.height()) / whole.panorama.height();
        QVERIFY2(across < 1 && std::abs(across - down) < 0.01,
                 qPrintable(QStringLiteral("%1 x %2 of %3 x %4").arg(shown.width()).arg(shown.height())
                                .arg(whole.panorama.width()).arg(whole.panorama.height())));

        const QImage expected = whole.panorama.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(reduced.panorama.format());
        const cv::Mat a(shown.height(), shown.width(), CV_8UC4, const_cast<uchar *>(expected.constBits()),
                        size_t(expected.bytesPerLine()));
        const cv::Mat b(shown.height(), shown.width(), CV_8UC4, const_cast<uchar *>(reduced.panorama.constBits()),
                        size_t(reduced.panorama.bytesPerLine()));
        const double psnr = cv::PSNR(a, b);
        QVERIFY2(psnr > 25, qPrintable(QString::number(psnr)));
    }

    void failures_data()
    {
        QTest::addColumn<QVector<QImage>>("sources");
        QTest::addColumn<QString>("surface");
        QTest::addColumn<StitchResult::Outcome>("outcome");
        QTest::addColumn<int>("status");

        const QVector<QImage> weir = smallWeir();
        const QImage noise(weirPath(QStringLiteral("weir_noise")));
        const auto stitcherStatus = StitchResult::Outcome::StitcherStatus;
        const int needMore = cv::Stitcher::ERR_NEED_MORE_IMGS;

        QTest::newRow("unrelated photographs")
            << QVector<QImage>{weir[0], noise} << "spherical" << stitcherStatus << needMore;
        QTest::newRow("the same photo twice")
            << QVector<QImage>{weir[0], weir[0]} << "spherical" << stitcherStatus << needMore;
        QTest::newRow("one image") << QVector<QImage>{weir[0]} << "spherical" << stitcherStatus << needMore;
        QTest::newRow("no image") << QVector<QImage>{} << "spherical" << stitcherStatus << needMore;
        // An empty picture makes the library throw; the job turns that into a failure.
        QTest::newRow("library throws")
            << QVector<QImage>{weir[0], QImage(), weir[1]} << "spherical" << StitchResult::Outcome::LibraryError << -1;
        QTest::newRow("unknown surface")
            << weir << "mercator" << StitchResult::Outcome::UnknownSurface << -1;
    }

    void failures()
    {
        QFETCH(QVector<QImage>, sources);
        QFETCH(QString, surface);
        QFETCH(StitchResult::Outcome, outcome);
        QFETCH(int, status);

        const StitchResult result = runStitchJob(sources, surface);
        QVERIFY(!result.succeeded());
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.status, status);
        QVERIFY(result.panorama.isNull());
        QVERIFY(result.coverage.isNull());
        QVERIFY(!result.message.isEmpty()); // what failed, also where the stitcher gave up
    }

    // A photo's transparent pixels are no part of it: the colour they store (magenta here) shows
    // nowhere, they cover nothing, so Auto Crop's rectangle leaves them out, and an alpha channel
    // that hides nothing changes no byte.
    void transparentPixelsAreNoPartOfThePhoto_data()
    {
        QTest::addColumn<int>("photo");
        QTest::addColumn<int>("percent"); // of the photo's width, from its left edge
        QTest::addColumn<int>("alpha");   // of those pixels
        QTest::addColumn<bool>("leftOut");
        QTest::addColumn<bool>("uncovered"); // the area alone covers part of the panorama

        QTest::newRow("left end of the panorama, transparent") << 0 << 30 << 0 << true << true;
        QTest::newRow("in the overlap, transparent") << 1 << 15 << 0 << true << false;
        QTest::newRow("left end, less than half opaque") << 0 << 30 << 100 << true << true;
        QTest::newRow("left end, more than half opaque") << 0 << 30 << 200 << false << false;
        QTest::newRow("alpha channel, every pixel opaque") << 2 << 0 << 255 << false << false;
    }

    void transparentPixelsAreNoPartOfThePhoto()
    {
        QFETCH(int, photo);
        QFETCH(int, percent);
        QFETCH(int, alpha);
        QFETCH(bool, leftOut);
        QFETCH(bool, uncovered);

        QVector<QImage> sources = smallWeir();
        QImage &changed = sources[photo];
        changed = changed.convertToFormat(QImage::Format_ARGB32);
        const QRgb magenta = qRgba(255, 0, 255, alpha);
        for (int y = 0; y < changed.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(changed.scanLine(y));
            std::fill(line, line + changed.width() * percent / 100, magenta);
        }
        // The same stored colours without their alpha.
        QVector<QImage> opaque = sources;
        opaque[photo] = changed.convertToFormat(QImage::Format_RGB32);

        const StitchResult result = runStitchJob(sources, QStringLiteral("spherical"));
        const StitchResult reference = runStitchJob(opaque, QStringLiteral("spherical"));
        QVERIFY(result.succeeded());
        QVERIFY(reference.succeeded());
        QCOMPARE(result.joined.size(), 3);
        if (!leftOut) {
            QCOMPARE(result.panorama, reference.panorama);
            QCOMPARE(result.coverage, reference.coverage);
            return;
        }

        // Not a trace of magenta, not even blended into the pixels around the area.
        int nearMagenta = 0;
        for (int y = 0; y < result.panorama.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(result.panorama.constScanLine(y));
            for (int x = 0; x < result.panorama.width(); ++x) {
                const int r = qRed(line[x]) - 255, g = qGreen(line[x]), b = qBlue(line[x]) - 255;
                if (r * r + g * g + b * b < 160 * 160)
                    ++nearMagenta;
            }
        }
        QCOMPARE(nearMagenta, 0);

        const QRect crop = largestCoveredRectangle(result.coverage);
        QVERIFY(!crop.isNull());
        QVERIFY(allCovered(result.coverage, crop));
        const auto leftmostCovered = [](const QImage &coverage) {
            for (int x = 0; x < coverage.width(); ++x) {
                for (int y = 0; y < coverage.height(); ++y) {
                    if (CoverageMask::isCovered(coverage, x, y))
                        return x;
                }
            }
            return -1;
        };
        if (uncovered) {
            // The area is gone from the panorama's left end, and from the crop.
            const int lost = sources[photo].width() * percent / 100 / 2;
            QVERIFY(leftmostCovered(result.coverage) > leftmostCovered(reference.coverage) + lost);
            QVERIFY(crop.left() > largestCoveredRectangle(reference.coverage).left() + lost);
        }
    }
};

QTEST_GUILESS_MAIN(TestStitchJob)
#include "tst_stitchjob.moc"
