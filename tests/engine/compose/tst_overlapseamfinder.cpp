// The seam search over overlapping pairs held against the library's graph-cut search on the
// same photos: the same masks, pixel for pixel, on any thread count.
#include "engine/compose/overlapseamfinder.h"
#include "engine/stitcher/stitchersettings.h"

#include <QtTest>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching/detail/seam_finders.hpp>
#include <opencv2/stitching/detail/util.hpp>

#include <vector>

using namespace Engine;
using Engine::StitcherConfig::seamBadRegionPenalty;
using Engine::StitcherConfig::seamTerminalCost;

namespace {

// A grid of photos of one textured scene at seam scale (CV_32FC3, as the stitcher hands them
// over), each with its own slight exposure, so that the cuts have somewhere to go. Round masks
// leave diagonal neighbours overlapping in their rectangles only.
struct Layout
{
    std::vector<cv::UMat> images;
    std::vector<cv::Point> corners;
    std::vector<cv::UMat> masks;
};

Layout gridOf(int rows, int columns, bool round)
{
    const cv::Size size(60, 45);
    const cv::Point step(50, 38);
    cv::Mat scene(rows * step.y + size.height, columns * step.x + size.width, CV_32FC3);
    cv::theRNG().state = 7;
    cv::randu(scene, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::GaussianBlur(scene, scene, cv::Size(0, 0), 3);
    Layout layout;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const cv::Point corner(c * step.x + (r % 2) * 3, r * step.y + (c % 3));
            cv::Mat image = scene(cv::Rect(corner, size)) * (0.9 + 0.02 * ((r * columns + c) % 7));
            cv::Mat mask(size, CV_8U, cv::Scalar(round ? 0 : 255));
            if (round)
                cv::ellipse(mask, cv::Point(30, 22), cv::Size(30, 22), 0, 0, 360, cv::Scalar(255), cv::FILLED);
            layout.images.push_back(image.getUMat(cv::ACCESS_READ).clone());
            layout.masks.push_back(mask.getUMat(cv::ACCESS_READ).clone());
            layout.corners.push_back(corner);
        }
    }
    return layout;
}

std::vector<cv::UMat> copied(const std::vector<cv::UMat> &masks)
{
    std::vector<cv::UMat> copies;
    for (const cv::UMat &mask : masks)
        copies.push_back(mask.clone());
    return copies;
}

int rectanglePairs(const Layout &layout)
{
    int pairs = 0;
    for (size_t i = 0; i < layout.images.size(); ++i) {
        for (size_t j = i + 1; j < layout.images.size(); ++j) {
            cv::Rect roi;
            pairs += cv::detail::overlapRoi(layout.corners[i], layout.corners[j], layout.images[i].size(),
                                            layout.images[j].size(), roi);
        }
    }
    return pairs;
}

} // namespace

class TestOverlapSeamFinder : public QObject
{
    Q_OBJECT

private slots:
    void sameMasksAsTheLibrary_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("round");
        QTest::addColumn<int>("threads");
        QTest::newRow("one photo") << 1 << 1 << false << 4;
        QTest::newRow("a pair") << 1 << 2 << false << 4;
        QTest::newRow("grid, one thread") << 3 << 4 << false << 1;
        QTest::newRow("grid, four threads") << 3 << 4 << false << 4;
        QTest::newRow("round grid, one thread") << 3 << 5 << true << 1;
        QTest::newRow("round grid, four threads") << 3 << 5 << true << 4;
    }

    void sameMasksAsTheLibrary()
    {
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(bool, round);
        QFETCH(int, threads);
        const Layout layout = gridOf(rows, columns, round);

        std::vector<cv::UMat> library = copied(layout.masks);
        cv::detail::GraphCutSeamFinder(cv::detail::GraphCutSeamFinderBase::COST_COLOR, seamTerminalCost,
                                       seamBadRegionPenalty)
            .find(layout.images, layout.corners, library);

        const int before = cv::getNumThreads();
        cv::setNumThreads(threads);
        std::vector<cv::UMat> ours = copied(layout.masks);
        OverlapSeamFinder(seamTerminalCost, seamBadRegionPenalty).find(layout.images, layout.corners, ours);
        cv::setNumThreads(before);

        bool cut = false;
        for (size_t i = 0; i < library.size(); ++i) {
            const cv::Mat theirs = library[i].getMat(cv::ACCESS_READ);
            QCOMPARE(cv::countNonZero(ours[i].getMat(cv::ACCESS_READ) != theirs), 0);
            cut = cut || cv::countNonZero(theirs != layout.masks[i].getMat(cv::ACCESS_READ)) > 0;
        }
        // The fixture must make the library cut something wherever photos overlap.
        QCOMPARE(cut, library.size() > 1);
    }

    // Rectangles that overlap where the masks do not make no pair; every pair whose masks share
    // a pixel is kept, in the library's order.
    void pairsAreThoseWhoseMasksMeet()
    {
        const Layout square = gridOf(2, 3, false);
        const Layout round = gridOf(2, 3, true);
        std::vector<cv::Mat> squareMasks, roundMasks;
        for (size_t i = 0; i < square.masks.size(); ++i) {
            squareMasks.push_back(square.masks[i].getMat(cv::ACCESS_READ).clone());
            roundMasks.push_back(round.masks[i].getMat(cv::ACCESS_READ).clone());
        }
        const auto squarePairs = OverlapSeamFinder::overlappingPairs(squareMasks, square.corners);
        QCOMPARE(int(squarePairs.size()), rectanglePairs(square));
        const std::vector<std::pair<int, int>> neighbours = {{0, 1}, {0, 3}, {1, 2}, {1, 4}, {2, 5}, {3, 4}, {4, 5}};
        QCOMPARE(OverlapSeamFinder::overlappingPairs(roundMasks, round.corners), neighbours);
        QVERIFY(rectanglePairs(round) > int(neighbours.size()));
    }
};

QTEST_GUILESS_MAIN(TestOverlapSeamFinder)
#include "tst_overlapseamfinder.moc"
