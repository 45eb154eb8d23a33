// Long work in the window, on the given photographs (the weir set without files):
//
//   perfbench --longwork [--switch-to KEY] [FILE...]
//
// In the real main window (offscreen), one process for the run:
// - a whole Stitch onto the surface the dialog offers first: the time to its preview and to its
//   panorama;
// - Stitch again, cancelled half-way through each stage (the busy dialog's Cancel, the status
//   bar's once the preview is shown): the time from the click until the window shows the
//   panorama before again, the process's resident memory then against before Stitch, and the
//   entries left in the temporary folder (run it with TMPDIR set to an empty folder);
// - the Surface choice onto KEY (cylindrical unless told): the time to its preview and to its
//   panorama, and whether that panorama is a new Stitch's onto KEY, pixel for pixel.
#include "harness.h"
#include "tables.h"

#include "app/mainwindow.h"
#include "app/stitch/stitchcontroller.h"
#include "app/stitch/stitcherdlg.h"
#include "app/stitch/stitchstatus.h"
#include "app/stitch/surfacechoice.h"
#include "app/view/imageviewer.h"
#include "engine/job/jobprogress.h"
#include "engine/process/processsetup.h"
#include "engine/crop/coveragemask.h"
#include "engine/stitcher/surfaces.h"

#include "common/mainwindowaccess.h"
#include "common/modalanswerer.h"
#include "common/stitchtestdata.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>

using namespace Engine;

namespace PerfBench {

namespace {

double mib(long long kib)
{
    return double(kib) / 1024.0;
}

int temporaryEntries()
{
    int count = 0;
    QDirIterator it(QDir::tempPath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// Runs the Stitch command with the surface dialog accepted as it is; returns once the worker runs.
void startStitch(MainWindowTestAccess &access)
{
    ModalAnswerer answerer({[](QWidget *dialog) { static_cast<QDialog *>(dialog)->accept(); }});
    access.stitch();
}

// Handles events until done() or the time runs out; false then.
bool waitFor(const std::function<bool()> &done, int ms = 600000)
{
    const Clock::time_point start = Clock::now();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (msSince(start) > ms)
            return false;
    }
    return true;
}

// The window's times to the preview and to the panorama of what start() begins.
struct Timed
{
    double preview = -1;
    double whole = -1;
};

Timed timeStitch(MainWindowTestAccess &access, const std::function<void()> &start)
{
    Timed timed;
    const Clock::time_point begun = Clock::now();
    const QMetaObject::Connection shown = QObject::connect(access.stitcher(), &StitchController::previewReady,
                                                           [&] { timed.preview = msSince(begun); });
    start();
    waitFor([&] { return !access.isStitching(); });
    timed.whole = msSince(begun);
    QObject::disconnect(shown);
    return timed;
}

const char *stageName(JobStage stage)
{
    switch (stage) {
    case JobStage::ReadingPhotos: return "reading photos";
    case JobStage::FindingFeatures: return "finding features";
    case JobStage::Matching: return "matching";
    case JobStage::AdjustingCameras: return "adjusting cameras";
    case JobStage::ExposureAndSeams: return "exposure and seams";
    case JobStage::Composing: return "composing (after the preview)";
    case JobStage::Writing: return "writing";
    }
    return "";
}

// One Stitch cancelled half-way through stage: a row of the table.
void cancelAt(MainWindowTestAccess &access, JobStage stage)
{
    const qint64 shownKey = access.panorama().image().cacheKey();
    const long long before = statusKiB("VmRSS");
    const int temporaryBefore = temporaryEntries();
    std::atomic<bool> reached{false};
    bool sawPreview = false; // the job's threads report one at a time
    access.reportHook() = [&](const JobProgress::Report &report) {
        sawPreview = sawPreview || report.preview;
        if (report.stage != stage)
            return;
        if (stage == JobStage::Composing ? (sawPreview && !report.preview)
                                         : (report.total < 2 || 2 * report.done >= report.total))
            reached = true;
    };
    startStitch(access);
    const bool came = waitFor([&] { return reached.load() || !access.isStitching(); });
    if (!came || !access.isStitching()) {
        out() << "| " << stageName(stage) << " | not reached | | | |\n";
        waitFor([&] { return !access.isStitching(); });
        access.reportHook() = nullptr;
        return;
    }
    const Clock::time_point clicked = Clock::now();
    if (access.progressDlg()->isVisible())
        access.progressDlg()->findChild<QPushButton *>()->click();
    else
        access.stitchStatus()->findChild<QPushButton *>()->click();
    waitFor([&] { return !access.isStitching(); });
    const double back = msSince(clicked);
    access.reportHook() = nullptr;
    const long long after = statusKiB("VmRSS");
    const bool restored = access.panorama().image().cacheKey() == shownKey;
    out() << "| " << stageName(stage) << " | " << num(back, 0) << " | " << (restored ? "yes" : "NO") << " | "
          << num(mib(before), 0) << " -> " << num(mib(after), 0) << " (" << num(100.0 * (after - before) / before, 1)
          << " %) | " << temporaryEntries() - temporaryBefore << " |\n";
    out().flush();
}

} // namespace

int longWorkRun(QStringList args, int argc, char **argv)
{
    QApplication app(argc, argv);
    ProcessSetup::apply();
    QStandardPaths::setTestModeEnabled(true); // off the user's settings

    QString switchTo = QStringLiteral("cylindrical");
    const int switchAt = args.indexOf(QStringLiteral("--switch-to"));
    if (switchAt >= 0 && switchAt + 1 < args.size()) {
        switchTo = args.at(switchAt + 1);
        args.erase(args.begin() + switchAt, args.begin() + switchAt + 2);
    }
    if (args.isEmpty()) {
        for (int i = 1; i <= 3; ++i)
            args << StitchTestData::weirPath(QStringLiteral("weir_%1").arg(i));
    }

    MainWindow window;
    MainWindowTestAccess access(&window);
    for (const QString &file : std::as_const(args)) {
        if (!access.addImageFile(file)) {
            out() << "cannot add " << file << "\n";
            return 2;
        }
    }
    // The panorama a cancelled stitch must bring back.
    QImage before(640, 200, QImage::Format_RGB32);
    before.fill(Qt::darkGray);
    QImage coverage = CoverageMask::create(before.width(), before.height());
    coverage.fill(1);
    access.showPanorama(before, coverage);

    out() << "# Long work in the window: " << args.size() << " photos, load average " << loadAverage() << "\n\n";
    // When each stage begins, from the job's reports (its threads report one at a time).
    const Clock::time_point stitchStart = Clock::now();
    QStringList stageStarts;
    int lastStage = -1;
    bool previewing = false;
    access.reportHook() = [&](const JobProgress::Report &report) {
        if (int(report.stage) == lastStage && report.preview == previewing)
            return;
        lastStage = int(report.stage);
        previewing = report.preview;
        const QString stage = report.preview ? QStringLiteral("the preview")
                              : report.stage == JobStage::Composing ? QStringLiteral("composing")
                                                                     : QLatin1String(stageName(report.stage));
        stageStarts << QStringLiteral("%1 %2 ms").arg(stage, num(msSince(stitchStart), 0));
    };
    const Timed whole = timeStitch(access, [&] { startStitch(access); });
    access.reportHook() = nullptr;
    const QSize size = access.panorama().fileSize();
    out() << "Stitch onto " << access.surfaceChoice()->surface() << ": " << sizeText(size) << ", preview after "
          << num(whole.preview, 0) << " ms, panorama after " << num(whole.whole, 0) << " ms (preview at "
          << num(100.0 * whole.preview / whole.whole, 1) << " % of the whole)\n"
          << "Stages begun at: " << stageStarts.join(QStringLiteral("; ")) << "\n\n";
    out().flush();

    // The surface switch, then a new Stitch onto the same surface to compare with.
    QComboBox *choice = access.surfaceChoice()->findChild<QComboBox *>();
    const Timed switched =
        timeStitch(access, [&] {
            choice->setCurrentIndex(choice->findData(switchTo)); // as the user's choice leaves it
            emit choice->activated(choice->currentIndex());
        });
    const QImage switchedImage = access.panorama().image();
    const QImage switchedCoverage = access.panorama().coverage();
    out() << "Surface choice onto " << switchTo << ": preview after " << num(switched.preview, 0)
          << " ms, panorama after " << num(switched.whole, 0) << " ms\n";
    out().flush();
    timeStitch(access, [&] { startStitch(access); }); // the dialog now offers switchTo
    const bool same = access.panorama().image() == switchedImage && access.panorama().coverage() == switchedCoverage
                      && !switchedImage.isNull();
    out() << "New Stitch onto " << access.surfaceChoice()->surface() << ": " << (same ? "identical" : "DIFFERENT")
          << " to the switched panorama (" << sizeText(switchedImage.size()) << " shown)\n\n";

    access.showPanorama(before, coverage);
    access.stitcherDlg()->setWarpSurface(QString::fromLatin1(Surfaces::defaultSurface().key));
    out() << "| cancelled half-way through | click to the panorama before (ms) | brought back | resident memory (MiB), "
             "before Stitch -> after | temporary entries left |\n|---|---|---|---|---|\n";
    for (JobStage stage : {JobStage::ReadingPhotos, JobStage::FindingFeatures, JobStage::Matching,
                           JobStage::AdjustingCameras, JobStage::ExposureAndSeams, JobStage::Composing})
        cancelAt(access, stage);
    return 0;
}

} // namespace PerfBench
