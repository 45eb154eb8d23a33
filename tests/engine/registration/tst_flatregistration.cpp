// Photos of a flat subject under a moving camera: frames cut from one photo with known affine
// maps (tests/common/flatcutter.h) are registered on the flat surface, and their placements are
// held to the truth.
#include "engine/input/imageconvert.h"
#include "engine/registration/flatadjuster.h"
#include "engine/registration/flatplacement.h"
#include "engine/registration/photoregistration.h"
#include "engine/stitcher/stitcherconfig.h"

#include "common/flatcutter.h"
#include "common/stitchtestdata.h"
#include "common/testsupport.h"

#include <QImage>
#include <QtTest>

#include <opencv2/core/utility.hpp>
#include <opencv2/stitching.hpp>

using namespace Engine;

namespace {

struct Registered
{
    std::vector<cv::Matx23d> truth;      // frame pixel to picture pixel, of the frames joined
    std::vector<cv::Matx23d> placements; // frame pixel to panorama pixel
    std::vector<cv::detail::CameraParams> cameras;
    FlatAdjuster::Choice choice;
    size_t frames = 0;
};

// The frames of rows x columns maps over weir_1 (1333 x 750), registered as the job registers
// them; at 360 x 270 they are registered at their own size.
Registered registerFlight(int rows, int columns, double shear)
{
    QImage image(StitchTestData::weirPath(QStringLiteral("weir_1")));
    cv::Mat picture;
    qImageToMat(image, picture);
    FlatCutter::Options options;
    options.width = 360;
    options.height = 270;
    options.step = 240;
    options.rowStep = 150;
    options.rotation = 3;
    options.scale = 0.04;
    options.shear = shear;
    const std::vector<cv::Matx23d> maps = FlatCutter::flight(picture.size(), rows, columns, options, 7);
    cv::RNG rng(8);
    std::vector<cv::Mat> frames;
    for (const cv::Matx23d &map : maps)
        frames.push_back(FlatCutter::cut(picture, map, options, rng));

    const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(QStringLiteral("flat"));
    PhotoRegistration::Result result = PhotoRegistration(stitcher).run(frames, 1.0, PhotoRegistration::Options());
    Registered registered;
    registered.frames = frames.size();
    if (result.status != cv::Stitcher::OK)
        return registered;
    const PhotoRegistration::Group &group = result.groups.front();
    for (size_t k = 0; k < group.photos.size(); ++k) {
        registered.truth.push_back(maps[size_t(group.photos[k])]);
        registered.placements.push_back(FlatPlacement::of(group.cameras[k]));
    }
    registered.cameras = group.cameras;
    registered.choice = stitcher->bundleAdjuster().dynamicCast<FlatAdjuster>()->lastChoice();
    return registered;
}

} // namespace

class TestFlatRegistration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initTestEnvironment();
        VERIFY_TEST_PHOTOS();
    }

    void placementsRecovered_data();
    void placementsRecovered();
    void sameOnAnyThreadCount();
};

void TestFlatRegistration::placementsRecovered_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("shear");
    QTest::addColumn<bool>("full"); // the full affine model is the one that fits

    // Up to eight frames the library's adjusters (mended), above them the sparse one.
    QTest::newRow("strip of four, turned and scaled") << 1 << 4 << 0.0 << false;
    QTest::newRow("strip of four, sheared") << 1 << 4 << 0.03 << true;
    QTest::newRow("three strips of four, turned and scaled") << 3 << 4 << 0.0 << false;
    QTest::newRow("three strips of four, sheared") << 3 << 4 << 0.03 << true;
}

// Every frame is joined, its corners within half a pixel of where the truth puts them in a
// mosaic that is the picture seen through one map (a similarity, or an affinity where the frames
// are sheared), and the model that fits is chosen.
void TestFlatRegistration::placementsRecovered()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(double, shear);
    QFETCH(bool, full);

    const Registered registered = registerFlight(rows, columns, shear);
    QCOMPARE(registered.placements.size(), registered.frames);
    QVERIFY(registered.choice.compared);
    QCOMPARE(registered.choice.model == FlatAdjuster::Model::Full, full);
    const FlatCutter::Geometry geometry =
        FlatCutter::geometry(registered.truth, registered.placements, cv::Size(360, 270), full);
    QVERIFY2(geometry.worst < 0.5, qPrintable(QStringLiteral("worst corner %1 px").arg(geometry.worst)));
    // The partial model cannot follow sheared frames.
    if (full)
        QVERIFY(registered.choice.partialRms > 3 * registered.choice.fullRms);
}

void TestFlatRegistration::sameOnAnyThreadCount()
{
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const Registered one = registerFlight(3, 4, 0.0);
    cv::setNumThreads(4);
    const Registered four = registerFlight(3, 4, 0.0);
    cv::setNumThreads(threads);
    QCOMPARE(one.cameras.size(), size_t(12));
    QCOMPARE(four.cameras.size(), one.cameras.size());
    for (size_t k = 0; k < one.cameras.size(); ++k)
        QCOMPARE(cv::norm(one.cameras[k].R, four.cameras[k].R, cv::NORM_INF), 0.0);
}

QTEST_GUILESS_MAIN(TestFlatRegistration)
#include "tst_flatregistration.moc"
