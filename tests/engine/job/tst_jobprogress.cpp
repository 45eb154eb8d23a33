// A long job told and stopped: its progress by stage, a stop asked for at each stage, the preview
// before the panorama, and the kept registration composed onto another surface.
#include "engine/compose/fullsizepanorama.h"
#include "engine/input/imageconvert.h"
#include "engine/job/jobprogress.h"
#include "engine/job/keptregistration.h"
#include "engine/job/stitchjob.h"
#include "engine/stitcher/surfaces.h"

#include "common/stitchtestdata.h"
#include "common/testsupport.h"
#include "common/viewcutter.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/core/utility.hpp>

#include <mutex>

using namespace Engine;

Q_DECLARE_METATYPE(Engine::JobStage)

namespace {

// Two rows of five views of 400 x 300 cut from the first weir shot: more photos than are
// adjusted by the library's loop or matched pair by pair.
QVector<QImage> gridPhotos()
{
    cv::Mat weir;
    qImageToMat(QImage(StitchTestData::weirPath(QStringLiteral("weir_1"))), weir);
    ViewCutter::Series series = ViewCutter::grid(2, 5, 400, 300, 17, 70, 0.4, 1, 0.1);
    series.noiseSigma = 2;
    QVector<QImage> photos;
    for (const cv::Mat &view : ViewCutter::cut(weir, series)) {
        QImage photo;
        matToQImage(view, photo);
        photos << photo;
    }
    return photos;
}

QVector<QImage> photosOf(const QString &set)
{
    return set == QLatin1String("grid") ? gridPhotos() : StitchTestData::smallWeir();
}

// Every report a job gives, and a stop asked for at the first report that meets a condition.
struct Recorder
{
    std::function<bool(const JobProgress::Report &)> stopAt;
    std::mutex mutex;
    std::vector<JobProgress::Report> reports;
    int stoppedAt = -1; // the report at which the stop was asked for
    JobProgress progress{[this](const JobProgress::Report &report) {
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back(report);
        if (stoppedAt < 0 && stopAt && stopAt(report)) {
            stoppedAt = int(reports.size()) - 1;
            progress.cancel();
        }
    }};
};

} // namespace

class TestJobProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initTestEnvironment();
        VERIFY_TEST_PHOTOS();
        // A stage's steps in flight at a stop are at most two.
        cv::setNumThreads(2);
    }

    // The stages come in order, each share at least the one before, to the whole job; the
    // panorama is the one a job that tells nothing gives.
    void reachesTheEndInStageOrder_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<qint64>("composing"); // kilobytes; 0 for no limit

        QTest::newRow("three photos") << "weir" << qint64(0);
        QTest::newRow("ten photos") << "grid" << qint64(0);
        QTest::newRow("spilled, reduced") << "weir" << qint64(200);
    }

    void reachesTheEndInStageOrder()
    {
        QFETCH(QString, set);
        QFETCH(qint64, composing);

        const QVector<QImage> photos = photosOf(set);
        StitchOptions plain;
        if (composing > 0)
            plain.budget = MemoryBudget::besideHeld().withComposingAtMost(composing << 10);
        const StitchResult silent = runStitchJob(photos, QStringLiteral("spherical"), plain);
        QVERIFY(silent.succeeded());

        Recorder recorder;
        recorder.progress.setLastStage(JobStage::Composing); // as the window has it
        StitchOptions told = plain;
        told.progress = &recorder.progress;
        const StitchResult result = runStitchJob(photos, QStringLiteral("spherical"), told);
        QVERIFY(result.succeeded());
        QCOMPARE(result.panorama, silent.panorama);

        const std::vector<JobProgress::Report> &reports = recorder.reports;
        QVERIFY(!reports.empty());
        QVector<JobStage> seen;
        for (size_t i = 0; i < reports.size(); ++i) {
            const JobProgress::Report &report = reports[i];
            if (seen.isEmpty() || seen.last() != report.stage)
                seen << report.stage;
            QVERIFY(report.done <= report.total);
            if (i > 0) {
                QVERIFY2(report.stage >= reports[i - 1].stage, qPrintable(QString::number(i)));
                QVERIFY(report.share >= reports[i - 1].share);
            }
        }
        const QVector<JobStage> expected = {JobStage::ReadingPhotos,    JobStage::FindingFeatures,
                                            JobStage::Matching,         JobStage::AdjustingCameras,
                                            JobStage::ExposureAndSeams, JobStage::Composing};
        QCOMPARE(seen, expected);
        QCOMPARE(reports.back().share, 1.0);
        QCOMPARE(reports.back().band, reports.back().bands);
        QVERIFY(reports.back().bands >= 1);
    }

    // A stop asked for in the middle of a stage ends the job there, before the stage's steps are
    // all done and before any later stage, with nothing left in the temporary folder.
    void stopsInEachStage_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<JobStage>("stage");
        QTest::addColumn<int>("afterSteps"); // the stop is asked for once this many are done
        QTest::addColumn<qint64>("composing");

        QTest::newRow("reading photos") << "grid" << JobStage::ReadingPhotos << 1 << qint64(0);
        QTest::newRow("reading spilled photos") << "grid" << JobStage::ReadingPhotos << 1 << qint64(200);
        QTest::newRow("finding features") << "grid" << JobStage::FindingFeatures << 1 << qint64(0);
        QTest::newRow("matching") << "grid" << JobStage::Matching << 1 << qint64(0);
        // Asked for as the adjustment begins: the adjusters' own iterations stop it (its one
        // step would come after them).
        QTest::newRow("adjusting, the library's loop") << "weir" << JobStage::AdjustingCameras << 0 << qint64(0);
        QTest::newRow("adjusting, Ceres") << "grid" << JobStage::AdjustingCameras << 0 << qint64(0);
        QTest::newRow("exposure and seams") << "grid" << JobStage::ExposureAndSeams << 1 << qint64(0);
        // Asked for as composing begins: no piece of a band is begun.
        QTest::newRow("composing") << "grid" << JobStage::Composing << 0 << qint64(0);
    }

    void stopsInEachStage()
    {
        QFETCH(QString, set);
        QFETCH(JobStage, stage);
        QFETCH(int, afterSteps);
        QFETCH(qint64, composing);

        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QByteArray previousTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", previousTemp); });

        Recorder recorder;
        recorder.stopAt = [&](const JobProgress::Report &report) {
            return report.stage == stage && report.done >= afterSteps && !report.preview;
        };
        StitchOptions options;
        options.progress = &recorder.progress;
        if (composing > 0)
            options.budget = MemoryBudget::besideHeld().withComposingAtMost(composing << 10);
        const StitchResult result = runStitchJob(photosOf(set), QStringLiteral("spherical"), options);

        QVERIFY2(recorder.stoppedAt >= 0, "the stage never came");
        QCOMPARE(int(result.outcome), int(StitchResult::Outcome::Cancelled));
        QVERIFY(result.panorama.isNull());
        QVERIFY(!result.fullSize);
        const JobProgress::Report last = recorder.progress.current();
        QCOMPARE(int(last.stage), int(stage));
        QVERIFY2(last.done < last.total || (afterSteps == 0 && last.done == 0),
                 qPrintable(QStringLiteral("%1 of %2 steps done").arg(last.done).arg(last.total)));
        QVERIFY(last.share < 1);
        QCOMPARE(QDir(temporary.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    // Once the seams are found the panorama comes at a screen's size, a preview of the full size
    // that follows; none for a panorama hardly larger than that.
    void previewBeforeThePanorama()
    {
        const QVector<QImage> photos = StitchTestData::smallWeir();
        Recorder recorder;
        QVector<Panorama> previews;
        int reportsBeforePreview = -1;
        StitchOptions options;
        options.progress = &recorder.progress;
        options.previewPixels = 20000;
        options.preview = [&](const Panorama &preview) {
            previews << preview;
            reportsBeforePreview = int(recorder.reports.size());
        };
        const StitchResult result = runStitchJob(photos, QStringLiteral("spherical"), options);
        QVERIFY(result.succeeded());
        QCOMPARE(previews.size(), 1);
        const Panorama &preview = previews.first();
        QVERIFY(preview.isPreview());
        QCOMPARE(preview.shownInFullSize(), QRectF(QPointF(0, 0), QSizeF(result.panorama.size())));
        const QSize shown = preview.image().size();
        QVERIFY(qint64(shown.width()) * shown.height() <= options.previewPixels);
        QVERIFY(qint64(shown.width()) * shown.height() > options.previewPixels / 2);
        QVERIFY(qAbs(double(shown.width()) / shown.height()
                     - double(result.panorama.width()) / result.panorama.height()) < 0.05);
        QCOMPARE(preview.coverage().size(), shown);
        // Told as composing the preview, then the panorama itself composed after it.
        bool toldPreview = false;
        for (int i = 0; i < reportsBeforePreview; ++i) {
            const JobProgress::Report &report = recorder.reports[size_t(i)];
            toldPreview = toldPreview || (report.stage == JobStage::Composing && report.preview);
        }
        QVERIFY(toldPreview);
        QVERIFY(int(recorder.reports.size()) > reportsBeforePreview);
        QVERIFY(!recorder.reports.back().preview);

        // A panorama not half again as large as the preview has none.
        previews.clear();
        options.progress = nullptr;
        options.previewPixels = qint64(result.panorama.width()) * result.panorama.height();
        QVERIFY(runStitchJob(photos, QStringLiteral("spherical"), options).succeeded());
        QVERIFY(previews.isEmpty());
    }

    // The registration a stitch keeps composes the photos onto any surface to the bytes of a new
    // stitch onto it, in one piece, in bands and shown reduced.
    void anotherSurfaceIsANewStitch_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("surface");
        QTest::addColumn<qint64>("composing");

        for (const Surface &surface : Surfaces::all())
            QTest::addRow("three photos, %s", surface.key) << "weir" << QString::fromLatin1(surface.key) << qint64(0);
        QTest::newRow("ten photos, cylindrical") << "grid" << "cylindrical" << qint64(0);
        QTest::newRow("shown reduced, plane") << "weir" << "plane" << qint64(200);
    }

    void anotherSurfaceIsANewStitch()
    {
        QFETCH(QString, set);
        QFETCH(QString, surface);
        QFETCH(qint64, composing);

        const QVector<QImage> photos = photosOf(set);
        StitchOptions options;
        if (composing > 0)
            options.budget = MemoryBudget::besideHeld().withComposingAtMost(composing << 10);
        const StitchResult first = runStitchJob(photos, QStringLiteral("spherical"), options);
        QVERIFY(first.succeeded());
        QVERIFY(first.registration);

        const StitchResult fresh = runStitchJob(photos, surface, options);
        Recorder recorder;
        StitchOptions told = options;
        told.progress = &recorder.progress;
        const StitchResult switched =
            runRecomposeJob(JobPhotos::fromImages(photos), {}, first.registration, surface, told);
        QCOMPARE(int(switched.outcome), int(fresh.outcome));
        QCOMPARE(switched.panorama, fresh.panorama);
        QCOMPARE(switched.coverage, fresh.coverage);
        QCOMPARE(switched.joined, fresh.joined);
        QCOMPARE(switched.draw, fresh.draw);
        QCOMPARE(switched.metadata.sphere.scale, fresh.metadata.sphere.scale);
        QCOMPARE(bool(switched.fullSize), bool(fresh.fullSize));
        // Turning cameras do not place a flat subject's photos: those are registered again.
        if (Surfaces::find(surface)->flat) {
            QVERIFY(switched.registration && switched.registration != first.registration);
            QVERIFY(switched.registration->flat);
            return;
        }
        QCOMPARE(switched.registration, first.registration);
        // Nothing described, matched or adjusted again.
        for (const JobProgress::Report &report : recorder.reports)
            QVERIFY(report.stage == JobStage::ReadingPhotos || report.stage >= JobStage::ExposureAndSeams);
    }

    void registrationOfOtherPhotosIsRefused()
    {
        const QVector<QImage> photos = StitchTestData::smallWeir();
        const StitchResult first = runStitchJob(photos, QStringLiteral("spherical"));
        QVERIFY(first.succeeded());
        const QVector<QImage> fewer = photos.mid(0, 2);
        const StitchResult switched =
            runRecomposeJob(JobPhotos::fromImages(fewer), {}, first.registration, QStringLiteral("plane"));
        QCOMPARE(int(switched.outcome), int(StitchResult::Outcome::LibraryError));
        QCOMPARE(int(runRecomposeJob(JobPhotos::fromImages(photos), {}, nullptr, QStringLiteral("plane")).outcome),
                 int(StitchResult::Outcome::LibraryError));
    }
};

QTEST_GUILESS_MAIN(TestJobProgress)
#include "tst_jobprogress.moc"
