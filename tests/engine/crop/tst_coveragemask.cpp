// The library's 8-bit mask packed into one bit per pixel.
#include "engine/crop/coveragemask.h"

#include "common/testsupport.h"

#include <QImage>
#include <QRandomGenerator>
#include <QtTest>

#include <opencv2/core.hpp>

using namespace Engine;

class TestCoverageMask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void packsEveryPixel_data()
    {
        QTest::addColumn<int>("width");
        for (int width : {1, 7, 8, 9, 63, 64, 65, 203})
            QTest::newRow(qPrintable(QStringLiteral("%1 wide").arg(width))) << width;
    }

    // Any non-zero byte is covered (the library writes 255, but 1 counts too); the rows do not
    // bleed into each other whatever the width.
    void packsEveryPixel()
    {
        QFETCH(int, width);
        cv::Mat bytes(5, width, CV_8UC1);
        cv::RNG random(width);
        random.fill(bytes, cv::RNG::UNIFORM, 0, 3); // 0, 1 and 2
        bytes.row(1).setTo(255);
        bytes.row(3).setTo(0);

        const QImage mask = CoverageMask::fromMat(bytes);
        QCOMPARE(mask.format(), QImage::Format_Mono);
        QCOMPARE(mask.size(), QSize(width, 5));
        for (int y = 0; y < bytes.rows; ++y) {
            for (int x = 0; x < width; ++x)
                QVERIFY2(CoverageMask::isCovered(mask, x, y) == (bytes.at<uchar>(y, x) != 0),
                         qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
        }
        // White where covered, so the mask shows as a picture too.
        QCOMPARE(mask.pixel(0, 1), qRgb(255, 255, 255));
        QCOMPARE(mask.pixel(0, 3), qRgb(0, 0, 0));
    }

    void cutsLikeCopy_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::newRow("whole") << QRect(0, 0, 150, 4);
        QTest::newRow("on the byte grid") << QRect(16, 1, 64, 2);
        for (int left : {1, 3, 7, 9, 13})
            QTest::newRow(qPrintable(QStringLiteral("from column %1").arg(left))) << QRect(left, 0, 70, 4);
        QTest::newRow("to the last column") << QRect(77, 1, 73, 3);
        QTest::newRow("one column") << QRect(149, 0, 1, 4);
        QTest::newRow("reaching past the mask") << QRect(140, 2, 30, 9);
        QTest::newRow("outside") << QRect(150, 0, 5, 5);
    }

    // The same pixels as QImage::copy() at any offset; the bits past the width, set in the
    // source as a mask filled whole leaves them, do not leak in.
    void cutsLikeCopy()
    {
        QFETCH(QRect, rect);
        QImage mask = CoverageMask::create(150, 4);
        mask.fill(1);
        QRandomGenerator random(150);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 150; ++x)
                mask.setPixel(x, y, random.bounded(2));
        }

        const QImage piece = CoverageMask::cut(mask, rect);
        const QRect kept = rect & mask.rect();
        QCOMPARE(piece.isNull(), kept.isEmpty());
        if (piece.isNull())
            return;
        QCOMPARE(piece.size(), kept.size());
        QCOMPARE(piece, mask.copy(kept));
        // Nothing past the piece's width: a full row reads as covered only to its end.
        const int lastByte = (piece.width() - 1) / 8;
        const uchar spare = uchar(0xFF >> (1 + (piece.width() - 1) % 8));
        for (int y = 0; y < piece.height(); ++y)
            QCOMPARE(piece.constScanLine(y)[lastByte] & spare, 0);
    }

    void refusesWhatIsNoMask()
    {
        QVERIFY(CoverageMask::fromMat(cv::Mat()).isNull());
        QVERIFY(CoverageMask::fromMat(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(255))).isNull());
        QVERIFY(CoverageMask::fromMat(cv::Mat(4, 4, CV_16UC1, cv::Scalar::all(255))).isNull());
    }
};

QTEST_GUILESS_MAIN(TestCoverageMask)
#include "tst_coveragemask.moc"
