// The camera adjustment on a rig whose cameras are known: views of points on a sphere around a
// camera turning about its centre, with noisy key points and a few wrong matches.
#include "engine/registration/groupcameras.h"
#include "engine/registration/rayadjuster.h"
#include "engine/registration/rayerrors.h"
#include "engine/registration/sparserayadjuster.h"
#include "engine/stitcher/stitcherconfig.h"

#include "common/testsupport.h"
#include "common/viewcutter.h"

#include <QtTest>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/stitching.hpp>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

using namespace Engine;

namespace {

// Two rows of six views of 640 x 480 pixels, a focal length of 520 pixels (64 degrees
// across), neighbours 32 degrees apart across and 30 down, with a little roll.
constexpr int rows = 2;
constexpr int columns = 6;
constexpr double trueFocal = 520;
const cv::Size viewSize(640, 480);

struct Rig
{
    std::vector<cv::Matx33d> rotations; // the true ones, camera to world
    std::vector<cv::detail::ImageFeatures> features;
    std::vector<cv::detail::MatchesInfo> pairwise;
    std::vector<cv::detail::CameraParams> start; // rotations and focal lengths a little off
    int outliers = 0;
};

// The key point of a world direction in a view, if the view sees it.
bool project(const cv::Matx33d &R, const cv::Vec3d &direction, cv::Point2f &point)
{
    const cv::Vec3d local = R.t() * direction;
    if (local[2] <= 0)
        return false;
    point = cv::Point2f(float(trueFocal * local[0] / local[2] + viewSize.width / 2.0),
                        float(trueFocal * local[1] / local[2] + viewSize.height / 2.0));
    return point.x >= 0 && point.y >= 0 && point.x < viewSize.width && point.y < viewSize.height;
}

// The rig: 4000 points on the sphere, key points with noise of 0.3 pixels, and in every pair one
// match in fifty wrong by 4 to 15 pixels (what a pair's homography lets through and the
// rotations cannot explain).
Rig makeRig()
{
    Rig rig;
    cv::RNG rng(11);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            ViewCutter::View view;
            view.yawDegrees = 32 * c;
            view.pitchDegrees = 15 - 30 * r;
            view.rollDegrees = (r + c) % 2 ? 1.5 : -1;
            rig.rotations.push_back(ViewCutter::rotation(view).t());
        }
    }
    const int views = int(rig.rotations.size());
    std::vector<cv::Vec3d> points;
    for (int i = 0; i < 4000; ++i) {
        cv::Vec3d p(rng.gaussian(1), rng.gaussian(1), rng.gaussian(1));
        points.push_back(p / cv::norm(p));
    }
    // Each view's key points, and which point each is.
    std::vector<std::vector<int>> keyOf(size_t(views), std::vector<int>(points.size(), -1));
    rig.features.resize(size_t(views));
    for (int v = 0; v < views; ++v) {
        cv::detail::ImageFeatures &features = rig.features[size_t(v)];
        features.img_idx = v;
        features.img_size = viewSize;
        for (size_t p = 0; p < points.size(); ++p) {
            cv::Point2f point;
            if (!project(rig.rotations[size_t(v)], points[p], point))
                continue;
            point += cv::Point2f(float(rng.gaussian(0.3)), float(rng.gaussian(0.3)));
            keyOf[size_t(v)][p] = int(features.keypoints.size());
            features.keypoints.emplace_back(point, 1.f);
        }
    }
    rig.pairwise.resize(size_t(views * views));
    for (int i = 0; i < views; ++i) {
        for (int j = 0; j < views; ++j) {
            cv::detail::MatchesInfo &info = rig.pairwise[size_t(i * views + j)];
            info.src_img_idx = i;
            info.dst_img_idx = j;
            if (i == j)
                continue;
            for (size_t p = 0; p < points.size(); ++p) {
                if (keyOf[size_t(i)][p] >= 0 && keyOf[size_t(j)][p] >= 0)
                    info.matches.emplace_back(keyOf[size_t(i)][p], keyOf[size_t(j)][p], 0.f);
            }
            if (info.matches.size() < 40) {
                info.matches.clear();
                continue;
            }
            const int wrong = int(info.matches.size()) / 50;
            std::vector<cv::KeyPoint> &keypoints = rig.features[size_t(j)].keypoints;
            for (int k = 0; k < wrong; ++k) {
                cv::DMatch &match = info.matches[size_t(rng.uniform(0, int(info.matches.size())))];
                const double angle = rng.uniform(0., 2 * CV_PI);
                const double shift = rng.uniform(4., 15.);
                keypoints.emplace_back(keypoints[size_t(match.trainIdx)].pt
                                           + cv::Point2f(float(shift * std::cos(angle)), float(shift * std::sin(angle))),
                                       1.f);
                match.trainIdx = int(keypoints.size()) - 1;
            }
            rig.outliers += i < j ? wrong : 0;
            info.inliers_mask.assign(info.matches.size(), 1);
            info.num_inliers = int(info.matches.size());
            info.confidence = 2;
            // The homography of centred key points that the rotations make.
            const cv::Matx33d K(trueFocal, 0, 0, 0, trueFocal, 0, 0, 0, 1);
            info.H = cv::Mat(K * rig.rotations[size_t(j)].t() * rig.rotations[size_t(i)] * K.inv());
        }
    }
    for (int v = 0; v < views; ++v) {
        cv::detail::CameraParams camera;
        camera.focal = trueFocal * (v % 2 ? 1.08 : 0.93);
        camera.ppx = viewSize.width / 2.0;
        camera.ppy = viewSize.height / 2.0;
        const cv::Vec3d turn(rng.gaussian(0.02), rng.gaussian(0.02), rng.gaussian(0.02));
        cv::Matx33d nudge;
        cv::Rodrigues(turn, nudge);
        cv::Mat(nudge * rig.rotations[size_t(v)]).convertTo(camera.R, CV_32F);
        rig.start.push_back(camera);
    }
    return rig;
}

// The rig with one more photo that sees none of its points, joined to its fourth view by a pair
// of wrong matches that a homography let through (a shift and a turn).
Rig withStray()
{
    Rig rig = makeRig();
    const int views = int(rig.features.size());
    const int stray = views;
    cv::RNG rng(5);
    cv::detail::ImageFeatures features;
    features.img_idx = stray;
    features.img_size = viewSize;
    for (int k = 0; k < 300; ++k)
        features.keypoints.emplace_back(cv::Point2f(rng.uniform(0.f, 640.f), rng.uniform(0.f, 480.f)), 1.f);
    rig.features.push_back(features);
    std::vector<cv::detail::MatchesInfo> pairwise(size_t((views + 1) * (views + 1)));
    for (int i = 0; i <= views; ++i) {
        for (int j = 0; j <= views; ++j) {
            cv::detail::MatchesInfo &info = pairwise[size_t(i * (views + 1) + j)];
            if (i < views && j < views)
                info = rig.pairwise[size_t(i * views + j)];
            info.src_img_idx = i;
            info.dst_img_idx = j;
        }
    }
    const int joinedTo = 3;
    const cv::Matx33d shift(0.98, -0.17, 60, 0.17, 0.98, 25, 0, 0, 1);
    for (const bool forth : {true, false}) {
        cv::detail::MatchesInfo &info =
            pairwise[size_t(forth ? stray * (views + 1) + joinedTo : joinedTo * (views + 1) + stray)];
        for (int k = 0; k < 60; ++k) {
            const int other = rng.uniform(0, int(rig.features[size_t(joinedTo)].keypoints.size()));
            info.matches.emplace_back(forth ? k : other, forth ? other : k, 0.f);
        }
        info.inliers_mask.assign(info.matches.size(), 1);
        info.num_inliers = int(info.matches.size());
        info.confidence = 2;
        info.H = cv::Mat(forth ? shift : shift.inv());
    }
    rig.pairwise = pairwise;
    return rig;
}

// The largest angle, in degrees, between a camera's rotation relative to camera 0 and the true
// relative rotation: the adjustment leaves the whole rig free to turn.
double worstRotationError(const Rig &rig, const std::vector<cv::detail::CameraParams> &cameras)
{
    const cv::Matx33d first = cameras[0].R;
    double worst = 0;
    for (size_t v = 1; v < cameras.size(); ++v) {
        const cv::Matx33d relative = first.t() * cv::Matx33d(cameras[v].R);
        const cv::Matx33d truth = rig.rotations[0].t() * rig.rotations[v];
        cv::Vec3d angle;
        cv::Rodrigues(relative.t() * truth, angle);
        worst = std::max(worst, cv::norm(angle) * 180 / CV_PI);
    }
    return worst;
}

bool sameCameras(const std::vector<cv::detail::CameraParams> &a, const std::vector<cv::detail::CameraParams> &b)
{
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].focal != b[i].focal || std::memcmp(a[i].R.data, b[i].R.data, 9 * sizeof(float)) != 0)
            return false;
    }
    return a.size() == b.size();
}

template<typename Adjuster>
std::vector<cv::detail::CameraParams> adjusted(Adjuster &adjuster, const Rig &rig)
{
    adjuster.setConfThresh(StitcherConfig::confidenceThreshold);
    adjuster.setRefinementMask(cv::Mat::ones(3, 3, CV_8U));
    adjuster.setTermCriteria(cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 1000, DBL_EPSILON));
    std::vector<cv::detail::CameraParams> cameras = rig.start;
    if (!adjuster(rig.features, rig.pairwise, cameras))
        cameras.clear();
    return cameras;
}

} // namespace

class TestRayAdjustment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    // From rotations three degrees off and focal lengths 8 % off, the cameras come back within
    // 0.15 degrees (the key points' noise leaves the best fit 0.07 degrees from the truth at the
    // far end of the rig) and 0.5 %, whether each photo has a focal length of its own or all share
    // one lens; the error left over the same matches is at most the library adjustment's
    // (least squares pulled by the wrong matches) by 1 % in the root mean square, and no
    // larger in the median.
    void recoversTheRig_data()
    {
        QTest::addColumn<bool>("oneLens");
        QTest::newRow("a focal length each") << false;
        QTest::newRow("one lens") << true;
    }

    void recoversTheRig()
    {
        QFETCH(bool, oneLens);
        const Rig rig = makeRig();
        QVERIFY(rig.outliers > 20);

        SparseRayAdjuster sparse;
        if (oneLens)
            sparse.setLenses(std::vector<int>(rig.features.size(), 0));
        const std::vector<cv::detail::CameraParams> cameras = adjusted(sparse, rig);
        QCOMPARE(cameras.size(), rig.features.size());
        QVERIFY2(worstRotationError(rig, cameras) < 0.15, qPrintable(QString::number(worstRotationError(rig, cameras))));
        for (const cv::detail::CameraParams &camera : cameras) {
            QVERIFY2(std::abs(camera.focal - trueFocal) < 0.005 * trueFocal, qPrintable(QString::number(camera.focal)));
            if (oneLens)
                QCOMPARE(camera.focal, cameras[0].focal);
        }
        QVERIFY(sparse.iterations() < 100);

        RayAdjuster library;
        const std::vector<cv::detail::CameraParams> reference = adjusted(library, rig);
        QCOMPARE(reference.size(), rig.features.size());
        const double threshold = StitcherConfig::confidenceThreshold;
        const RayErrors ours = RayErrors::of(rig.features, rig.pairwise, cameras, threshold);
        const RayErrors theirs = RayErrors::of(rig.features, rig.pairwise, reference, threshold);
        QCOMPARE(ours.matches(), theirs.matches());
        QVERIFY2(ours.rms() <= 1.01 * theirs.rms(), qPrintable(QStringLiteral("%1 against %2").arg(ours.rms()).arg(theirs.rms())));
        QVERIFY2(ours.median() <= theirs.median(),
                 qPrintable(QStringLiteral("%1 against %2").arg(ours.median()).arg(theirs.median())));
    }

    // A pair of wrong matches that the cameras cannot reconcile is dropped and the group
    // adjusted again; the photo it alone held is left out, and the others are registered as
    // well as without it.
    void unreconciledPairIsDropped()
    {
        const Rig rig = withStray();
        const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(QStringLiteral("spherical"));
        stitcher->setWaveCorrection(false);
        std::vector<int> photos(rig.features.size());
        std::iota(photos.begin(), photos.end(), 0);
        const GroupCameras::Result result = GroupCameras::of(*stitcher, photos, rig.features, rig.pairwise, {});
        QCOMPARE(result.status, int(cv::Stitcher::OK));
        photos.pop_back();
        QCOMPARE(result.photos, photos);
        QCOMPARE(result.droppedPairs, 1);
        QCOMPARE(result.cameras.size(), photos.size());
        QVERIFY2(worstRotationError(rig, result.cameras) < 0.15,
                 qPrintable(QString::number(worstRotationError(rig, result.cameras))));
    }

    // The same cameras to the bit on one thread and on two.
    void sameCamerasOnAnyThreads()
    {
        const Rig rig = makeRig();
        std::vector<std::vector<cv::detail::CameraParams>> results;
        for (const int threads : {1, 2}) {
            cv::setNumThreads(threads);
            SparseRayAdjuster sparse;
            results.push_back(adjusted(sparse, rig));
        }
        cv::setNumThreads(-1);
        QVERIFY(!results[0].empty());
        QVERIFY(sameCameras(results[0], results[1]));
    }
};

QTEST_GUILESS_MAIN(TestRayAdjustment)
#include "tst_rayadjustment.moc"
