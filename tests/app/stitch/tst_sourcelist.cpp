// The source list: adding through the Open dialog and by dropping, removing, clearing, and
// who frees the full-size pictures.
#include "app/mainwindow.h"

#include "common/mainwindowaccess.h"
#include "common/modalanswerer.h"
#include "common/photofixtures.h"
#include "common/testsupport.h"
#include "app/stitch/droppedphotos.h"
#include "app/stitch/sourceentry.h"
#include "app/view/imageviewer.h"
#include "engine/input/photoformats.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QColorSpace>
#include <QAction>
#include <QFileDialog>
#include <QIcon>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using Batches = QList<QStringList>;
using Flags = QList<bool>;

namespace {

// The refusal of a file that is no photo (%1: its full path).
const QString notAPhoto = QStringLiteral(
    "Cannot read file %1: it is not a photo in a format the program reads (JPEG, PNG, BMP, TIFF, HEIF, camera RAW).");

const QImage *entryImage(QListWidget *list, int row)
{
    return static_cast<const QImage *>(qvariant_cast<void *>(list->item(row)->data(Qt::UserRole)));
}

} // namespace

class TestSourceList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addThroughDialog_data();
    void addThroughDialog();
    void cancelChangesNothing();
    void entries_data();
    void entries();
    void refusedFiles_data();
    void refusedFiles();
    void removeImage_data();
    void removeImage();
    void clearDisablesStitch();
    void stitchNeedsTwoCheckedEntries_data();
    void stitchNeedsTwoCheckedEntries();
    void deleteKeyRemovesTheSelection();
    void accessibleNames();
    void destructionFreesPictures();
    void drop_data();
    void drop();
    void manyRefusalsGoUnderDetails();
    void nameOrder_data();
    void nameOrder();

private:
    QString path(const QString &name) const { return dir.filePath(name); }
    // The picture behind a fixture file, told apart by its size.
    QSize sizeOf(const QString &name) const { return QImageReader(path(name)).size(); }
    QList<QSize> entrySizes() const;
    ModalAnswerer::Handler chooseFiles(const QStringList &names);
    ModalAnswerer::Handler recordWarning();

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
    QStringList warnings;
};

void TestSourceList::initTestCase()
{
    initTestEnvironment();
    QVERIFY(dir.isValid());

    const auto save = [this](const QString &name, QImage image) {
        QVERIFY(image.save(path(name)));
    };
    QImage landscape(600, 300, QImage::Format_RGB32);
    landscape.fill(Qt::darkGreen);
    save(QStringLiteral("landscape.png"), landscape);
    QImage portrait(300, 600, QImage::Format_RGB32);
    portrait.fill(Qt::darkBlue);
    save(QStringLiteral("portrait.jpg"), portrait);
    QImage small(100, 50, QImage::Format_RGB32);
    small.fill(Qt::red);
    save(QStringLiteral("small.bmp"), small);
    QImage indexed(90, 90, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 0)});
    indexed.fill(1);
    save(QStringLiteral("indexed.png"), indexed);
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(Qt::white);
    save(QStringLiteral("dot.png"), dot);

    QVERIFY(PhotoFixtures::writeTurnedJpeg(path(QStringLiteral("turned.jpg")), QSize(120, 60)));
    QVERIFY(PhotoFixtures::writeLargeJpeg(path(QStringLiteral("large.jpg"))));

    QFile bad(path(QStringLiteral("bad.jpg")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    QVERIFY(PhotoFixtures::writeFile(path(QStringLiteral("notes.jpg")), "a note, named as a photo"));

    // A phone's portrait photo: stored on its side, tagged to be shown upright.
    QVERIFY(PhotoFixtures::writeFile(path(QStringLiteral("phone.jpg")), PhotoFixtures::turnedWithTag(portrait)));
    // The same in Display P3, the profile in the file's header.
    QImage stored = portrait.transformed(QTransform().rotate(-90));
    stored.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    QVERIFY(PhotoFixtures::writeFile(path(QStringLiteral("phone-p3.jpg")),
                                     PhotoFixtures::withOrientation(PhotoFixtures::encoded(stored, "jpeg", 95), 6)));
    const QByteArray jpeg = PhotoFixtures::encoded(landscape, "jpeg");
    QVERIFY(PhotoFixtures::writeFile(path(QStringLiteral("cut.jpg")), PhotoFixtures::cut(jpeg, 0.5)));
    QVERIFY(PhotoFixtures::writeFile(path(QStringLiteral("bomb.jpg")), PhotoFixtures::jpegClaiming(jpeg, 20000, 20000)));
    QVERIFY(PhotoFixtures::makeFifo(path(QStringLiteral("fifo.jpg"))));

    // A camera's folder: photos whose names sort by number, a damaged one, a note, and a
    // subfolder whose photo a drop of the folder leaves alone; a folder of notes only.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("trip/edited")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("notes")));
    save(QStringLiteral("trip/IMG_1.png"), small);
    QVERIFY(PhotoFixtures::writeFile(path(QStringLiteral("trip/IMG_2.JPG")), jpeg));
    save(QStringLiteral("trip/IMG_10.jpg"), portrait);
    QVERIFY(PhotoFixtures::writeFile(path(QStringLiteral("trip/IMG_3.jpg")), PhotoFixtures::cut(jpeg, 0.5)));
    QVERIFY(PhotoFixtures::writeFile(path(QStringLiteral("trip/notes.txt")), "taken at the weir"));
    save(QStringLiteral("trip/edited/IMG_1.png"), small);
    QVERIFY(PhotoFixtures::writeFile(path(QStringLiteral("notes/notes.txt")), "nothing to stitch"));
}

void TestSourceList::init()
{
    window = std::make_unique<MainWindow>();
    access = std::make_unique<MainWindowTestAccess>(window.get());
    window->setWindowFilePath(dir.path());
    warnings.clear();
}

void TestSourceList::cleanup()
{
    access.reset();
    window.reset();
}

QList<QSize> TestSourceList::entrySizes() const
{
    QList<QSize> sizes;
    for (int row = 0; row < access->imageList()->count(); ++row)
        sizes << entryImage(access->imageList(), row)->size();
    return sizes;
}

// Checks the Open dialog and picks the given files of the fixture folder in it.
ModalAnswerer::Handler TestSourceList::chooseFiles(const QStringList &names)
{
    return ModalAnswerer::on<QFileDialog>([this, names](QFileDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Open Image"));
        QCOMPARE(dialog->nameFilters(), QStringList{Engine::PhotoFormats::dialogFilter()});
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        if (names.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed into the file name box, as a user picks several files: "a" "b" "c".
        auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameEdit);
        nameEdit->setText(QLatin1Char('"') + names.join(QStringLiteral("\" \"")) + QLatin1Char('"'));
        QMetaObject::invokeMethod(dialog, "accept");
        QVERIFY(!dialog->isVisible());
    });
}

// Records the text of a warning box, checks its form and dismisses it.
ModalAnswerer::Handler TestSourceList::recordWarning()
{
    return ModalAnswerer::on<QMessageBox>([this](QMessageBox *box) {
        warnings << (box->informativeText().isEmpty() ? box->text() : box->text() + QLatin1Char('\n') + box->informativeText());
        QCOMPARE(box->parentWidget(), window.get());
        QCOMPARE(box->windowTitle(), QString());
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        box->button(QMessageBox::Ok)->click();
    });
}

void TestSourceList::addThroughDialog_data()
{
    QTest::addColumn<Batches>("batches");          // one Add Images command per batch
    QTest::addColumn<QStringList>("entries");      // the list afterwards, in order
    QTest::addColumn<QStringList>("unreadable");   // the files refused, in order
    QTest::addColumn<Flags>("stitchAfterEach");    // Stitch enabled after each command

    QTest::newRow("one, then a second") << Batches{{"landscape.png"}, {"portrait.jpg"}}
                                        << QStringList{"landscape.png", "portrait.jpg"} << QStringList()
                                        << Flags{false, true};
    QTest::newRow("two at once") << Batches{{"landscape.png", "small.bmp"}}
                                 << QStringList{"landscape.png", "small.bmp"} << QStringList() << Flags{true};
    QTest::newRow("middle of three unreadable")
        << Batches{{"landscape.png", "bad.jpg", "portrait.jpg"}} << QStringList{"landscape.png", "portrait.jpg"}
        << QStringList{"bad.jpg"} << Flags{true};
    QTest::newRow("only an unreadable file")
        << Batches{{"bad.jpg"}} << QStringList() << QStringList{"bad.jpg"} << Flags{false};
    // One warning for the command, naming both.
    QTest::newRow("two unreadable among three")
        << Batches{{"bad.jpg", "landscape.png", "notes.jpg"}} << QStringList{"landscape.png"}
        << QStringList{"bad.jpg", "notes.jpg"} << Flags{false};
    QTest::newRow("same file twice") << Batches{{"small.bmp"}, {"small.bmp"}}
                                     << QStringList{"small.bmp", "small.bmp"} << QStringList() << Flags{false, true};
}

void TestSourceList::addThroughDialog()
{
    QFETCH(Batches, batches);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, unreadable);
    QFETCH(Flags, stitchAfterEach);

    // Each command says in one warning what it could not add.
    QStringList expectedWarnings;
    for (int i = 0; i < batches.size(); ++i) {
        std::vector<ModalAnswerer::Handler> handlers{chooseFiles(batches[i])};
        for (int n = 0; n < batches[i].size(); ++n)
            handlers.push_back(recordWarning()); // as many as could come
        ModalAnswerer answerer(handlers);
        access->addAct()->trigger();
        QCOMPARE(access->stitchAct()->isEnabled(), stitchAfterEach[i]);

        QStringList refusals;
        for (const QString &name : batches[i]) {
            if (unreadable.contains(name))
                refusals << notAPhoto.arg(path(name));
        }
        if (refusals.size() > 1)
            refusals.prepend(QStringLiteral("Some of the chosen files could not be added:"));
        if (!refusals.isEmpty())
            expectedWarnings << refusals.join(QLatin1Char('\n'));
    }
    QCOMPARE(warnings, expectedWarnings);

    QList<QSize> expectedSizes;
    for (const QString &name : entries)
        expectedSizes << sizeOf(name);
    QCOMPARE(entrySizes(), expectedSizes);

    // Every entry has a picture of its own, even for the same file.
    QSet<const QImage *> pictures;
    for (int row = 0; row < access->imageList()->count(); ++row)
        pictures.insert(entryImage(access->imageList(), row));
    QCOMPARE(pictures.size(), entries.size());
}

void TestSourceList::cancelChangesNothing()
{
    QVERIFY(access->addImageFile(path(QStringLiteral("landscape.png"))));
    access->stitchAct()->setEnabled(true); // not what one entry gives: a re-evaluation would show

    ModalAnswerer answerer({chooseFiles({})});
    access->addAct()->trigger();

    QCOMPARE(answerer.answered(), 1);
    QCOMPARE(access->imageList()->count(), 1);
    QVERIFY(access->stitchAct()->isEnabled());
}

void TestSourceList::entries_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("thumbnail");
    QTest::addColumn<QColorSpace>("space"); // the photo's, as its metadata says; invalid: none

    const QColorSpace none;
    QTest::newRow("landscape") << "landscape.png" << QSize(256, 128) << none;
    QTest::newRow("portrait") << "portrait.jpg" << QSize(128, 256) << none;
    QTest::newRow("smaller than a thumbnail") << "small.bmp" << QSize(256, 128) << none;
    QTest::newRow("indexed colours") << "indexed.png" << QSize(256, 256) << none;
    // Shown upright, as the file's EXIF orientation says: 60 x 120.
    QTest::newRow("turned by its EXIF orientation") << "turned.jpg" << QSize(128, 256) << none;
    QTest::newRow("36 megapixels") << "large.jpg" << QSize(256, 256) << none;
    QTest::newRow("phone photo, orientation 6") << "phone.jpg" << QSize(128, 256) << none;
    // The image reader forgets the profile of a photo it turns a quarter; the entry keeps it.
    QTest::newRow("phone photo in Display P3, orientation 6")
        << "phone-p3.jpg" << QSize(128, 256) << QColorSpace(QColorSpace::DisplayP3);
}

// An entry is an icon with the file's name under it, its path and size as tool tip and accessible
// text, a check box (checked), the full picture as loaded, its file and its photo's metadata; it
// moves within the list but takes no drop.
void TestSourceList::entries()
{
    QFETCH(QString, file);
    QFETCH(QSize, thumbnail);
    QFETCH(QColorSpace, space);

    QVERIFY(access->addImageFile(path(file)));
    QCOMPARE(access->imageList()->count(), 1);
    const QListWidgetItem *item = access->imageList()->item(0);

    QCOMPARE(item->type(), int(QListWidgetItem::Type));
    QCOMPARE(item->text(), file);
    const QImage *full = entryImage(access->imageList(), 0);
    const QString description = QStringLiteral("%1\n%2 x %3 pixels").arg(path(file)).arg(full->width()).arg(full->height());
    QCOMPARE(item->toolTip(), description);
    QCOMPARE(item->data(Qt::AccessibleTextRole).toString(), description);
    QCOMPARE(item->checkState(), Qt::Checked);
    QCOMPARE(item->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsUserCheckable);

    const QIcon icon = qvariant_cast<QIcon>(item->data(Qt::DecorationRole));
    QCOMPARE(icon.availableSizes(), QList<QSize>{thumbnail});

    QCOMPARE(item->data(Qt::UserRole).userType(), int(QMetaType::VoidStar));
    QCOMPARE(item->data(sourceEntryPathRole).toString(), path(file));
    QCOMPARE(item->data(sourceEntryMetadataRole).userType(), qMetaTypeId<Engine::PhotoMetadata>());
    QCOMPARE(sourceEntryMetadata(item).colourSpace, space);
    // Upright: the thumbnail and the picture the stitch gets are the same pixels.
    QImageReader reader(path(file));
    reader.setAutoTransform(true);
    const QImage loaded = reader.read();
    const QImage *picture = entryImage(access->imageList(), 0);
    QCOMPARE(icon.pixmap(thumbnail).toImage().size(), picture->size().scaled(thumbnail, Qt::KeepAspectRatio));
    QCOMPARE(picture->format(), loaded.format());
    QCOMPARE(*picture, loaded);
}

void TestSourceList::refusedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("warning"); // %1: the full path

    QTest::newRow("named pipe") << "fifo.jpg" << "Cannot read file %1: it is not a regular file.";
    QTest::newRow("folder") << "." << "Cannot read file %1: it is not a regular file.";
    QTest::newRow("JPEG cut short") << "cut.jpg" << "Cannot read file %1: the photo is damaged or incomplete.";
    QTest::newRow("header claims 20000 x 20000")
        << "bomb.jpg" << "Cannot read file %1: the photo has 20000 x 20000 pixels, more than the 250 megapixels a photo may have.";
    QTest::newRow("too small to stitch")
        << "dot.png" << "Cannot read file %1: the photo has 1 x 1 pixels, too few to stitch: a photo needs at least 50 pixels a side.";
}

// Each refused with one warning and nothing added. A pipe is refused without waiting for a
// writer: should reading it block, a guard opens its other end after a while, so that the test
// fails instead of hanging.
void TestSourceList::refusedFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, warning);

    const QString fileName = path(file);
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::atomic<bool> rescued{false};
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (returned.wait_for(lock, std::chrono::seconds(20), [&] { return done; }))
            return;
        rescued = true;
        const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });

    ModalAnswerer answerer({recordWarning()});
    const bool added = access->addImageFile(fileName);
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    returned.notify_one();
    guard.join();

    QVERIFY2(!rescued, "reading the file blocked");
    QVERIFY(!added);
    QCOMPARE(warnings, QStringList(warning.arg(fileName)));
    QCOMPARE(access->imageList()->count(), 0);
}

void TestSourceList::removeImage_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("current"); // -1: none
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<bool>("stitchBefore");
    QTest::addColumn<QList<int>>("remaining");
    QTest::addColumn<bool>("stitchAfter");

    QTest::newRow("no current entry") << 2 << -1 << QList<int>{} << false << QList<int>{0, 1} << true;
    QTest::newRow("current of two") << 2 << 1 << QList<int>{} << true << QList<int>{0} << false;
    QTest::newRow("middle of three") << 3 << 1 << QList<int>{} << false << QList<int>{0, 2} << true;
    QTest::newRow("empty list") << 0 << -1 << QList<int>{} << true << QList<int>{} << false;
    // As a stitch leaves the entries it left out: all of them go, not the current one.
    QTest::newRow("two selected of three") << 3 << 1 << QList<int>{0, 2} << true << QList<int>{1} << false;
}

void TestSourceList::removeImage()
{
    QFETCH(int, entries);
    QFETCH(int, current);
    QFETCH(QList<int>, selected);
    QFETCH(bool, stitchBefore);
    QFETCH(QList<int>, remaining);
    QFETCH(bool, stitchAfter);

    const QStringList files{"landscape.png", "portrait.jpg", "small.bmp"};
    QList<QImage> held; // copies share the pictures' data: sole owners once a picture is freed
    for (int i = 0; i < entries; ++i) {
        QVERIFY(access->addImageFile(path(files[i])));
        held << *entryImage(access->imageList(), i);
    }
    access->imageList()->setCurrentRow(current);
    QCOMPARE(access->imageList()->currentRow(), current);
    if (!selected.isEmpty())
        access->imageList()->clearSelection(); // the current entry stays, unselected
    for (int row : selected)
        access->imageList()->item(row)->setSelected(true);
    access->stitchAct()->setEnabled(stitchBefore);

    access->removeAct()->trigger();

    QList<QSize> expectedSizes;
    for (int i : remaining)
        expectedSizes << sizeOf(files[i]);
    QCOMPARE(entrySizes(), expectedSizes);
    for (int i = 0; i < entries; ++i)
        QCOMPARE(held[i].isDetached(), !remaining.contains(i));
    QCOMPARE(access->stitchAct()->isEnabled(), stitchAfter);
    QCOMPARE(access->stitchAllAct()->isEnabled(), stitchAfter); // wherever Stitch is
}

// Clearing frees every picture and leaves nothing to stitch; the empty view says how to begin
// again.
void TestSourceList::clearDisablesStitch()
{
    const QString hint = QStringLiteral("Add photos with Add Images or drop them here");
    QCOMPARE(access->imageViewer()->placeholderText(), hint); // the first start
    QList<QImage> held;
    for (const char *file : {"landscape.png", "portrait.jpg"}) {
        QVERIFY(access->addImageFile(path(QLatin1String(file))));
        held << *entryImage(access->imageList(), access->imageList()->count() - 1);
    }
    access->stitchAct()->setEnabled(true);

    access->clearAct()->trigger();

    QCOMPARE(access->imageList()->count(), 0);
    QCOMPARE(access->imageViewer()->placeholderText(), hint);
    QVERIFY(!access->stitchAct()->isEnabled());
    QVERIFY(!access->stitchAllAct()->isEnabled());
    for (const QImage &image : held)
        QVERIFY(image.isDetached());
}

void TestSourceList::stitchNeedsTwoCheckedEntries_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<QList<int>>("unchecked");
    QTest::addColumn<bool>("stitch");

    QTest::newRow("empty list") << 0 << QList<int>{} << false;
    QTest::newRow("one entry") << 1 << QList<int>{} << false;
    QTest::newRow("two entries") << 2 << QList<int>{} << true;
    QTest::newRow("two of three checked") << 3 << QList<int>{1} << true;
    QTest::newRow("one of three checked") << 3 << QList<int>{0, 2} << false;
    QTest::newRow("none checked") << 2 << QList<int>{0, 1} << false;
}

// Stitch and Stitch All follow the check boxes as the user toggles them (Space on the current
// entry, as a click on the box does through the list's delegate).
void TestSourceList::stitchNeedsTwoCheckedEntries()
{
    QFETCH(int, entries);
    QFETCH(QList<int>, unchecked);
    QFETCH(bool, stitch);

    access->stitchAct()->setEnabled(!stitch); // not what the entries give: an update shows
    if (entries == 0) {
        access->clearAct()->trigger();
    } else {
        ModalAnswerer answerer({chooseFiles(QStringList{"landscape.png", "portrait.jpg", "small.bmp"}.mid(0, entries))});
        access->addAct()->trigger();
        QCOMPARE(access->imageList()->count(), entries);
        QCOMPARE(access->imageViewer()->placeholderText(), QString()); // the hint has done its work
    }
    QListWidget *list = access->imageList();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    list->setFocus();
    for (int row : unchecked) {
        list->setCurrentRow(row);
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(list->item(row)->checkState(), Qt::Unchecked);
    }
    QCOMPARE(access->stitchAct()->isEnabled(), stitch);
    QCOMPARE(access->stitchAllAct()->isEnabled(), stitch);

    // Checked again, an entry counts again.
    if (!unchecked.isEmpty()) {
        list->setCurrentRow(unchecked.first());
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(access->stitchAct()->isEnabled(), entries - unchecked.size() + 1 > 1);
    }
}

// Delete removes the selected entries, as Remove Selected Image does.
void TestSourceList::deleteKeyRemovesTheSelection()
{
    for (const char *file : {"landscape.png", "portrait.jpg", "small.bmp", "indexed.png"})
        QVERIFY(access->addImageFile(path(QLatin1String(file))));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QListWidget *list = access->imageList();
    list->setFocus();
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);

    QTest::keyClick(list, Qt::Key_Delete);

    QCOMPARE(entrySizes(), (QList<QSize>{sizeOf(QStringLiteral("portrait.jpg")), sizeOf(QStringLiteral("indexed.png"))}));
    QVERIFY(access->stitchAct()->isEnabled());
}

// A screen reader reads each entry by its accessible name: the photo's path and size.
void TestSourceList::accessibleNames()
{
    const QStringList files{"landscape.png", "portrait.jpg", "small.bmp"};
    for (const QString &file : files)
        QVERIFY(access->addImageFile(path(file)));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(access->imageList());
    QVERIFY(list);
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface *child = list->child(i);
        if (child && child->role() == QAccessible::ListItem)
            names << child->text(QAccessible::Name);
    }
    QStringList expected;
    for (const QString &file : files)
        expected << QStringLiteral("%1\n%2 x %3 pixels").arg(path(file)).arg(sizeOf(file).width()).arg(sizeOf(file).height());
    QCOMPARE(names, expected);
}

void TestSourceList::destructionFreesPictures()
{
    QList<QImage> held;
    for (const char *file : {"landscape.png", "small.bmp"}) {
        QVERIFY(access->addImageFile(path(QLatin1String(file))));
        held << *entryImage(access->imageList(), access->imageList()->count() - 1);
    }
    QVERIFY(!held[0].isDetached());

    cleanup();

    for (const QImage &image : held)
        QVERIFY(image.isDetached());
}

void TestSourceList::drop_data()
{
    QTest::addColumn<QString>("target");       // where the drop lands: the window or the list
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QStringList>("added");    // after the landscape already listed, in order
    QTest::addColumn<QStringList>("refusals"); // in the one warning, in order; %D: the folder

    const auto local = [this](const char *name) { return QUrl::fromLocalFile(path(QLatin1String(name))); };
    const QString damaged = QStringLiteral("Cannot read file %1: the photo is damaged or incomplete.");
    const QString &unreadable = notAPhoto;
    QTest::newRow("several files") << "window" << QList<QUrl>{local("portrait.jpg"), local("small.bmp"), local("indexed.png")}
                                   << QStringList{"portrait.jpg", "small.bmp", "indexed.png"} << QStringList();
    // Its photos by name (2 before 10), the note and the subfolder's photo left alone.
    QTest::newRow("a folder") << "window" << QList<QUrl>{local("trip")}
                              << QStringList{"trip/IMG_1.png", "trip/IMG_2.JPG", "trip/IMG_10.jpg"}
                              << QStringList{damaged.arg(path(QStringLiteral("trip/IMG_3.jpg")))};
    QTest::newRow("onto the list") << "list" << QList<QUrl>{local("small.bmp"), local("trip")}
                                   << QStringList{"small.bmp", "trip/IMG_1.png", "trip/IMG_2.JPG", "trip/IMG_10.jpg"}
                                   << QStringList{damaged.arg(path(QStringLiteral("trip/IMG_3.jpg")))};
    QTest::newRow("files and folders, several refused")
        << "window" << QList<QUrl>{local("bad.jpg"), local("trip"), local("notes"), local("small.bmp")}
        << QStringList{"trip/IMG_1.png", "trip/IMG_2.JPG", "trip/IMG_10.jpg", "small.bmp"}
        << QStringList{unreadable.arg(path(QStringLiteral("bad.jpg"))), damaged.arg(path(QStringLiteral("trip/IMG_3.jpg"))),
                       QStringLiteral("The folder %1 holds no photos.").arg(path(QStringLiteral("notes")))};
    QTest::newRow("remote first") << "window" << QList<QUrl>{QUrl(QStringLiteral("http://localhost/a.jpg")), local("small.bmp")}
                                  << QStringList{"small.bmp"} << QStringList();
    QTest::newRow("no urls") << "window" << QList<QUrl>() << QStringList() << QStringList();
}

// A drop adds every local file in it and the photos of every folder, then says in one warning
// what it could not add; Stitch follows as after Add Images.
void TestSourceList::drop()
{
    QFETCH(QString, target);
    QFETCH(QList<QUrl>, urls);
    QFETCH(QStringList, added);
    QFETCH(QStringList, refusals);

    QVERIFY(access->addImageFile(path(QStringLiteral("landscape.png"))));
    QVERIFY(!access->stitchAct()->isEnabled());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QWidget *onto = target == QLatin1String("list") ? access->imageList()->viewport() : window.get();

    QMimeData data;
    if (urls.isEmpty())
        data.setText(QStringLiteral("some text"));
    else
        data.setUrls(urls);

    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(onto, &enter);
    QVERIFY(enter.isAccepted());

    QString warning;
    ModalAnswerer answerer({ModalAnswerer::on<QMessageBox>([&](QMessageBox *box) {
        QCOMPARE(box->parentWidget(), window.get());
        QCOMPARE(box->icon(), QMessageBox::Warning);
        warning = box->informativeText().isEmpty() ? box->text() : box->text() + QLatin1Char('\n') + box->informativeText();
        box->button(QMessageBox::Ok)->click();
    })});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(onto, &drop);
    // Read once the drop has ended.
    QTRY_COMPARE(access->imageList()->count(), 1 + added.size());
    QTRY_COMPARE(answerer.answered(), refusals.isEmpty() ? 0 : 1);

    if (refusals.size() > 1)
        refusals.prepend(QStringLiteral("Some of the dropped files could not be added:"));
    QCOMPARE(warning, refusals.join(QLatin1Char('\n')));
    QStringList files{path(QStringLiteral("landscape.png"))};
    for (const QString &name : added)
        files << path(name);
    QStringList listed;
    for (int row = 0; row < access->imageList()->count(); ++row)
        listed << sourceEntryPath(access->imageList()->item(row));
    QCOMPARE(listed, files);
    QCOMPARE(access->stitchAct()->isEnabled(), !added.isEmpty());
    QCOMPARE(access->stitchAllAct()->isEnabled(), !added.isEmpty());
}

// Past four refusals the warning lists them under its details, each once.
void TestSourceList::manyRefusalsGoUnderDetails()
{
    QList<QUrl> urls;
    QStringList expected;
    for (int i = 0; i < 12; ++i) {
        urls << QUrl::fromLocalFile(path(QStringLiteral("bad.jpg")));
        expected << notAPhoto.arg(path(QStringLiteral("bad.jpg")));
    }
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QString details;
    ModalAnswerer answerer({ModalAnswerer::on<QMessageBox>([&](QMessageBox *box) {
        details = box->detailedText();
        box->button(QMessageBox::Ok)->click();
    })});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    QTRY_COMPARE(answerer.answered(), 1);
    QCOMPARE(details.split(QLatin1Char('\n')), expected);
    QCOMPARE(access->imageList()->count(), 0);
}

void TestSourceList::nameOrder_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    QTest::newRow("numbers by value") << "IMG_2.jpg" << "IMG_10.jpg";
    QTest::newRow("leading zeros") << "IMG_0009.jpg" << "IMG_10.jpg";
    QTest::newRow("case does not count") << "img_1.jpg" << "IMG_2.jpg";
    QTest::newRow("shorter first") << "pano.jpg" << "pano1.jpg";
    QTest::newRow("letters") << "DSC_0001.JPG" << "IMG_0001.JPG";
    QTest::newRow("numbers longer than a long") << "P99999999999999999999.jpg" << "P100000000000000000000.jpg";
    QTest::newRow("same but for case: a fixed order") << "IMG_1.JPG" << "IMG_1.jpg";
}

// Photos in a dropped folder come in the order a file manager shows them, in any locale.
void TestSourceList::nameOrder()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QVERIFY(DroppedPhotos::beforeInNameOrder(first, second));
    QVERIFY(!DroppedPhotos::beforeInNameOrder(second, first));
    QVERIFY(!DroppedPhotos::beforeInNameOrder(first, first));
}

QTEST_MAIN(TestSourceList)
#include "tst_sourcelist.moc"
