// Reading one photo: upright, refused before decoding when its header claims too much, refused
// when its data is missing or corrupt, and never blocked by a file that is not a regular one.
#include "engine/input/photolimits.h"
#include "engine/input/photoreader.h"

#include "common/photofixtures.h"
#include "common/stitchtestdata.h"
#include "common/testsupport.h"

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

using namespace Engine;

using PhotoReader::Problem;

Q_DECLARE_METATYPE(Engine::PhotoReader::Problem)

namespace {

// The mean difference of two pictures' grey levels, for pictures that went through JPEG.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage y = b.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column)
            sum += std::abs(int(x.constScanLine(row)[column]) - int(y.constScanLine(row)[column]));
    }
    return sum / (double(x.width()) * x.height());
}

} // namespace

class TestPhotoReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void problems_data();
    void problems();
    void orientationIsApplied();
    void messages_data();
    void messages();

private:
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QImage photo; // a real photo, small enough for quick decoding
};

void TestPhotoReader::initTestCase()
{
    initTestEnvironment();
    VERIFY_TEST_PHOTOS();
    QVERIFY(dir.isValid());
    photo = QImage(StitchTestData::weirPath(QStringLiteral("weir_1"))).scaledToWidth(400);
    QVERIFY(!photo.isNull());
}

void TestPhotoReader::problems_data()
{
    using namespace PhotoFixtures;
    QTest::addColumn<QString>("file");
    QTest::addColumn<Problem>("problem");
    QTest::addColumn<QSize>("size"); // the header's size when the problem has one

    const QByteArray jpeg = encoded(photo, "jpeg");
    const QByteArray png = encoded(photo, "png");
    const QByteArray bmp = encoded(photo, "bmp");
    const QSize size = photo.size();
    bool written = true;
    const auto add = [&](const QString &name, const QByteArray &bytes) {
        written = written && writeFile(path(name), bytes);
        return name;
    };

    QTest::newRow("JPEG") << add(QStringLiteral("whole.jpg"), jpeg) << Problem::None << size;
    QTest::newRow("PNG") << add(QStringLiteral("whole.png"), png) << Problem::None << size;
    QTest::newRow("BMP") << add(QStringLiteral("whole.bmp"), bmp) << Problem::None << size;
    QTest::newRow("PNG named .jpg") << add(QStringLiteral("png.jpg"), png) << Problem::None << size;
    QTest::newRow("bytes after a whole JPEG")
        << add(QStringLiteral("trailing.jpg"), jpeg + QByteArray(5000, '\x5A')) << Problem::None << size;

    for (const double fraction : {0.1, 0.5, 0.99}) {
        const int percent = qRound(fraction * 100);
        QTest::addRow("JPEG cut at %d %%", percent)
            << add(QStringLiteral("cut%1.jpg").arg(percent), cut(jpeg, fraction)) << Problem::Damaged << size;
    }
    QTest::newRow("JPEG without its end marker") << add(QStringLiteral("noend.jpg"), jpeg.left(jpeg.size() - 2))
                                                 << Problem::Damaged << size;
    // The end marker is there but a stretch of the scan is gone: only the decoder can tell.
    QTest::newRow("JPEG missing a middle stretch")
        << add(QStringLiteral("gap.jpg"), jpeg.left(jpeg.size() / 2) + jpeg.right(2)) << Problem::Damaged << size;
    QTest::newRow("PNG cut at 50 %") << add(QStringLiteral("cut.png"), cut(png, 0.5)) << Problem::Damaged << size;
    QTest::newRow("BMP cut at 50 %") << add(QStringLiteral("cut50.bmp"), cut(bmp, 0.5)) << Problem::Damaged << size;
    QTest::newRow("BMP cut at 99 %") << add(QStringLiteral("cut99.bmp"), cut(bmp, 0.99)) << Problem::Damaged << size;

    QTest::newRow("JPEG claiming 20000 x 20000")
        << add(QStringLiteral("bomb.jpg"), jpegClaiming(jpeg, 20000, 20000)) << Problem::TooLarge << QSize(20000, 20000);
    QTest::newRow("grey JPEG claiming 65000 x 65000")
        << add(QStringLiteral("greybomb.jpg"), jpegClaiming(encoded(photo.convertToFormat(QImage::Format_Grayscale8), "jpeg"), 65000, 65000))
        << Problem::TooLarge << QSize(65000, 65000);
    QTest::newRow("PNG claiming 30000 x 30000")
        << add(QStringLiteral("bomb.png"), pngClaiming(png, 30000, 30000)) << Problem::TooLarge << QSize(30000, 30000);
    QTest::newRow("a pixel row over the limit") // 15625 x 16000 is the limit itself
        << add(QStringLiteral("limit.jpg"), jpegClaiming(jpeg, 15625, 16001)) << Problem::TooLarge << QSize(15625, 16001);

    // The GIF decoder paints what is missing black and reports nothing.
    const QByteArray gif = greyGif(photo);
    QTest::newRow("GIF") << add(QStringLiteral("whole.gif"), gif) << Problem::None << size;
    QTest::newRow("GIF cut at 50 %") << add(QStringLiteral("cut50.gif"), cut(gif, 0.5)) << Problem::Damaged << size;
    QTest::newRow("GIF without its last data block")
        << add(QStringLiteral("noend.gif"), gif.left(gif.size() - 3)) << Problem::Damaged << size;
    QTest::newRow("GIF without its trailer") << add(QStringLiteral("notrailer.gif"), gif.left(gif.size() - 1))
                                             << Problem::None << size;

    // Too small to stitch, refused from the header: whole files, and one whose header lies.
    const auto plain = [&](int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        return encoded(image, "png");
    };
    const int least = PhotoLimits::minSide;
    QTest::newRow("1 x 1") << add(QStringLiteral("dot.png"), plain(1, 1)) << Problem::TooSmall << QSize(1, 1);
    QTest::newRow("1 x 60000 strip") << add(QStringLiteral("strip.png"), plain(1, 60000)) << Problem::TooSmall
                                     << QSize(1, 60000);
    QTest::newRow("a side one pixel short") << add(QStringLiteral("short.png"), plain(400, least - 1))
                                            << Problem::TooSmall << QSize(400, least - 1);
    QTest::newRow("the smallest photo") << add(QStringLiteral("least.png"), plain(least, least)) << Problem::None
                                        << QSize(least, least);
    QTest::newRow("JPEG claiming 1 x 1") << add(QStringLiteral("claims1.jpg"), jpegClaiming(jpeg, 1, 1))
                                         << Problem::TooSmall << QSize(1, 1);

    QTest::newRow("empty file") << add(QStringLiteral("empty.jpg"), QByteArray()) << Problem::UnknownFormat << QSize();
    QTest::newRow("text") << add(QStringLiteral("notes.jpg"), "not a photo") << Problem::UnknownFormat << QSize();
    QTest::newRow("missing") << "missing.jpg" << Problem::Unreadable << QSize();
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.jpg")));
    QTest::newRow("folder") << "folder.jpg" << Problem::NotAFile << QSize();
    QVERIFY(makeFifo(path(QStringLiteral("fifo.jpg"))));
    QTest::newRow("named pipe") << "fifo.jpg" << Problem::NotAFile << QSize();
    QTest::newRow("device") << "/dev/zero" << Problem::NotAFile << QSize();
    QVERIFY(written);
}

void TestPhotoReader::problems()
{
    QFETCH(QString, file);
    QFETCH(Problem, problem);
    QFETCH(QSize, size);

    const QString fileName = QDir::isAbsolutePath(file) ? file : path(file);
    const PhotoReader::Result result = PhotoReader::read(fileName);
    QCOMPARE(result.problem, problem);
    QCOMPARE(result.image.isNull(), problem != Problem::None);
    if (problem == Problem::None)
        QCOMPARE(result.image, QImage(fileName)); // upright pictures as the library decodes them
    if (size.isValid())
        QCOMPARE(result.size, size);
}

// A phone's turned photo is decoded upright, at the size it is shown.
void TestPhotoReader::orientationIsApplied()
{
    const QString fileName = path(QStringLiteral("turned.jpg"));
    QVERIFY(PhotoFixtures::writeFile(fileName, PhotoFixtures::turnedWithTag(photo)));
    QImageReader stored(fileName);
    stored.setAutoTransform(false);
    QCOMPARE(stored.read().size(), photo.size().transposed()); // stored on its side

    const PhotoReader::Result result = PhotoReader::read(fileName);
    QVERIFY(result.succeeded());
    QCOMPARE(result.image.size(), photo.size());
    QCOMPARE(result.size, photo.size());
    QVERIFY2(meanDifference(result.image, photo) < 3, "not the upright picture");
}

void TestPhotoReader::messages_data()
{
    QTest::addColumn<Problem>("problem");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("message");

    const QSize large(20000, 20000);
    const QString none;
    QTest::newRow("unreadable") << Problem::Unreadable << large << none << "Cannot read file /p/a %2.jpg.";
    QTest::newRow("unreadable, the system's reason") << Problem::Unreadable << large << "Permission denied"
                                                     << "Cannot read file /p/a %2.jpg: Permission denied.";
    QTest::newRow("not a file") << Problem::NotAFile << QSize() << none
                                << "Cannot read file /p/a %2.jpg: it is not a regular file.";
    QTest::newRow("unknown format") << Problem::UnknownFormat << QSize() << none
                                    << "Cannot read file /p/a %2.jpg: it is not a photo in a format the program reads "
                                       "(JPEG, PNG, BMP, TIFF, HEIF, camera RAW).";
    QTest::newRow("unsupported") << Problem::Unsupported << QSize() << "Unsupported codec"
                                 << "Cannot read file /p/a %2.jpg: the program does not read this kind of photo "
                                    "(Unsupported codec).";
    QTest::newRow("damaged") << Problem::Damaged << large << none
                             << "Cannot read file /p/a %2.jpg: the photo is damaged or incomplete.";
    QTest::newRow("too large")
        << Problem::TooLarge << large << none
        << "Cannot read file /p/a %2.jpg: the photo has 20000 x 20000 pixels, more than the 250 megapixels a photo may have.";
    QTest::newRow("too small")
        << Problem::TooSmall << QSize(1, 60000) << none
        << "Cannot read file /p/a %2.jpg: the photo has 1 x 60000 pixels, too few to stitch: a photo needs at least "
           "50 pixels a side.";
}

// The file name is taken as it is, even with what looks like a placeholder in it.
void TestPhotoReader::messages()
{
    QFETCH(Problem, problem);
    QFETCH(QSize, size);
    QFETCH(QString, detail);
    QFETCH(QString, message);

    PhotoReader::Result result;
    result.problem = problem;
    result.size = size;
    result.detail = detail;
    QCOMPARE(PhotoReader::message(result, QStringLiteral("/p/a %2.jpg")), message);
}

QTEST_GUILESS_MAIN(TestPhotoReader)
#include "tst_photoreader.moc"
