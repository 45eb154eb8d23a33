// The largest covered rectangle against a search that tries every top-left corner, on small
// masks drawn for the purpose, on random ones, and on the weir panorama's own mask.
#include "engine/crop/coveragemask.h"
#include "engine/crop/largestrectangle.h"
#include "engine/job/stitchjob.h"

#include "common/coveragechecks.h"
#include "common/stitchtestdata.h"
#include "common/testsupport.h"

#include <QImage>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <vector>

using namespace Engine;

namespace {

// '#' covered, '.' empty. The bits past the width are set, as a mask filled whole leaves them,
// so a finder that reads them sees phantom columns.
QImage maskFrom(const QStringList &rows)
{
    QImage mask = CoverageMask::create(rows.isEmpty() ? 0 : rows.first().size(), rows.size());
    mask.fill(1);
    for (int y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < rows.at(y).size(); ++x) {
            if (rows.at(y).at(x) != QLatin1Char('#'))
                mask.setPixel(x, y, 0);
        }
    }
    return mask;
}

// For every top-left corner and every bottom row, the widest covered rectangle there. Visited
// top to bottom, left to right, shortest first, and replaced only by a larger area, the first
// largest one found is the topmost, then the leftmost, then the widest.
QRect bruteForce(const QImage &mask)
{
    const int w = mask.width();
    const int h = mask.height();
    // run[y][x]: covered pixels from (x, y) rightwards without a gap.
    std::vector<std::vector<int>> run(size_t(h), std::vector<int>(size_t(w) + 1, 0));
    for (int y = 0; y < h; ++y) {
        for (int x = w - 1; x >= 0; --x)
            run[size_t(y)][size_t(x)] = CoverageMask::isCovered(mask, x, y) ? run[size_t(y)][size_t(x) + 1] + 1 : 0;
    }
    QRect best;
    qint64 bestArea = 0;
    for (int top = 0; top < h; ++top) {
        for (int left = 0; left < w; ++left) {
            int width = w;
            for (int bottom = top; bottom < h; ++bottom) {
                width = std::min(width, run[size_t(bottom)][size_t(left)]);
                if (width == 0)
                    break;
                const qint64 area = qint64(width) * (bottom - top + 1);
                if (area > bestArea) {
                    bestArea = area;
                    best = QRect(left, top, width, bottom - top + 1);
                }
            }
        }
    }
    return best;
}

// A block of the smaller mask is covered when all its pixels are (all = true), or when any is.
// Pixels past the mask's edge count as empty.
QImage pooled(const QImage &mask, int block, bool all)
{
    QImage small = CoverageMask::create((mask.width() + block - 1) / block, (mask.height() + block - 1) / block);
    for (int by = 0; by < small.height(); ++by) {
        for (int bx = 0; bx < small.width(); ++bx) {
            int covered = 0;
            for (int y = by * block; y < (by + 1) * block; ++y) {
                for (int x = bx * block; x < (bx + 1) * block; ++x) {
                    if (x < mask.width() && y < mask.height() && CoverageMask::isCovered(mask, x, y))
                        ++covered;
                }
            }
            small.setPixel(bx, by, (all ? covered == block * block : covered > 0) ? 1 : 0);
        }
    }
    return small;
}

} // namespace

class TestLargestRectangle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initTestEnvironment();
        VERIFY_TEST_PHOTOS();
    }

    void drawnMasks_data();
    void drawnMasks();
    void randomMasks();
    void weirPanorama();
};

void TestLargestRectangle::drawnMasks_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("full") << QStringList{"#####", "#####", "#####"} << QRect(0, 0, 5, 3);
    QTest::newRow("empty") << QStringList{"....", "...."} << QRect();
    QTest::newRow("one pixel") << QStringList{"...", ".#.", "..."} << QRect(1, 1, 1, 1);
    QTest::newRow("one hole") << QStringList{"######", "######", "######", "##.###", "######"}
                              << QRect(0, 0, 6, 3);
    QTest::newRow("L shape") << QStringList{"##....", "##....", "######", "######"} << QRect(0, 2, 6, 2);
    QTest::newRow("ragged borders")
        << QStringList{"...####...", ".#######..", "#########.", "##########", ".########.", "...###...."}
        << QRect(1, 1, 7, 4);
    QTest::newRow("tie: the topmost") << QStringList{"...##", "...##", "##...", "##..."} << QRect(3, 0, 2, 2);
    QTest::newRow("tie: then the leftmost") << QStringList{"##.##", "##.##"} << QRect(0, 0, 2, 2);
    QTest::newRow("tie: then the widest") << QStringList{"###", "###", "##."} << QRect(0, 0, 3, 2);
    QTest::newRow("tie: single pixels") << QStringList{"..#", ".#.", "#.."} << QRect(2, 0, 1, 1);
    QTest::newRow("one pixel wide, upright") << QStringList{"#", "#", "#", "#"} << QRect(0, 0, 1, 4);
    QTest::newRow("one pixel wide, lying") << QStringList{"........", "########", "...#...."} << QRect(0, 1, 8, 1);

    // Wider than a word of 64 columns: a hole just past the first word, and one in the last
    // column of a partial word.
    QString full(130, QLatin1Char('#'));
    QString holeAt64 = full;
    holeAt64[64] = QLatin1Char('.');
    QTest::newRow("hole in column 64") << QStringList{full, holeAt64, full} << QRect(65, 0, 65, 3);
    QString holeAtEnd = full.left(70);
    holeAtEnd[69] = QLatin1Char('.');
    QTest::newRow("hole in the last column")
        << QStringList{full.left(70), holeAtEnd, full.left(70), full.left(70)} << QRect(0, 0, 69, 4);
}

void TestLargestRectangle::drawnMasks()
{
    QFETCH(QStringList, rows);
    QFETCH(QRect, expected);

    const QImage mask = maskFrom(rows);
    QCOMPARE(largestCoveredRectangle(mask), expected);
    QCOMPARE(bruteForce(mask), expected);
}

// Scattered pixels and blobs, narrow and wider than a word, against the search.
void TestLargestRectangle::randomMasks()
{
    QRandomGenerator random(20240615);
    for (int i = 0; i < 400; ++i) {
        const int width = 1 + random.bounded(i % 2 ? 150 : 24);
        const int height = 1 + random.bounded(i % 2 ? 6 : 16);
        QImage mask = CoverageMask::create(width, height);
        if (i % 4 < 2) {
            const double density = random.bounded(1.0);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    mask.setPixel(x, y, random.bounded(1.0) < density ? 1 : 0);
            }
        } else {
            // A few overlapping ellipses: smooth borders like a panorama's.
            for (int blob = 0; blob < 3; ++blob) {
                const double cx = random.bounded(double(width));
                const double cy = random.bounded(double(height));
                const double rx = 1 + random.bounded(double(width));
                const double ry = 1 + random.bounded(double(height));
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        const double dx = (x - cx) / rx;
                        const double dy = (y - cy) / ry;
                        if (dx * dx + dy * dy <= 1.0)
                            mask.setPixel(x, y, 1);
                    }
                }
            }
        }
        const QRect found = largestCoveredRectangle(mask);
        const QRect expected = bruteForce(mask);
        if (found != expected) {
            QString picture;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    picture += CoverageMask::isCovered(mask, x, y) ? QLatin1Char('#') : QLatin1Char('.');
                picture += QLatin1Char('\n');
            }
            qWarning().noquote() << picture;
            QCOMPARE(found, expected);
        }
    }
}

// The weir panorama: the rectangle is covered, cannot grow on any side, and no rectangle is
// larger. The last is checked on masks of 8 x 8 blocks, small enough for the search: a block
// covered whole gives a lower bound, a block covered at all an upper one.
void TestLargestRectangle::weirPanorama()
{
    QVector<QImage> photos;
    for (int i = 1; i <= 3; ++i)
        photos << QImage(StitchTestData::weirPath(QStringLiteral("weir_%1").arg(i)));
    const StitchResult result = runStitchJob(photos, QStringLiteral("spherical"));
    QVERIFY(result.succeeded());
    const QImage &mask = result.coverage;
    QCOMPARE(mask.size(), result.panorama.size());

    const QRect found = largestCoveredRectangle(mask);
    QVERIFY(!found.isEmpty());
    QVERIFY(mask.rect().contains(found));
    QVERIFY(found != mask.rect()); // the panorama has empty borders to leave out
    QVERIFY(allCovered(mask, found));
    QVERIFY(found.left() == 0 || !allCovered(mask, QRect(found.left() - 1, found.top(), 1, found.height())));
    QVERIFY(found.right() == mask.width() - 1
            || !allCovered(mask, QRect(found.right() + 1, found.top(), 1, found.height())));
    QVERIFY(found.top() == 0 || !allCovered(mask, QRect(found.left(), found.top() - 1, found.width(), 1)));
    QVERIFY(found.bottom() == mask.height() - 1
            || !allCovered(mask, QRect(found.left(), found.bottom() + 1, found.width(), 1)));

    const int block = 8;
    const QImage inner = pooled(mask, block, true);
    const QImage outer = pooled(mask, block, false);
    const QRect innerBest = bruteForce(inner);
    const QRect outerBest = bruteForce(outer);
    QCOMPARE(largestCoveredRectangle(inner), innerBest);
    QCOMPARE(largestCoveredRectangle(outer), outerBest);
    const qint64 area = qint64(found.width()) * found.height();
    const qint64 blockArea = block * block;
    QVERIFY2(qint64(innerBest.width()) * innerBest.height() * blockArea <= area,
             qPrintable(QStringLiteral("%1 pixels").arg(area)));
    QVERIFY2(area <= qint64(outerBest.width()) * outerBest.height() * blockArea,
             qPrintable(QStringLiteral("%1 pixels").arg(area)));
}

QTEST_GUILESS_MAIN(TestLargestRectangle)
#include "tst_largestrectangle.moc"
