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
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

#include <cmath>
#include <iterator>
#include <string>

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

// The frames of rows x columns maps over the picture, registered as the job registers them; at
// 360 x 270 they are registered at their own size.
Registered registerFlight(const cv::Mat &picture, int rows, int columns, const FlatCutter::Options &options)
{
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

// Frames of weir_1 (1333 x 750), turned by up to 3 degrees and scaled by up to 4 %.
Registered registerWeirFlight(int rows, int columns, double shear)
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
    return registerFlight(picture, rows, columns, options);
}

// A printed page of 760 x 900: lines of words drawn from a small vocabulary, so that its letters
// and words recur all over every part of it, as on any page of text.
cv::Mat textPage()
{
    const char *words[] = {"the", "survey", "of", "meadow", "boundary", "stones", "were", "set", "along",
                           "each", "field", "edge", "and", "checked", "against", "sheet", "seven", "posts"};
    cv::Mat page(900, 760, CV_8UC3, cv::Scalar::all(255));
    cv::RNG rng(3);
    for (int y = 40; y < page.rows - 20; y += 30) {
        std::string line;
        while (line.size() < 44)
            line += std::string(words[rng.uniform(0, int(std::size(words)))]) + ' ';
        cv::putText(page, line, cv::Point(30, y), cv::FONT_HERSHEY_SIMPLEX, 0.8, cv::Scalar::all(20), 2, cv::LINE_AA);
    }
    return page;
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
    void pageScannedInParts();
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

    const Registered registered = registerWeirFlight(rows, columns, shear);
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

// A page scanned in four parts, each turned and scaled a little: most of the matches of a pair of
// parts are letters and words found again outside the overlap, and the parts still join.
void TestFlatRegistration::pageScannedInParts()
{
    FlatCutter::Options options;
    options.width = 440;
    options.height = 520;
    options.step = 300;
    options.rowStep = 360;
    options.rotation = 2;
    options.scale = 0.02;
    const Registered registered = registerFlight(textPage(), 2, 2, options);
    QCOMPARE(registered.placements.size(), registered.frames);
    const FlatCutter::Geometry geometry =
        FlatCutter::geometry(registered.truth, registered.placements, cv::Size(440, 520), false);
    QVERIFY2(geometry.worst < 1, qPrintable(QStringLiteral("worst corner %1 px").arg(geometry.worst)));

    // The page comes out level: turned by the mean of the parts' turns, not by one part's.
    std::vector<cv::Point2d> onPage, inPanorama;
    double turns = 0;
    for (size_t k = 0; k < registered.truth.size(); ++k) {
        turns += std::atan2(registered.truth[k](1, 0), registered.truth[k](0, 0));
        for (const cv::Point2d &corner : FlatCutter::corners(cv::Size(440, 520))) {
            onPage.push_back(FlatCutter::apply(registered.truth[k], corner));
            inPanorama.push_back(FlatCutter::apply(registered.placements[k], corner));
        }
    }
    const cv::Matx23d pageToPanorama = FlatCutter::fitted(onPage, inPanorama, false);
    const double turn = std::atan2(pageToPanorama(1, 0), pageToPanorama(0, 0));
    QVERIFY2(std::abs(turn + turns / double(registered.truth.size())) < 0.05 * CV_PI / 180,
             qPrintable(QStringLiteral("the page turned by %1 degrees").arg(turn * 180 / CV_PI)));
}

void TestFlatRegistration::sameOnAnyThreadCount()
{
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const Registered one = registerWeirFlight(3, 4, 0.0);
    cv::setNumThreads(4);
    const Registered four = registerWeirFlight(3, 4, 0.0);
    cv::setNumThreads(threads);
    QCOMPARE(one.cameras.size(), size_t(12));
    QCOMPARE(four.cameras.size(), one.cameras.size());
    for (size_t k = 0; k < one.cameras.size(); ++k)
        QCOMPARE(cv::norm(one.cameras[k].R, four.cameras[k].R, cv::NORM_INF), 0.0);
}

QTEST_GUILESS_MAIN(TestFlatRegistration)
#include "tst_flatregistration.moc"
