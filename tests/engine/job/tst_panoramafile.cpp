// The one way a panorama becomes a file (Save As, Stitch All, the command line): its pixels at
// full size, or the full-size part a reduced view or a panorama without pixels stands for,
// composed into the file.
#include "engine/job/panoramafile.h"

#include "engine/job/panorama.h"
#include "engine/job/stitchjob.h"

#include "common/stitchtestdata.h"
#include "common/testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Engine;

Q_DECLARE_METATYPE(Engine::StitchOptions::LargePanorama)

class TestPanoramaFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void writesThePartItStandsFor_data()
    {
        QTest::addColumn<bool>("fullSize");
        QTest::addColumn<StitchOptions::LargePanorama>("large");
        QTest::addColumn<bool>("crop");
        const auto shown = StitchOptions::LargePanorama::ReducedView;
        const auto later = StitchOptions::LargePanorama::ComposeLater;
        QTest::newRow("at full size") << false << shown << false;
        QTest::newRow("at full size, cropped") << false << shown << true;
        QTest::newRow("reduced view") << true << shown << false;
        QTest::newRow("reduced view, cropped") << true << shown << true;
        QTest::newRow("without pixels, cropped") << true << later << true;
    }

    void writesThePartItStandsFor()
    {
        QFETCH(bool, fullSize);
        QFETCH(StitchOptions::LargePanorama, large);
        QFETCH(bool, crop);
        const StitchResult whole = runStitchJob(StitchTestData::smallWeir(), QStringLiteral("spherical"));
        QVERIFY(whole.succeeded());

        StitchOptions options;
        if (fullSize) // the small weir's panorama does not fit in one piece
            options.budget = MemoryBudget().withComposingAtMost(200 << 10);
        options.largePanorama = large;
        const StitchResult result = runStitchJob(StitchTestData::smallWeir(), QStringLiteral("spherical"), options);
        QVERIFY(result.succeeded());
        QCOMPARE(bool(result.fullSize), fullSize);
        Panorama panorama = Panorama::fromResult(result);
        QRect part(QPoint(0, 0), whole.panorama.size());
        if (crop) {
            // A quarter of the picture in from each side, in the panorama's own pixels.
            const QSize own = panorama.size();
            const QRect cut(own.width() / 4, own.height() / 4, own.width() / 2, own.height() / 2);
            panorama.setCropRect(cut);
            panorama = panorama.cropped();
            part = fullSize ? panorama.fullSizePart() : cut;
        }

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("panorama.png"));
        WriteFailure failure;
        QVERIFY2(PanoramaFile::write(panorama, file, -1, failure), qPrintable(failure.reason()));
        QImage written(file);
        QCOMPARE(written.size(), part.size());
        QCOMPARE(written.convertToFormat(QImage::Format_RGB32), whole.panorama.copy(part));
    }

    // A file that cannot be written says why, whichever way the panorama is written.
    void failureSaysWhy_data()
    {
        QTest::addColumn<bool>("fullSize");
        QTest::newRow("at full size") << false;
        QTest::newRow("composed into the file") << true;
    }

    void failureSaysWhy()
    {
        QFETCH(bool, fullSize);
        StitchOptions options;
        if (fullSize)
            options.budget = MemoryBudget().withComposingAtMost(200 << 10);
        options.largePanorama = StitchOptions::LargePanorama::ComposeLater;
        const StitchResult result = runStitchJob(StitchTestData::smallWeir(), QStringLiteral("spherical"), options);
        QVERIFY(result.succeeded());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        WriteFailure failure;
        QVERIFY(!PanoramaFile::write(Panorama::fromResult(result), dir.filePath(QStringLiteral("none/panorama.png")),
                                     -1, failure));
        QCOMPARE(failure.cause, WriteFailure::Cause::MissingFolder);
        QVERIFY(!failure.reason().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPanoramaFile)
#include "tst_panoramafile.moc"
