// The QImage <-> cv::Mat conversions of the stitching job.
#include "engine/input/imageconvert.h"

#include "common/stitchtestdata.h"
#include "common/testsupport.h"

#include <QImage>
#include <QRgba64>
#include <QtTest>

#include <opencv2/core.hpp>

#include <vector>

using namespace Engine;

using Bytes = std::vector<uchar>;
Q_DECLARE_METATYPE(Bytes)

namespace {

// The conversions by their per-pixel definition, for comparison with the fast code.
cv::Mat referenceToMat(const QImage &image)
{
    cv::Mat mat(image.height(), image.width(), CV_8UC3);
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            mat.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(p & 0xff), uchar((p >> 8) & 0xff), uchar((p >> 16) & 0xff));
        }
    }
    return mat;
}

QImage referenceToImage(const cv::Mat &mat)
{
    QImage image(mat.cols, mat.rows, QImage::Format_RGB32);
    for (int y = 0; y < mat.rows; ++y) {
        for (int x = 0; x < mat.cols; ++x) {
            const cv::Vec3b bgr = mat.at<cv::Vec3b>(y, x);
            image.setPixel(x, y, 0xff000000u | uint(bgr[2]) << 16 | uint(bgr[1]) << 8 | bgr[0]);
        }
    }
    return image;
}

Bytes matBytes(const cv::Mat &mat)
{
    Bytes bytes;
    for (int y = 0; y < mat.rows; ++y)
        bytes.insert(bytes.end(), mat.ptr<uchar>(y), mat.ptr<uchar>(y) + mat.cols * 3);
    return bytes;
}

bool sameMat(const cv::Mat &a, const cv::Mat &b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a.reshape(1) != b.reshape(1)) == 0;
}

} // namespace

class TestImageConvert : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initTestEnvironment();
        VERIFY_TEST_PHOTOS();
    }

    // Every format a photograph may load in reaches the stitcher as its colours, alpha dropped.
    void toMat_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<Bytes>("bgr"); // row by row, three bytes a pixel

        QImage rgb(2, 1, QImage::Format_RGB32);
        rgb.setPixel(0, 0, 0xff102030);
        rgb.setPixel(1, 0, 0xffa0b0c0);
        QTest::newRow("RGB32") << rgb << Bytes{0x30, 0x20, 0x10, 0xc0, 0xb0, 0xa0};

        QImage argb(2, 1, QImage::Format_ARGB32);
        argb.setPixel(0, 0, 0x00102030);
        argb.setPixel(1, 0, 0x80a0b0c0);
        QTest::newRow("ARGB32, alpha 0 and 128") << argb << Bytes{0x30, 0x20, 0x10, 0xc0, 0xb0, 0xa0};

        QImage premultiplied(1, 1, QImage::Format_ARGB32_Premultiplied);
        premultiplied.setPixel(0, 0, 0x80081018); // (16, 32, 48) at half opacity
        QTest::newRow("ARGB32 premultiplied") << premultiplied << Bytes{0x30, 0x20, 0x10};

        // Three pixels wide: the scan lines are padded to four bytes.
        QImage grey(3, 2, QImage::Format_Grayscale8);
        const uchar greys[] = {0x00, 0x7f, 0xff, 0x10, 0x20, 0x30};
        for (int i = 0; i < 6; ++i)
            grey.scanLine(i / 3)[i % 3] = greys[i];
        QTest::newRow("Grayscale8")
            << grey
            << Bytes{0, 0, 0, 0x7f, 0x7f, 0x7f, 0xff, 0xff, 0xff, 0x10, 0x10, 0x10, 0x20, 0x20, 0x20, 0x30, 0x30, 0x30};

        QImage indexed(3, 1, QImage::Format_Indexed8);
        indexed.setColorTable({0xff112233, 0x00445566, 0xffffffff});
        indexed.setPixel(0, 0, 1);
        indexed.setPixel(1, 0, 0);
        indexed.setPixel(2, 0, 2);
        QTest::newRow("Indexed8, transparent entry")
            << indexed << Bytes{0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0xff, 0xff, 0xff};

        QImage mono(3, 1, QImage::Format_Mono);
        mono.setColorTable({0xff0000ff, 0xffff0000});
        mono.setPixel(0, 0, 0);
        mono.setPixel(1, 0, 1);
        mono.setPixel(2, 0, 0);
        QTest::newRow("Mono") << mono << Bytes{0xff, 0, 0, 0, 0, 0xff, 0xff, 0, 0};

        // Channel values that are exact multiples of 257 narrow to 8 bits without rounding.
        QImage rgba64(2, 1, QImage::Format_RGBA64);
        rgba64.setPixelColor(0, 0, QColor::fromRgba64(QRgba64::fromRgba64(0x1212, 0x5656, 0x9a9a, 0)));
        rgba64.setPixelColor(1, 0, QColor::fromRgba64(QRgba64::fromRgba64(0xffff, 0x0000, 0x8080, 0xffff)));
        QTest::newRow("RGBA64, alpha 0 and 1") << rgba64 << Bytes{0x9a, 0x56, 0x12, 0x80, 0x00, 0xff};

        QTest::newRow("null image") << QImage() << Bytes{};
    }

    void toMat()
    {
        QFETCH(QImage, image);
        QFETCH(Bytes, bgr);

        cv::Mat mat(5, 5, CV_8UC1, cv::Scalar(7)); // a stale destination of another shape
        qImageToMat(image, mat);

        if (image.isNull()) {
            QVERIFY(mat.empty());
            return;
        }
        QCOMPARE(mat.type(), CV_8UC3);
        QCOMPARE(mat.cols, image.width());
        QCOMPARE(mat.rows, image.height());
        QCOMPARE(matBytes(mat), bgr);
    }

    // The fast code gives the bytes of the per-pixel definition, on a photograph and on noise,
    // both ways, and a round trip returns the matrix unchanged.
    void matchesPerPixelDefinition_data()
    {
        QTest::addColumn<QImage>("image");

        QImage photo(StitchTestData::flowerPath(1));
        QVERIFY(!photo.isNull());
        QTest::newRow("photograph") << photo.convertToFormat(QImage::Format_RGB32);

        cv::Mat noise(23, 37, CV_8UC4);
        cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(256));
        QImage argb(37, 23, QImage::Format_ARGB32);
        for (int y = 0; y < 23; ++y)
            memcpy(argb.scanLine(y), noise.ptr(y), 37 * 4);
        QTest::newRow("noise with random alpha, odd size") << argb;
    }

    void matchesPerPixelDefinition()
    {
        QFETCH(QImage, image);

        cv::Mat mat;
        qImageToMat(image, mat);
        QVERIFY(sameMat(mat, referenceToMat(image)));

        QImage back;
        matToQImage(mat, back);
        QCOMPARE(back.format(), QImage::Format_RGB32);
        QCOMPARE(back, referenceToImage(mat));

        cv::Mat again;
        qImageToMat(back, again);
        QVERIFY(sameMat(again, mat));
    }

    // The destination is reused when it fits and replaced when it does not; a matrix too large
    // for a QImage leaves it null without reading a pixel.
    void toImageDestination()
    {
        cv::Mat mat(2, 3, CV_8UC3, cv::Scalar(1, 2, 3));

        QImage fitting(3, 2, QImage::Format_RGB32);
        const uchar *bits = fitting.constBits();
        matToQImage(mat, fitting);
        QCOMPARE(fitting.constBits(), bits);
        QCOMPARE(fitting.pixel(2, 1), 0xff030201u);

        QImage other(7, 7, QImage::Format_Grayscale8);
        matToQImage(mat, other);
        QCOMPARE(other.format(), QImage::Format_RGB32);
        QCOMPARE(other.size(), QSize(3, 2));
        QCOMPARE(other.pixel(0, 0), 0xff030201u);

        uchar pixel[3] = {};
        const cv::Mat huge(1, 600000000, CV_8UC3, pixel); // a header only: 1.8 GB that does not exist
        QImage tooLarge(1, 1, QImage::Format_RGB32);
        matToQImage(huge, tooLarge);
        QVERIFY(tooLarge.isNull());
    }
};

QTEST_GUILESS_MAIN(TestImageConvert)
#include "tst_imageconvert.moc"
