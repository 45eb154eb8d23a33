// The library's 8-bit mask packed into one bit per pixel.
#include "engine/coveragemask.h"

#include "common/testsupport.h"

#include <QImage>
#include <QtTest>

#include <opencv2/core.hpp>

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

    void refusesWhatIsNoMask()
    {
        QVERIFY(CoverageMask::fromMat(cv::Mat()).isNull());
        QVERIFY(CoverageMask::fromMat(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(255))).isNull());
        QVERIFY(CoverageMask::fromMat(cv::Mat(4, 4, CV_16UC1, cv::Scalar::all(255))).isNull());
    }
};

QTEST_GUILESS_MAIN(TestCoverageMask)
#include "tst_coveragemask.moc"
