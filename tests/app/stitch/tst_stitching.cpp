// The Stitch command in the window: surfaces, the panorama's arrival, failures, and what a
// running stitch is protected from.
#include "app/mainwindow.h"
#include "engine/crop/coveragemask.h"
#include "engine/crop/largestrectangle.h"
#include "engine/input/photoreader.h"
#include "engine/imagefile/imagefile.h"
#include "engine/imagefile/qualitysetting.h"
#include "engine/job/jobprogress.h"
#include "engine/job/stitchjob.h"
#include "engine/stitcher/surfaces.h"
#include "app/save/qualitydlg.h"
#include "app/stitch/sourceentry.h"
#include "app/stitch/stitcherdlg.h"
#include "app/stitch/stitcherthread.h"
#include "app/stitch/stitchstatus.h"
#include "app/stitch/surfacechoice.h"
#include "app/view/imageviewer.h"
#include "app/view/recttracker.h"
#include "app/view/viewstatus.h"

#include "common/mainwindowaccess.h"
#include "common/metadatafixtures.h"
#include "common/metadatareadback.h"
#include "common/modalanswerer.h"
#include "common/photofixtures.h"
#include "common/stitchtestdata.h"
#include "common/testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QColorSpace>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Engine;

Q_DECLARE_METATYPE(Engine::JobStage)

using StitchTestData::smallWeir;
using StitchTestData::weirPath;

namespace {

const char notEnoughKeyPoints[] = "Cannot stitch, not enough key points.";
const char cannotProcess[] = "Cannot stitch, the images could not be processed.";
constexpr int stitchTimeout = 120000;

bool isOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

} // namespace

class TestStitching : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void surfaces_data();
    void surfaces();
    void failures_data();
    void failures();
    void rejectedDialogChangesNothing();
    void libraryFailureKeepsProgramWorking();
    void cancelBringsBackWhatWasShown_data();
    void cancelBringsBackWhatWasShown();
    void closingStopsTheStitchFirst();
    void previewThenFullSize();
    void surfaceSwitchEqualsFreshStitch_data();
    void surfaceSwitchEqualsFreshStitch();
    void stitchesWhatWasListed();
    void stitchesCheckedEntriesInListOrder_data();
    void stitchesCheckedEntriesInListOrder();
    void savedPanoramaKeepsMetadata_data();
    void savedPanoramaKeepsMetadata();
    void reducedViewSavesFullSize();
    void partialStitchNamesWhatWasLeftOut();
    void stitchAllSavesEveryPanorama();
    void stitchesUnderAnAddressSpaceLimit_data();
    void stitchesUnderAnAddressSpaceLimit();

private:
    QList<QAction *> imageCommands() const;
    void addFiles(const QStringList &files);
    void showSomePanorama();
    // Runs the Stitch command with the dialog answered: accepted with the surface, or rejected
    // for an empty key. Returns once the worker runs (or the command was cancelled).
    void startStitch(const QString &surface);
    // Waits until the stitch has ended, dismissing a warning and recording its text.
    void finishStitch();
    // Answers the message a stitch ends with after a panorama: the photos left out, in an
    // information box over the panorama, the busy dialog gone. Records its text.
    ModalAnswerer::Handler recordLeftOut();

    QTemporaryDir dir;
    QStringList smallFiles; // the quarter-size weir shots
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
    QStringList warnings;
};

void TestStitching::initTestCase()
{
    initTestEnvironment();
    VERIFY_TEST_PHOTOS();
    QVERIFY(dir.isValid());
    const QVector<QImage> small = smallWeir();
    for (int i = 0; i < small.size(); ++i) {
        smallFiles << dir.filePath(QStringLiteral("weir_%1.png").arg(i + 1));
        QVERIFY(small[i].save(smallFiles.last())); // lossless: the list loads these very pixels
    }
    QVERIFY(PhotoFixtures::writeFile(dir.filePath(QStringLiteral("on_its_side.jpg")),
                                     PhotoFixtures::turnedWithoutTag(QImage(weirPath(QStringLiteral("weir_2"))))));
}

void TestStitching::init()
{
    window = std::make_unique<MainWindow>();
    access = std::make_unique<MainWindowTestAccess>(window.get());
    warnings.clear();
}

void TestStitching::cleanup()
{
    // A failed test may leave a stitch running; the window must outlive it. A warning it ends
    // with is closed unread.
    ModalAnswerer dismiss({[](QWidget *) {}});
    QTRY_VERIFY_WITH_TIMEOUT(!access->isStitching(), stitchTimeout);
    access.reset();
    window.reset();
}

QList<QAction *> TestStitching::imageCommands() const
{
    return {access->saveAsAct(), access->cropAct(),    access->autoCropAct(),   access->zoomInAct(),
            access->zoomOutAct(), access->normalSizeAct(), access->zoomToFitAct()};
}

void TestStitching::addFiles(const QStringList &files)
{
    for (const QString &file : files)
        QVERIFY(access->addImageFile(file));
}

// A panorama as a previous stitch would have left it.
void TestStitching::showSomePanorama()
{
    QImage old(40, 30, QImage::Format_RGB32);
    old.fill(Qt::gray);
    QImage coverage = CoverageMask::create(40, 30);
    coverage.fill(1);
    access->showPanorama(old, coverage);
    access->setCropRect(QRect(5, 5, 10, 10));
    for (QAction *action : imageCommands())
        action->setEnabled(true);
    window->setWindowModified(true);
}

void TestStitching::startStitch(const QString &surface)
{
    ModalAnswerer answerer({ModalAnswerer::on<StitcherDlg>([surface](StitcherDlg *dialog) {
        if (surface.isEmpty()) {
            dialog->reject();
            return;
        }
        auto *combo = dialog->findChild<QComboBox *>();
        QVERIFY(combo);
        const int index = combo->findData(surface);
        QVERIFY(index >= 0);
        combo->setCurrentIndex(index);
        dialog->accept();
    })});
    QVERIFY(QMetaObject::invokeMethod(window.get(), "stitch"));
    QCOMPARE(answerer.answered(), 1);
}

void TestStitching::finishStitch()
{
    ModalAnswerer answerer({ModalAnswerer::on<QMessageBox>([this](QMessageBox *box) {
        warnings << box->text();
        QCOMPARE(box->parentWidget(), window.get());
        QCOMPARE(box->windowTitle(), QString());
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        box->button(QMessageBox::Ok)->click();
    })});
    QTRY_VERIFY_WITH_TIMEOUT(!access->isStitching(), stitchTimeout);
    QVERIFY(access->thread()->wait(stitchTimeout));
}

void TestStitching::surfaces_data()
{
    QTest::addColumn<QString>("surface");
    QTest::addColumn<bool>("fullSize");

    for (const char *surface : {"plane", "cylindrical", "spherical", "fisheye", "stereographic", "flat"})
        QTest::newRow(surface) << surface << false;
    QTest::newRow("spherical, full size") << "spherical" << true;
}

// A stitch delivers an opaque panorama of the chosen surface, all of it in the crop rectangle,
// and leaves the window modified with every image command available.
void TestStitching::surfaces()
{
    QFETCH(QString, surface);
    QFETCH(bool, fullSize);

    QStringList files = smallFiles;
    if (fullSize) {
        files.clear();
        for (int i = 1; i <= 3; ++i)
            files << weirPath(QStringLiteral("weir_%1").arg(i));
    }
    addFiles(files);
    window->setWindowModified(false);

    startStitch(surface);
    QVERIFY(access->isStitching());
    QVERIFY(access->progressDlg()->isVisible());
    QVERIFY(access->progressDlg()->isModal());
    QCOMPARE(access->progressDlg()->maximum(), 100); // a share done, in percent
    QVERIFY(access->tracker()->isHidden());
    finishStitch();

    QCOMPARE(warnings, QStringList());
    const QImage *panorama = access->imageViewer()->image();
    QVERIFY(panorama);
    QCOMPARE(panorama->format(), QImage::Format_RGB32);
    QVERIFY(isOpaque(*panorama));
    QVector<QImage> sources;
    for (const QString &file : files)
        sources << QImage(file);
    const StitchResult expected = runStitchJob(sources, surface);
    QCOMPARE(*panorama, expected.panorama); // the list, in order, on that surface
    QCOMPARE(access->coverage(), expected.coverage); // with its mask, for Auto Crop

    QCOMPARE(access->cropRect(), panorama->rect());
    QVERIFY(!access->tracker()->isHidden());
    QVERIFY(window->isWindowModified());
    for (QAction *action : imageCommands())
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    QVERIFY(!access->progressDlg()->isVisible());
    QCOMPARE(access->stitcherDlg()->warpSurface(), surface); // stays chosen for the next stitch
}

void TestStitching::failures_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("warning"); // its beginning

    QTest::newRow("unrelated photographs")
        << QStringList{smallFiles[0], weirPath(QStringLiteral("weir_noise"))} << notEnoughKeyPoints;
    QTest::newRow("the same photo twice") << QStringList{smallFiles[0], smallFiles[0]} << notEnoughKeyPoints;
    QTest::newRow("one photo") << QStringList{smallFiles[0]} << notEnoughKeyPoints;
    QTest::newRow("empty list") << QStringList() << notEnoughKeyPoints;
    // Registered wrongly into a panorama far beyond its photos: refused before composing.
    QTest::newRow("a photo on its side")
        << QStringList{weirPath(QStringLiteral("weir_1")), dir.filePath(QStringLiteral("on_its_side.jpg"))}
        << "Cannot stitch: the panorama would be ";
}

// Without a panorama the user is told why, and the panorama shown before stays as it was: its
// pixels, its mask, its crop rectangle with the tracker over it, the modified mark and the image
// commands. It stays on screen while the stitch runs, too.
void TestStitching::failures()
{
    QFETCH(QStringList, files);
    QFETCH(QString, warning);

    addFiles(files);
    showSomePanorama();
    const QImage old = *access->imageViewer()->image();
    const QImage oldCoverage = access->coverage();
    access->stitchAct()->setEnabled(true); // as Clear List leaves it

    startStitch(QStringLiteral("spherical"));
    QVERIFY(access->imageViewer()->image());
    QCOMPARE(*access->imageViewer()->image(), old);
    finishStitch();

    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith(warning), qPrintable(warnings.first()));
    QVERIFY(access->imageViewer()->image());
    QCOMPARE(access->imageViewer()->image()->cacheKey(), old.cacheKey());
    QCOMPARE(access->panorama().image().cacheKey(), old.cacheKey());
    QCOMPARE(access->coverage(), oldCoverage);
    QVERIFY(window->isWindowModified());
    QCOMPARE(access->cropRect(), QRect(5, 5, 10, 10));
    QVERIFY(!access->tracker()->isHidden());
    QCOMPARE(access->tracker()->geometry(), access->imageViewer()->imageToWidget(QRect(5, 5, 10, 10)));
    for (QAction *action : imageCommands())
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    QVERIFY(!access->progressDlg()->isVisible());
}

void TestStitching::rejectedDialogChangesNothing()
{
    addFiles(smallFiles);
    showSomePanorama();
    const QImage old = *access->imageViewer()->image();

    startStitch(QString());

    QVERIFY(!access->isStitching());
    QVERIFY(!access->thread()->isRunning());
    QVERIFY(!access->progressDlg()->isVisible());
    QCOMPARE(access->imageViewer()->image()->cacheKey(), old.cacheKey());
    QCOMPARE(access->coverage().size(), old.size());
    QVERIFY(!access->tracker()->isHidden());
    for (QAction *action : imageCommands())
        QVERIFY(action->isEnabled());
}

// The library throwing on a picture ends that stitch with a warning; the next one works.
void TestStitching::libraryFailureKeepsProgramWorking()
{
    addFiles({smallFiles[0]});
    // An entry holding an empty picture, which the library cannot take. The entry owns it
    // like any other.
    auto *broken = new QListWidgetItem;
    broken->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(new QImage)));
    broken->setCheckState(Qt::Checked);
    access->imageList()->addItem(broken);
    addFiles({smallFiles[1]});

    startStitch(QStringLiteral("spherical"));
    finishStitch();

    QCOMPARE(warnings, QStringList{QLatin1String(cannotProcess)});
    QVERIFY(!access->imageViewer()->image());
    for (QAction *action : imageCommands())
        QVERIFY(!action->isEnabled());

    warnings.clear();
    access->clearAct()->trigger();
    addFiles(smallFiles);
    startStitch(QStringLiteral("spherical"));
    finishStitch();

    QCOMPARE(warnings, QStringList());
    QVERIFY(access->imageViewer()->image());
}

// Holds the running job at the first report of a stage (Composing: of the panorama itself, after
// its preview) until released, so that the test acts while the job is there.
class StageHold
{
public:
    explicit StageHold(JobStage stage) : stage(stage) {}
    ~StageHold() { release(); }

    void operator()(const JobProgress::Report &report)
    {
        sawPreview = sawPreview || report.preview;
        if (held || report.stage != stage || (stage == JobStage::Composing && (!sawPreview || report.preview)))
            return;
        held = true;
        reached.release();
        go.tryAcquire(1, stitchTimeout);
    }
    // Waits, handling the window's events, until the job is held.
    bool waitReached()
    {
        QElapsedTimer waited;
        waited.start();
        while (!reached.tryAcquire(1, 10)) {
            QCoreApplication::processEvents();
            if (waited.elapsed() > stitchTimeout)
                return false;
        }
        QCoreApplication::processEvents(); // the reports before it, queued for the window
        return true;
    }
    void release() { go.release(); }

private:
    const JobStage stage;
    bool held = false;      // the job's threads report one at a time
    bool sawPreview = false;
    QSemaphore reached;
    QSemaphore go;
};

void TestStitching::cancelBringsBackWhatWasShown_data()
{
    QTest::addColumn<JobStage>("stage");
    QTest::addColumn<QString>("how");

    QTest::newRow("reading photos, Cancel") << JobStage::ReadingPhotos << "cancel";
    QTest::newRow("finding features, Escape") << JobStage::FindingFeatures << "escape";
    QTest::newRow("matching, closing the busy dialog") << JobStage::Matching << "close dialog";
    QTest::newRow("adjusting cameras, Cancel") << JobStage::AdjustingCameras << "cancel";
    QTest::newRow("exposure and seams, Escape") << JobStage::ExposureAndSeams << "escape";
    // The busy dialog gone with the preview shown: the status bar's Cancel.
    QTest::newRow("composing after the preview, Cancel") << JobStage::Composing << "status cancel";
    QTest::newRow("composing after the preview, Escape") << JobStage::Composing << "window escape";
}

// A stitch stopped at any stage, by any of the ways the user has, ends without a word and leaves
// the window as it was before Stitch: the panorama, its crop rectangle, its modified mark, the
// commands; the busy dialog and the status bar's account gone.
void TestStitching::cancelBringsBackWhatWasShown()
{
    QFETCH(JobStage, stage);
    QFETCH(QString, how);

    addFiles(smallFiles);
    showSomePanorama();
    const QImage old = *access->imageViewer()->image();
    access->previewPixels() = 20000; // the small weir has a preview
    StageHold hold(stage);
    access->reportHook() = std::ref(hold);

    startStitch(QStringLiteral("spherical"));
    QVERIFY(hold.waitReached());
    QProgressDialog *busy = access->progressDlg();
    if (how.startsWith(QLatin1String("status")) || how.startsWith(QLatin1String("window"))) {
        QTRY_VERIFY(access->panorama().isPreview());
        QVERIFY(!busy->isVisible());
        QVERIFY(access->stitchStatus()->isPreviewMarked());
        if (how == QLatin1String("status cancel")) {
            access->stitchStatus()->findChild<QPushButton *>()->click();
        } else { // the window's shortcut, the busy dialog gone
            window->show();
            QApplication::setActiveWindow(window.get()); // the offscreen platform activates none
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            QTest::keyClick(window.get(), Qt::Key_Escape);
        }
    } else {
        QVERIFY(busy->isVisible());
        QVERIFY(!access->panorama().isPreview());
        if (how == QLatin1String("cancel"))
            busy->findChild<QPushButton *>()->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(busy, Qt::Key_Escape);
        else
            QVERIFY(!busy->close());
        QVERIFY(busy->isVisible()); // until the job has stopped
    }
    QVERIFY(access->stitcher()->isCancelling());
    hold.release();
    finishStitch();

    QCOMPARE(warnings, QStringList());
    QCOMPARE(access->imageViewer()->image()->cacheKey(), old.cacheKey());
    QCOMPARE(access->panorama().image().cacheKey(), old.cacheKey());
    QVERIFY(!access->panorama().isPreview());
    QCOMPARE(access->cropRect(), QRect(5, 5, 10, 10));
    QVERIFY(!access->tracker()->isHidden());
    QVERIFY(window->isWindowModified());
    for (QAction *action : imageCommands())
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    QVERIFY(access->stitchAct()->isEnabled());
    QVERIFY(!busy->isVisible());
    QVERIFY(access->stitchStatus()->isHidden());
    QVERIFY(!access->stitcher()->isCancelling());

    // The next stitch can be cancelled again.
    access->reportHook() = nullptr;
    startStitch(QStringLiteral("spherical"));
    QPushButton *cancel = busy->findChild<QPushButton *>();
    QVERIFY(cancel->isEnabled());
    QCOMPARE(busy->labelText(), QStringLiteral("Stitching..."));
    cancel->click();
    finishStitch();
    QCOMPARE(warnings, QStringList());
    QCOMPARE(access->panorama().image().cacheKey(), old.cacheKey());
}

// Closing the window while a stitch runs asks first; said yes, the stitch stops, then the window
// asks about the unsaved panorama and closes.
void TestStitching::closingStopsTheStitchFirst()
{
    addFiles(smallFiles);
    showSomePanorama();
    StageHold hold(JobStage::Matching);
    access->reportHook() = std::ref(hold);
    startStitch(QStringLiteral("spherical"));
    QVERIFY(hold.waitReached());

    QPointer<MainWindow> closing = window.release(); // it deletes itself once closed
    QStringList asked;
    {
        ModalAnswerer answerer({ModalAnswerer::on<QMessageBox>([&](QMessageBox *box) {
                                    asked << box->text();
                                    box->button(QMessageBox::Yes)->click();
                                }),
                                ModalAnswerer::on<QMessageBox>([&](QMessageBox *box) {
                                    asked << box->text();
                                    for (QAbstractButton *button : box->buttons()) {
                                        if (button->text() == QLatin1String("No"))
                                            button->click();
                                    }
                                })});
        QVERIFY(!closing->close()); // not yet: the stitch stops first
        QVERIFY(!closing.isNull());
        QVERIFY(access->stitcher()->isCancelling());
        hold.release();
        QTRY_VERIFY_WITH_TIMEOUT(closing.isNull(), stitchTimeout);
        QCOMPARE(answerer.answered(), 2);
    }
    QCOMPARE(asked, (QStringList{QStringLiteral("A stitch is running. Stop it and close the window?"),
                                 QStringLiteral("The image has been modified.\nDo you want to save your changes?")}));
    access.reset();
    window = std::make_unique<MainWindow>(); // for cleanup()
    access = std::make_unique<MainWindowTestAccess>(window.get());
}

// Once the cameras are known the window shows the panorama at a screen's size, marked in the
// status bar and free to use (Save As waits for the panorama itself); a crop rectangle drawn on
// the preview is the full panorama's, in its pixels, when that replaces it.
void TestStitching::previewThenFullSize()
{
    addFiles(smallFiles);
    access->previewPixels() = 20000;
    StageHold hold(JobStage::Composing);
    access->reportHook() = std::ref(hold);
    startStitch(QStringLiteral("spherical"));
    QVERIFY(hold.waitReached());

    QTRY_VERIFY(access->panorama().isPreview());
    const QSize preview = access->panorama().image().size();
    QVERIFY(qint64(preview.width()) * preview.height() <= 20000);
    QVERIFY(!access->progressDlg()->isVisible());
    QVERIFY(access->stitchStatus()->isPreviewMarked());
    QVERIFY(!access->saveAsAct()->isEnabled());
    QVERIFY(access->cropAct()->isEnabled());
    QVERIFY(!access->stitchAct()->isEnabled());
    const QRect dragged(preview.width() / 4, preview.height() / 4, preview.width() / 2, preview.height() / 2);
    access->setCropRect(dragged);
    hold.release();
    finishStitch();

    QCOMPARE(warnings, QStringList());
    const StitchResult expected = runStitchJob(smallWeir(), QStringLiteral("spherical"));
    QCOMPARE(*access->imageViewer()->image(), expected.panorama);
    QVERIFY(!access->panorama().isPreview());
    QVERIFY(!access->stitchStatus()->isPreviewMarked());
    QVERIFY(access->saveAsAct()->isEnabled());
    const double scale = double(expected.panorama.width()) / preview.width();
    const QRect crop = access->cropRect();
    const QRect wanted(qRound(dragged.x() * scale), qRound(dragged.y() * scale), qRound(dragged.width() * scale),
                       qRound(dragged.height() * scale));
    for (int edge : {crop.left() - wanted.left(), crop.top() - wanted.top(), crop.right() - wanted.right(),
                     crop.bottom() - wanted.bottom()})
        QVERIFY2(qAbs(edge) <= qCeil(scale), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(crop.x()).arg(crop.y())
                                                                .arg(crop.width()).arg(crop.height())));
}

void TestStitching::surfaceSwitchEqualsFreshStitch_data()
{
    QTest::addColumn<QString>("surface");
    QTest::newRow("cylindrical") << "cylindrical";
    QTest::newRow("stereographic") << "stereographic";
}

// The Surface choice composes the photos of the panorama shown onto another surface without
// registering them again, the window free meanwhile, to the panorama a new Stitch onto that
// surface gives; a list whose photos change has no registration to switch with.
void TestStitching::surfaceSwitchEqualsFreshStitch()
{
    QFETCH(QString, surface);

    addFiles(smallFiles);
    QComboBox *choice = access->surfaceChoice()->findChild<QComboBox *>();
    QVERIFY(!access->surfaceChoice()->isEnabled()); // nothing stitched
    startStitch(QStringLiteral("spherical"));
    finishStitch();
    QVERIFY(access->surfaceChoice()->isEnabled());
    QCOMPARE(access->surfaceChoice()->surface(), QStringLiteral("spherical"));
    QCOMPARE(choice->count(), int(Surfaces::all().size()));

    QVector<JobStage> stages;
    access->reportHook() = [&stages](const JobProgress::Report &report) { stages << report.stage; };
    choice->setCurrentIndex(choice->findData(surface)); // as the user's choice leaves it
    emit choice->activated(choice->currentIndex());
    QVERIFY(access->isStitching());
    QVERIFY(!access->progressDlg()->isVisible());
    QVERIFY(!access->surfaceChoice()->isEnabled());
    finishStitch();
    access->reportHook() = nullptr;
    QCOMPARE(warnings.join(QLatin1Char('\n')), QString());
    for (JobStage stage : stages)
        QVERIFY(stage == JobStage::ReadingPhotos || stage >= JobStage::ExposureAndSeams);
    const QImage switched = *access->imageViewer()->image();
    QCOMPARE(access->surfaceChoice()->surface(), surface);
    QCOMPARE(access->stitcherDlg()->warpSurface(), surface); // the next Stitch offers it
    QVERIFY(window->isWindowModified());

    startStitch(surface);
    finishStitch();
    QCOMPARE(*access->imageViewer()->image(), switched);

    // Reordered, the photos are registered anew: the registration is gone, also once they are
    // back in their order.
    QVERIFY(access->imageList()->model()->moveRow(QModelIndex(), 2, QModelIndex(), 0));
    QVERIFY(!access->surfaceChoice()->isEnabled());
    QVERIFY(access->imageList()->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3));
    QVERIFY(!access->surfaceChoice()->isEnabled());
    QVERIFY(access->stitcher()->keptSurface().isEmpty()); // let go of
}

// What the worker stitches is fixed when it starts: clearing the list and choosing another
// surface meanwhile change nothing in the result.
void TestStitching::stitchesWhatWasListed()
{
    addFiles(smallFiles);
    startStitch(QStringLiteral("cylindrical"));

    access->clearAct()->trigger(); // frees the list's pictures
    auto *combo = access->stitcherDlg()->findChild<QComboBox *>();
    combo->setCurrentIndex(combo->findData(QStringLiteral("plane")));

    finishStitch();

    QCOMPARE(warnings, QStringList());
    QVERIFY(access->imageViewer()->image());
    QCOMPARE(*access->imageViewer()->image(), runStitchJob(smallWeir(), QStringLiteral("cylindrical")).panorama);
}

using Moves = QList<QPair<int, int>>;

void TestStitching::stitchesCheckedEntriesInListOrder_data()
{
    QTest::addColumn<Moves>("moves");          // entries dragged from row to row, in turn
    QTest::addColumn<QList<int>>("unchecked"); // rows left out afterwards
    QTest::addColumn<QList<int>>("stitched");  // the photos the job must get, by their number

    // The list starts as photos 0, 1, 2 (the small weir shots) and 3 (unrelated to them).
    QTest::newRow("in the order added, the unrelated one left out") << Moves{} << QList<int>{3} << QList<int>{0, 1, 2};
    QTest::newRow("the second dragged to the top") << Moves{{1, 0}} << QList<int>{3} << QList<int>{1, 0, 2};
    QTest::newRow("the last weir shot to the top, the first left out")
        << Moves{{2, 0}} << QList<int>{1, 3} << QList<int>{2, 1};
}

// What the job gets is the checked entries, in the list's order as the user left it: the
// panorama is the job's own of exactly those photos, nothing is reported left out, and Save As
// is named after the first of them.
void TestStitching::stitchesCheckedEntriesInListOrder()
{
    QFETCH(Moves, moves);
    QFETCH(QList<int>, unchecked);
    QFETCH(QList<int>, stitched);

    const QString unrelated = dir.filePath(QStringLiteral("unrelated.png"));
    QVERIFY(QImage(weirPath(QStringLiteral("weir_noise"))).scaled(333, 187).save(unrelated));
    const QStringList photos = smallFiles + QStringList{unrelated};
    addFiles(photos);
    QListWidget *list = access->imageList();
    // What a drag within the list does to its model.
    for (const auto &move : moves)
        QVERIFY(list->model()->moveRow(QModelIndex(), move.first, QModelIndex(), move.second));
    for (int row : unchecked)
        list->item(row)->setCheckState(Qt::Unchecked);
    QVERIFY(access->stitchAct()->isEnabled());

    startStitch(QStringLiteral("spherical"));
    finishStitch();

    QCOMPARE(warnings, QStringList());
    QVector<QImage> sources;
    for (int photo : stitched)
        sources << QImage(photos[photo]);
    QVERIFY(access->imageViewer()->image());
    QCOMPARE(*access->imageViewer()->image(), runStitchJob(sources, QStringLiteral("spherical")).panorama);
    QCOMPARE(access->panoramaFirstPhoto(), photos[stitched.first()]);
    QCOMPARE(list->count(), photos.size()); // the unchecked stay listed
}

void TestStitching::savedPanoramaKeepsMetadata_data()
{
    QTest::addColumn<QStringList>("photos");
    QTest::addColumn<QString>("surface");
    QTest::addColumn<QString>("crop"); // "auto": Auto Crop, then Crop; "hand": a rectangle, then Crop
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("exif");    // the first photo's EXIF, made the panorama's

    const MetadataFixtures::WeirPhotos set = MetadataFixtures::writeWeirPhotos(dir.path());
    QVERIFY(set.written);
    QTest::newRow("P3, EXIF and GPS, spherical, Auto Crop and Crop, JPEG")
        << set.phone << "spherical" << "auto" << "sphere.jpg" << true;
    QTest::newRow("P3, EXIF and GPS, spherical, cropped by hand, TIFF")
        << set.phone << "spherical" << "hand" << "sphere.tif" << true;
    QTest::newRow("mixed profiles, plane, PNG") << set.mixed << "plane" << QString() << "mixed.png" << true;
    QTest::newRow("EXIF that does not parse, spherical, JPEG")
        << set.unreadable << "spherical" << QString() << "unreadable.jpg" << false;
}

// Save As writes what the command line writes: the first photo's colour space, its EXIF made the
// panorama's and, on the sphere, the panorama's place on it, moved by the crop; the pixels are
// the job's.
void TestStitching::savedPanoramaKeepsMetadata()
{
    QFETCH(QStringList, photos);
    QFETCH(QString, surface);
    QFETCH(QString, crop);
    QFETCH(QString, fileName);
    QFETCH(bool, exif);

    addFiles(photos);
    startStitch(surface);
    finishStitch();
    QCOMPARE(warnings, QStringList());
    const QSize whole = access->imageViewer()->image()->size();
    // A rectangle by hand, as the tracker leaves it: in panorama pixels.
    const QRect byHand(11, 5, whole.width() - 40, whole.height() - 17);
    if (!crop.isEmpty()) {
        if (crop == QLatin1String("auto"))
            access->autoCropAct()->trigger();
        else
            access->setCropRect(byHand);
        access->cropAct()->trigger();
    }

    const QString path = dir.filePath(fileName);
    const QString filter = fileName.endsWith(QLatin1String(".jpg"))   ? QStringLiteral("JPEG (*.jpg *.jpeg)")
                           : fileName.endsWith(QLatin1String(".png")) ? QStringLiteral("PNG (*.png)")
                                                                      : QStringLiteral("TIFF (*.tif *.tiff)");
    ModalAnswerer answerer({
        ModalAnswerer::on<QFileDialog>([&](QFileDialog *dialog) {
            dialog->selectNameFilter(filter);
            dialog->selectFile(path);
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(fileName);
            static_cast<QDialog *>(dialog)->accept();
        }),
        ModalAnswerer::on<QualityDlg>([](QualityDlg *dialog) { dialog->accept(); }),
    });
    QVERIFY(access->saveAs());

    // The job's own panorama, cut where the window cut it.
    QVector<QImage> sources;
    QVector<PhotoMetadata> metadata;
    for (const QString &photo : photos) {
        const PhotoReader::Result read = PhotoReader::read(photo);
        QVERIFY(read.succeeded());
        sources << read.image;
        metadata << PhotoMetadata::fromFile(photo, read.image.colorSpace());
    }
    const StitchResult expected = runStitchJob(sources, metadata, surface);
    QVERIFY(expected.succeeded());
    const QRect kept = crop == QLatin1String("auto")   ? largestCoveredRectangle(expected.coverage)
                       : crop == QLatin1String("hand") ? byHand
                                                       : expected.panorama.rect();
    const QImage *shown = access->imageViewer()->image();
    QVERIFY(*shown == expected.panorama.copy(kept));

    const QVector<QJsonObject> read = MetadataReadBack::exiftool(QStringList{photos.first(), path});
    QCOMPARE(read.size(), 2);
    MetadataReadBack::Expected expectation;
    expectation.firstPhoto = read.first();
    expectation.joinedPhoto = read.first();
    expectation.exif = exif;
    if (exif)
        expectation.sameAsPhoto = MetadataFixtures::cameraTags();
    if (surface == QLatin1String("spherical")) {
        expectation.sphere = MetadataReadBack::sphereOf(sources);
        QVERIFY(expectation.sphere.isValid());
        expectation.sphere.corner += kept.topLeft();
    }
    const QString mismatch = MetadataReadBack::mismatch(read.last(), expectation, shown->size());
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}


// A panorama too large for the budget in one piece is shown reduced and said so; Crop cuts what
// is shown, and Save As writes the full-size panorama's pixels of that part, composed in bands.
void TestStitching::reducedViewSavesFullSize()
{
    addFiles(smallFiles);
    // Little enough that the picture is shown at a fraction of its size (the photos are tiny).
    access->stitchBudget() = MemoryBudget::besideHeld().withComposingAtMost(200 << 10);
    startStitch(QStringLiteral("spherical"));
    finishStitch();
    QCOMPARE(warnings, QStringList());

    const StitchResult expected = runStitchJob(smallWeir(), QStringLiteral("spherical"));
    QVERIFY(expected.succeeded());
    const QSize full = expected.panorama.size();
    const QImage shown = *access->imageViewer()->image();
    QVERIFY(shown.width() < full.width() && shown.height() < full.height());
    const QString reduced = QStringLiteral("Showing %1 x %2 of the %3 x %4 panorama; Save As writes it at full size");
    QCOMPARE(window->statusBar()->currentMessage(),
             reduced.arg(shown.width()).arg(shown.height()).arg(full.width()).arg(full.height()));
    // The size and zoom beside it are the panorama's, not the reduced picture's.
    const auto *status = window->statusBar()->findChild<ViewStatus *>();
    QVERIFY(status);
    QCOMPARE(status->text(), QStringLiteral("%1 x %2 pixels   %3")
                                 .arg(full.width())
                                 .arg(full.height())
                                 .arg(ViewStatus::percentage(access->imageViewer()->zoomFactor() * shown.width() / full.width())));
    QVERIFY(window->isWindowModified());
    QVERIFY(access->saveAsAct()->isEnabled());

    // Crop by hand, in the shown pixels.
    const QRect byHand(7, 3, shown.width() - 20, shown.height() - 9);
    access->setCropRect(byHand);
    access->cropAct()->trigger();
    QCOMPARE(*access->imageViewer()->image(), shown.copy(byHand));
    const double factor = double(full.width()) / shown.width();
    const QRect part(QPoint(qRound(byHand.left() * factor), qRound(byHand.top() * factor)),
                     QPoint(qRound((byHand.right() + 1) * factor) - 1, qRound((byHand.bottom() + 1) * factor) - 1));
    QCOMPARE(window->statusBar()->currentMessage(),
             reduced.arg(byHand.width()).arg(byHand.height()).arg(part.width()).arg(part.height()));
    QVERIFY(status->text().startsWith(QStringLiteral("%1 x %2 pixels").arg(part.width()).arg(part.height())));

    const QString path = dir.filePath(QStringLiteral("full-size.png"));
    QVERIFY(access->saveFile(path, 80));
    QVERIFY(!window->isWindowModified());
    QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32), expected.panorama.copy(part));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("File saved"));
    QVERIFY(!access->progressDlg()->isVisible());

    // A panorama at full size after it: the status bar no longer tells of a reduced view.
    window->statusBar()->showMessage(reduced.arg(1).arg(2).arg(3).arg(4));
    access->stitchBudget().reset();
    startStitch(QStringLiteral("spherical"));
    finishStitch();
    QCOMPARE(*access->imageViewer()->image(), expected.panorama);
    QCOMPARE(window->statusBar()->currentMessage(), QString());
}

ModalAnswerer::Handler TestStitching::recordLeftOut()
{
    return ModalAnswerer::on<QMessageBox>([this](QMessageBox *box) {
        warnings << box->text();
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->parentWidget(), window.get());
        QCOMPARE(box->windowTitle(), QString());
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(access->imageViewer()->image());
        QVERIFY(!access->progressDlg()->isVisible());
        box->button(QMessageBox::Ok)->click();
    });
}

// A panorama of some of the photos names the others, and their entries become the selection,
// which Remove Selected Image takes out in one step.
void TestStitching::partialStitchNamesWhatWasLeftOut()
{
    const QString noise = weirPath(QStringLiteral("weir_noise"));
    const QString flower = StitchTestData::flowerPath(1);
    addFiles({noise, smallFiles[0], flower, smallFiles[1], smallFiles[2]});

    startStitch(QStringLiteral("spherical"));
    ModalAnswerer answerer({recordLeftOut()});
    QTRY_VERIFY_WITH_TIMEOUT(!access->isStitching() && answerer.answered() == 1, stitchTimeout);

    QCOMPARE(warnings, QStringList{"3 of 5 photos were joined; left out: weir_noise.jpg, small1.jpg"});
    QListWidget *list = access->imageList();
    QList<int> selected;
    for (const QModelIndex &index : list->selectionModel()->selectedRows())
        selected << index.row();
    std::sort(selected.begin(), selected.end());
    QCOMPARE(selected, (QList<int>{0, 2}));
    QCOMPARE(list->currentRow(), 0);

    access->removeAct()->trigger();
    QStringList remaining;
    for (int row = 0; row < list->count(); ++row)
        remaining << sourceEntryPath(list->item(row));
    QCOMPARE(remaining, smallFiles);
}

// Stitch All saves every panorama into the chosen folder, named after its first photo and never
// over a file already there, under one busy dialog; the panorama of the most photos is shown,
// saved, and the status bar says what was written where.
void TestStitching::stitchAllSavesEveryPanorama()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString taken = out.filePath(QStringLiteral("weir_1-panorama.png"));
    QFile existing(taken);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("not to be replaced");
    existing.close();

    QStringList files;
    for (int i = 1; i <= 4; ++i)
        files << StitchTestData::flowerPath(i);
    files.insert(1, smallFiles[0]);
    files.insert(2, weirPath(QStringLiteral("weir_noise")));
    files.insert(4, smallFiles[1]);
    files.insert(6, smallFiles[2]);
    addFiles(files); // f1 w1 noise f2 w2 f3 w3 f4
    window->setWindowFilePath(dir.path()); // no suffix: Save As would offer PNG
    access->stitchAct()->setEnabled(true);
    QVERIFY(access->stitchAllAct()->isEnabled());

    {
        ModalAnswerer answerer({
            ModalAnswerer::on<QFileDialog>([&](QFileDialog *dialog) {
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Choose a Folder for the Panoramas"));
                QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly)); // a folder, not a file
                QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
                dialog->setDirectory(out.path());
                static_cast<QDialog *>(dialog)->accept();
            }),
            ModalAnswerer::on<StitcherDlg>([](StitcherDlg *dialog) { dialog->accept(); }),
        });
        access->stitchAllAct()->trigger();
        QCOMPARE(answerer.answered(), 2);
    }
    QVERIFY(access->isStitching());
    QVERIFY(access->progressDlg()->isVisible());
    ModalAnswerer answerer({recordLeftOut()});
    QTRY_VERIFY_WITH_TIMEOUT(!access->isStitching() && answerer.answered() == 1, stitchTimeout);

    QCOMPARE(warnings, QStringList{"7 of 8 photos were joined; left out: weir_noise.jpg"});
    // Each in its photos' format: the flowers are JPEGs, the small weir shots PNGs.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"small1-panorama.jpg", "weir_1-panorama-2.png", "weir_1-panorama.png"}));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("not to be replaced"));

    // The files hold the job's panoramas; the flower's, of four photos, is shown, and saved.
    QVector<QImage> sources;
    for (const QString &file : files)
        sources << QImage(file);
    const StitchAllResult all = runStitchAllJob(sources, {}, QStringLiteral("spherical"));
    QCOMPARE(all.groups.size(), 2);
    // Only the pixels: Qt 6 tells images apart by their colour spaces too.
    const auto pixels = [&](const char *name) {
        QImage image = QImage(out.filePath(QLatin1String(name))).convertToFormat(QImage::Format_RGB32);
        image.setColorSpace(QColorSpace());
        return image;
    };
    // The JPEG as the writer encodes the job's panorama at the stored quality.
    QTemporaryDir reference;
    const QString encoded = reference.filePath(QStringLiteral("flowers.jpg"));
    QVERIFY(Engine::ImageFile::write(all.groups[0].result.panorama, encoded, QualitySetting::defaultQuality));
    QImage flowers = QImage(encoded).convertToFormat(QImage::Format_RGB32);
    flowers.setColorSpace(QColorSpace());
    QCOMPARE(pixels("small1-panorama.jpg"), flowers);
    QCOMPARE(pixels("weir_1-panorama-2.png"), all.groups[1].result.panorama);
    QCOMPARE(*access->imageViewer()->image(), all.groups[0].result.panorama);
    QCOMPARE(window->windowFilePath(), QFileInfo(out.filePath(QStringLiteral("small1-panorama.jpg"))).canonicalFilePath());
    QVERIFY(!window->isWindowModified());
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("Panoramas written: 2, in %1").arg(QDir::toNativeSeparators(out.path())));
}

// Under an address-space limit (ulimit -v) the window's budget leaves room for what the stitch's
// threads reserve beside the memory they allocate (a heap and a stack each): on many threads a
// budget of the whole room planned for address space the threads had taken, and the stitch
// failed. The window runs in a process of its own (the driver windowstitch), as it must to have
// the limit from its start.
void TestStitching::stitchesUnderAnAddressSpaceLimit_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("2 threads") << 2;
    QTest::newRow("15 threads") << 15;
}

void TestStitching::stitchesUnderAnAddressSpaceLimit()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves far more address space than any limit the test could set");
#endif
    QFETCH(int, threads);
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty())
        QSKIP("prlimit (util-linux) is not installed");
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString saved = out.filePath(QStringLiteral("limited.jpg"));
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OPENCV_FOR_THREADS_NUM"), QString::number(threads));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(environment);
    // 1.5 GB: the three full-size weir photos fit it many times over, beside the program's own
    // libraries; fifteen threads' heaps alone reserve 960 MB of it.
    window.start(prlimit, QStringList{QStringLiteral("--as=1610612736"), QStringLiteral(VISTAMOSAICER_WINDOWSTITCH_EXE),
                                      QStringLiteral("--save"), saved}
                              + QStringList{weirPath(QStringLiteral("weir_1")), weirPath(QStringLiteral("weir_2")),
                                            weirPath(QStringLiteral("weir_3"))});
    QVERIFY(window.waitForFinished(120000));
    const QString err = QString::fromUtf8(window.readAllStandardError());
    QVERIFY2(window.exitStatus() == QProcess::NormalExit && window.exitCode() == 0, qPrintable(err));
    // The panorama of the three, saved through the window.
    const QImage panorama(saved);
    QVERIFY2(panorama.width() > 3 * QImage(weirPath(QStringLiteral("weir_1"))).width() / 2, qPrintable(err));
}

QTEST_MAIN(TestStitching)
#include "tst_stitching.moc"
