#include "common/mainwindowaccess.h"
#include "common/modalanswerer.h"
#include "common/testsupport.h"

#include "app/mainwindow.h"
#include "engine/input/photoreader.h"
#include "engine/imagefile/imagefile.h"
#include "engine/imagefile/qualitysetting.h"
#include "app/save/qualitydlg.h"
#include "app/save/savefilters.h"
#include "app/view/imageviewer.h"

#include <QApplication>
#include <QBuffer>
#include <QColorSpace>
#include <QtEndian>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QImageWriter>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Engine;

namespace {

void answerFileDialog(QFileDialog *dialog, const QString &filter, const QString &fileName)
{
    dialog->selectNameFilter(filter); // first: choosing a filter may rewrite the typed suffix
    dialog->selectFile(fileName);     // opens the folder
    // Typed as the user would: selectFile leaves a focused name field alone.
    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QFileInfo(fileName).fileName());
    static_cast<QDialog *>(dialog)->accept(); // QFileDialog's own override is protected
}

QByteArray fileBytes(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the image writer makes of image in format at quality: the bytes a correct save writes.
// Qt has no TIFF writer here: a TIFF is what the engine's writer makes of the picture.
QByteArray encoded(const QImage &image, const QByteArray &format, int quality)
{
    if (format == "tif") {
        QTemporaryDir reference;
        const QString file = reference.filePath(QStringLiteral("reference.tif"));
        return Engine::ImageFile::write(image, file, quality) ? fileBytes(file) : QByteArray();
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    return writer.write(image) ? buffer.data() : QByteArray();
}

QImage testPanorama()
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
    return image;
}

// A panorama at 16 bits, with values between the 8-bit ones (large enough to be read back as a
// photo).
QImage deepPanorama()
{
    QImage image(128, 80, QImage::Format_RGBX64);
    for (int y = 0; y < image.height(); ++y) {
        auto *pixels = reinterpret_cast<quint16 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            pixels[4 * x] = quint16(x * 511);
            pixels[4 * x + 1] = quint16(y * 800 + x);
            pixels[4 * x + 2] = quint16((x * y * 37) % 65536);
            pixels[4 * x + 3] = 65535;
        }
    }
    return image;
}

// Every entry under dir with its bytes (regular files) or its kind, to show that nothing was
// created, replaced or truncated.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        entries.insert(path, info.isDir() ? QByteArray("<dir>")
                             : info.isFile() ? fileBytes(path)
                                             : QByteArray("<other>"));
    }
    return entries;
}

const QString jpegFilter = QStringLiteral("JPEG (*.jpg *.jpeg)");
const QString bmpFilter = QStringLiteral("BMP (*.bmp)");
const QString pngFilter = QStringLiteral("PNG (*.png)");
const QString tiffFilter = QStringLiteral("TIFF (*.tif *.tiff)");

} // namespace

class TestSaving : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void preselectedFilter_data();
    void preselectedFilter();
    void saveAsWritesBySuffix_data();
    void saveAsWritesBySuffix();
    void noSuffixAsksBeforeReplacing();
    void proposedBesideTheFirstPhoto_data();
    void proposedBesideTheFirstPhoto();
    void sixteenBitPanorama_data();
    void sixteenBitPanorama();
    void qualityDialogRejected();
    void failedWrites_data();
    void failedWrites();
    void saveRewritesCurrentFile();
    void lockedFolderWritableFile_data();
    void lockedFolderWritableFile();
    void closeWithPanorama_data();
    void closeWithPanorama();
    void storedQuality_data();
    void storedQuality();
    void profileTooLargeForTheFormat_data();
    void profileTooLargeForTheFormat();

private:
    // A fresh window holding a panorama the user has not saved.
    void showUnsavedPanorama(const QImage &image = testPanorama());
    QualityDlg *qualityDlg() { return MainWindowTestAccess(window).qualityDlg(); }
    QString storedValue() { return QSettings().value(QualitySetting::keyPath()).toString(); }

    QPointer<MainWindow> window;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ModalAnswerer> guard; // for a dialog that no call's answerer expects
};

void TestSaving::initTestCase()
{
    initTestEnvironment();
}

void TestSaving::init()
{
    QSettings().clear();
    guard = std::make_unique<ModalAnswerer>();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    window = new MainWindow;
    window->show();
}

void TestSaving::cleanup()
{
    delete window;
    dir.reset();
    guard.reset();
}

void TestSaving::showUnsavedPanorama(const QImage &image)
{
    MainWindowTestAccess(window).showPanorama(image);
    window->setWindowModified(true);
}

void TestSaving::preselectedFilter_data()
{
    QTest::addColumn<QString>("currentFile"); // empty: the window's start path, the Pictures folder
    QTest::addColumn<QString>("preselected");

    QTest::newRow("Pictures folder") << QString() << pngFilter;
    QTest::newRow("pano.JPG, suffix lower-cased") << QStringLiteral("pano.JPG") << jpegFilter;
    QTest::newRow("pano.png") << QStringLiteral("pano.png") << pngFilter;
    QTest::newRow("pano.bmp") << QStringLiteral("pano.bmp") << bmpFilter;
    QTest::newRow("pano.tiff") << QStringLiteral("pano.tiff") << tiffFilter;
    QTest::newRow("pano.TIF") << QStringLiteral("pano.TIF") << tiffFilter;
    QTest::newRow("pano.webp, no filter matches") << QStringLiteral("pano.webp") << jpegFilter;
    QTest::newRow("name without suffix") << QStringLiteral("pano") << pngFilter;
}

void TestSaving::preselectedFilter()
{
    QFETCH(QString, currentFile);
    QFETCH(QString, preselected);

    QCOMPARE(SaveFilters::filterString(),
             QStringLiteral("JPEG (*.jpg *.jpeg);;BMP (*.bmp);;PNG (*.png);;TIFF (*.tif *.tiff);;"));

    showUnsavedPanorama();
    if (!currentFile.isEmpty())
        window->setWindowFilePath(dir->filePath(currentFile));
    const QString startPath = window->windowFilePath();
    QCOMPARE(SaveFilters::preselected(startPath), preselected);

    QString title, selected;
    QStringList filters;
    ModalAnswerer answerer({ModalAnswerer::on<QFileDialog>([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        selected = dialog->selectedNameFilter();
        filters = dialog->nameFilters();
        dialog->reject();
    })});
    QVERIFY(!MainWindowTestAccess(window).saveAs());
    QCOMPARE(answerer.answered(), 1);

    QCOMPARE(title, QStringLiteral("Save As"));
    QCOMPARE(selected, preselected);
    QCOMPARE(filters.mid(0, 4), SaveFilters::all());
    QCOMPARE(SaveFilters::all(), QStringList({jpegFilter, bmpFilter, pngFilter, tiffFilter}));

    // A cancelled dialog changes nothing.
    QCOMPARE(window->windowFilePath(), startPath);
    QVERIFY(window->isWindowModified());
}

void TestSaving::saveAsWritesBySuffix_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("format");   // the format the file must be written in
    QTest::addColumn<bool>("asksQuality");
    QTest::addColumn<QString>("written");     // the file written, where it is not fileName

    const QString same;
    QTest::newRow("JPEG") << jpegFilter << QStringLiteral("pano.jpg") << QByteArray("jpg") << true << same;
    QTest::newRow("JPEG, .jpeg") << jpegFilter << QStringLiteral("pano.jpeg") << QByteArray("jpg") << true << same;
    QTest::newRow("BMP") << bmpFilter << QStringLiteral("pano.bmp") << QByteArray("bmp") << false << same;
    QTest::newRow("PNG") << pngFilter << QStringLiteral("pano.png") << QByteArray("png") << false << same;
    QTest::newRow("PNG filter, .jpg name") << pngFilter << QStringLiteral("pano.jpg") << QByteArray("jpg") << false << same;
    QTest::newRow("JPEG filter, .png name") << jpegFilter << QStringLiteral("pano.png") << QByteArray("png") << true << same;
    QTest::newRow("TIFF") << tiffFilter << QStringLiteral("pano.tif") << QByteArray("tif") << false << same;
    QTest::newRow("TIFF, .tiff") << tiffFilter << QStringLiteral("pano.tiff") << QByteArray("tif") << false << same;
    // A name typed without a suffix gets the chosen filter's.
    QTest::newRow("JPEG filter, no suffix") << jpegFilter << QStringLiteral("pano") << QByteArray("jpg") << true
                                            << QStringLiteral("pano.jpg");
    QTest::newRow("BMP filter, no suffix") << bmpFilter << QStringLiteral("pano") << QByteArray("bmp") << false
                                           << QStringLiteral("pano.bmp");
    QTest::newRow("TIFF filter, no suffix") << tiffFilter << QStringLiteral("pano") << QByteArray("tif") << false
                                            << QStringLiteral("pano.tif");
}

void TestSaving::saveAsWritesBySuffix()
{
    QFETCH(QString, filter);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, format);
    QFETCH(bool, asksQuality);
    QFETCH(QString, written);

    const QImage image = testPanorama();
    showUnsavedPanorama(image);
    // The slider was moved in an earlier, cancelled quality dialog: its value is what the next
    // save uses unless the dialog is accepted with another one; the stored default stays.
    qualityDlg()->slider->setValue(55);
    const QString typed = dir->filePath(fileName);
    const QString path = dir->filePath(written.isEmpty() ? fileName : written);

    ModalAnswerer answerer({
        ModalAnswerer::on<QFileDialog>([&](QFileDialog *dialog) { answerFileDialog(dialog, filter, typed); }),
        ModalAnswerer::on<QualityDlg>([](QualityDlg *dialog) {
            dialog->slider->setValue(37);
            dialog->accept();
        }),
    });
    QVERIFY(MainWindowTestAccess(window).saveAs());
    QCOMPARE(answerer.answered(), asksQuality ? 2 : 1);

    const int quality = asksQuality ? 37 : 55;
    QCOMPARE(MainWindowTestAccess(window).defaultQuality(), asksQuality ? 37 : 80);
    QCOMPARE(fileBytes(path), encoded(image, format, quality));
    QVERIFY(!window->isWindowModified());
    QCOMPARE(window->windowFilePath(), QFileInfo(path).canonicalFilePath());
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("File saved"));
}

// The suffix is added before the dialog looks for a file to replace: "pano" with JPEG chosen asks
// about pano.jpg.
void TestSaving::noSuffixAsksBeforeReplacing()
{
    showUnsavedPanorama();
    const QString existing = dir->filePath(QStringLiteral("pano.jpg"));
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("the user's earlier panorama");
    file.close();

    QString question;
    ModalAnswerer answerer({ModalAnswerer::on<QFileDialog>([&](QFileDialog *dialog) {
        ModalAnswerer replace({ModalAnswerer::on<QMessageBox>([&](QMessageBox *box) {
            question = box->text();
            box->button(QMessageBox::No)->click();
        })});
        answerFileDialog(dialog, jpegFilter, dir->filePath(QStringLiteral("pano")));
        QTRY_COMPARE(replace.answered(), 1);
        QVERIFY(dialog->isVisible()); // No: the dialog stays for another name
        dialog->reject();
    })});
    QVERIFY(!MainWindowTestAccess(window).saveAs());
    QCOMPARE(answerer.answered(), 1);
    QVERIFY2(question.contains(QStringLiteral("pano.jpg")), qPrintable(question));
    QCOMPARE(fileBytes(existing), QByteArray("the user's earlier panorama"));
}

void TestSaving::proposedBesideTheFirstPhoto_data()
{
    QTest::addColumn<QString>("firstPhoto");  // the shown panorama's, in the folder "trip"
    QTest::addColumn<QStringList>("taken");   // files already in that folder
    QTest::addColumn<QString>("proposed");    // the name the dialog proposes there
    QTest::addColumn<QString>("filter");      // and the filter it has chosen

    QTest::newRow("camera JPEGs") << "IMG_0001.JPG" << QStringList() << "IMG_0001-panorama.jpg" << jpegFilter;
    QTest::newRow("PNG scans") << "scan 7.png" << QStringList() << "scan 7-panorama.png" << pngFilter;
    QTest::newRow("TIFF, spelled .TIFF") << "frame.TIFF" << QStringList() << "frame-panorama.tif" << tiffFilter;
    // A format read but not written: as Save As would save without the photo (PNG for a folder).
    QTest::newRow("GIF") << "loop.gif" << QStringList() << "loop-panorama.png" << pngFilter;
    QTest::newRow("name taken") << "IMG_0001.JPG" << QStringList{"IMG_0001-panorama.jpg"}
                                << "IMG_0001-panorama-2.jpg" << jpegFilter;
}

// The first Save As of a stitched panorama starts in its first photo's folder with a name from
// that photo, in its format; once written, Save As proposes the file written.
void TestSaving::proposedBesideTheFirstPhoto()
{
    QFETCH(QString, firstPhoto);
    QFETCH(QStringList, taken);
    QFETCH(QString, proposed);
    QFETCH(QString, filter);

    const QString trip = dir->filePath(QStringLiteral("trip"));
    QVERIFY(QDir().mkpath(trip));
    for (const QString &name : taken)
        QVERIFY(QFile(trip + QLatin1Char('/') + name).open(QIODevice::WriteOnly));
    showUnsavedPanorama();
    MainWindowTestAccess(window).panoramaFirstPhoto() = trip + QLatin1Char('/') + firstPhoto;

    QString folder, name, chosen, second;
    std::vector<ModalAnswerer::Handler> handlers{ModalAnswerer::on<QFileDialog>([&](QFileDialog *dialog) {
        folder = dialog->directory().absolutePath();
        name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        chosen = dialog->selectedNameFilter();
        static_cast<QDialog *>(dialog)->accept(); // as proposed
    })};
    if (filter == jpegFilter)
        handlers.push_back(ModalAnswerer::on<QualityDlg>([](QualityDlg *dialog) { dialog->accept(); }));
    handlers.push_back(ModalAnswerer::on<QFileDialog>([&](QFileDialog *dialog) {
        second = QDir(dialog->directory()).filePath(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text());
        dialog->reject();
    }));
    ModalAnswerer answerer(handlers);
    QVERIFY(MainWindowTestAccess(window).saveAs());
    QVERIFY(!MainWindowTestAccess(window).saveAs());
    QCOMPARE(answerer.answered(), int(handlers.size()));

    QCOMPARE(folder, QDir(trip).absolutePath());
    QCOMPARE(name, proposed);
    QCOMPARE(chosen, filter);
    const QString written = trip + QLatin1Char('/') + proposed;
    QVERIFY(QFileInfo(written).size() > 0);
    QCOMPARE(window->windowFilePath(), QFileInfo(written).canonicalFilePath());
    QCOMPARE(QFileInfo(second).canonicalFilePath(), QFileInfo(written).canonicalFilePath());
}

void TestSaving::sixteenBitPanorama_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("sixteen"); // the file holds 16 bits

    QTest::newRow("TIFF") << tiffFilter << QStringLiteral("pano.tif") << true;
    QTest::newRow("PNG") << pngFilter << QStringLiteral("pano.png") << true;
    QTest::newRow("JPEG") << jpegFilter << QStringLiteral("pano.jpg") << false;
}

// A panorama of 16 bits a channel is shown at 8, and Save As writes its 16 bits where the
// format holds them, the nearest 8-bit values where it does not.
void TestSaving::sixteenBitPanorama()
{
    QFETCH(QString, filter);
    QFETCH(QString, fileName);
    QFETCH(bool, sixteen);

    const QImage image = deepPanorama();
    showUnsavedPanorama(image);
    const QImage *shown = MainWindowTestAccess(window).imageViewer()->image();
    QVERIFY(shown);
    QCOMPARE(shown->format(), QImage::Format_RGB32);
    QCOMPARE(shown->size(), image.size());

    const QString path = dir->filePath(fileName);
    ModalAnswerer answerer({
        ModalAnswerer::on<QFileDialog>([&](QFileDialog *dialog) { answerFileDialog(dialog, filter, path); }),
        ModalAnswerer::on<QualityDlg>([](QualityDlg *dialog) { dialog->accept(); }),
    });
    QVERIFY(MainWindowTestAccess(window).saveAs());
    const Engine::PhotoReader::Result back = Engine::PhotoReader::read(path);
    QVERIFY(back.succeeded());
    QCOMPARE(back.image.depth(), sixteen ? 64 : 32);
    if (sixteen)
        QCOMPARE(back.image.convertToFormat(QImage::Format_RGBX64), image);
}

void TestSaving::qualityDialogRejected()
{
    showUnsavedPanorama();
    const QString startPath = window->windowFilePath();
    const QString path = dir->filePath(QStringLiteral("pano.jpg"));

    ModalAnswerer answerer({
        ModalAnswerer::on<QFileDialog>([&](QFileDialog *dialog) { answerFileDialog(dialog, jpegFilter, path); }),
        ModalAnswerer::on<QualityDlg>([](QualityDlg *dialog) {
            dialog->slider->setValue(42);
            dialog->reject();
        }),
    });
    QVERIFY(!MainWindowTestAccess(window).saveAs());
    QCOMPARE(answerer.answered(), 2);

    QVERIFY(!QFile::exists(path));
    QVERIFY(window->isWindowModified());
    QCOMPARE(window->windowFilePath(), startPath);
    QCOMPARE(MainWindowTestAccess(window).defaultQuality(), 80);
    QCOMPARE(qualityDlg()->slider->value(), 42); // the slider stays where the user left it
}

void TestSaving::failedWrites_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("reason"); // the start of the box's informative text; %T the folder

    const QString suffixes = QStringLiteral("The name must end in one of .jpg, .jpeg, .bmp, .png, .tif, .tiff.");
    const QString notAFile = QStringLiteral("It is not a regular file.");
    QTest::newRow("folder as the name") << QStringLiteral("pano.png") << QStringLiteral("folder") << notAFile;
    QTest::newRow("read-only folder") << QStringLiteral("locked/pano.png") << QStringLiteral("read-only folder")
                                      << QStringLiteral("The folder %T/locked does not take a new file");
    QTest::newRow("missing folder") << QStringLiteral("missing/pano.png") << QString()
                                    << QStringLiteral("The folder %T/missing does not exist.");
    QTest::newRow("no suffix") << QStringLiteral("pano") << QString() << suffixes;
    QTest::newRow("unknown suffix") << QStringLiteral("pano.xyz") << QString() << suffixes;
    // Formats the image library knows but the program does not write: an icon would be shrunk.
    QTest::newRow("icon suffix") << QStringLiteral("pano.ico") << QString() << suffixes;
    QTest::newRow("portable pixmap suffix") << QStringLiteral("pano.ppm") << QString() << suffixes;
    QTest::newRow("no image in the view") << QStringLiteral("pano.png") << QStringLiteral("no image")
                                          << QStringLiteral("There is no picture to write.");
    QTest::newRow("too wide for JPEG over an existing file")
        << QStringLiteral("pano.jpg") << QStringLiteral("too wide for JPEG")
        << QStringLiteral("The panorama is %1 x 1 pixels, but a JPEG file holds at most %2 pixels a side. Save it as "
                          "TIFF (.tif)")
               .arg(QLocale().toString(65501), QLocale().toString(65500));
    QTest::newRow("unknown suffix over an existing file") << QStringLiteral("notes.txt") << QStringLiteral("existing file")
                                                          << suffixes;
    QTest::newRow("pipe as the name") << QStringLiteral("pano.png") << QStringLiteral("pipe") << notAFile;
}

void TestSaving::failedWrites()
{
    QFETCH(QString, fileName);
    QFETCH(QString, fixture);
    QFETCH(QString, reason);

    const QString path = dir->filePath(fileName);
    reason.replace(QLatin1String("%T"), dir->path());
    showUnsavedPanorama();
    if (fixture == QLatin1String("folder")) {
        QVERIFY(QDir(dir->path()).mkdir(fileName));
    } else if (fixture == QLatin1String("read-only folder")) {
        const QString locked = dir->filePath(QStringLiteral("locked"));
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("locked")));
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        QFile probe(locked + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("Permissions do not stop this user from writing (running as root?)");
        }
    } else if (fixture == QLatin1String("no image")) {
        MainWindowTestAccess(window).clearPanorama();
    } else if (fixture == QLatin1String("too wide for JPEG") || fixture == QLatin1String("existing file")) {
        if (fixture == QLatin1String("too wide for JPEG"))
            showUnsavedPanorama(QImage(65501, 1, QImage::Format_RGB32)); // beyond the encoder's limit
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("the user's earlier panorama");
    } else if (fixture == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    const QMap<QString, QByteArray> before = snapshot(dir->path());
    const QString startPath = window->windowFilePath();

    QString text, title, informative;
    QList<QAbstractButton *> buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    ModalAnswerer answerer({ModalAnswerer::on<QMessageBox>([&](QMessageBox *box) {
        text = box->text();
        informative = box->informativeText();
        title = box->windowTitle();
        buttons = box->buttons();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    })});
    QVERIFY(!MainWindowTestAccess(window).saveFile(path, 80));
    QCOMPARE(answerer.answered(), 1);

    QCOMPARE(text, QStringLiteral("Cannot write file %1.").arg(path));
    QVERIFY2(informative.startsWith(reason), qPrintable(informative));
    QCOMPARE(title, QString());
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(window->windowFilePath(), startPath);
    QVERIFY(window->isWindowModified());
    // Nothing created, replaced or truncated, and no temporary left behind.
    QCOMPARE(snapshot(dir->path()), before);
}

// A folder that takes no new file, holding a file the user may write: the file can only be
// overwritten in place, which loses it if the write fails, so the user is asked first. Root may
// write anywhere: there the test's own thread takes an ordinary user's file access (setfsuid).
void TestSaving::lockedFolderWritableFile_data()
{
    QTest::addColumn<bool>("overwrite");

    QTest::newRow("overwrite in place") << true;
    QTest::newRow("keep the file") << false;
}

void TestSaving::lockedFolderWritableFile()
{
    QFETCH(bool, overwrite);

    const QString locked = dir->filePath(QStringLiteral("locked"));
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("locked")));
    const QString path = locked + QStringLiteral("/pano.png");
    QFile existing(path);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("the user's earlier panorama");
    existing.close();
    const auto everyone = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner | QFile::ExeGroup
                          | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir->path(), everyone | QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    QVERIFY(QFile::setPermissions(locked, everyone));
    const bool asUser = ::geteuid() == 0;
    if (asUser) {
        ::setfsgid(65534);
        ::setfsuid(65534);
    }
    bool restored = false;
    const auto restore = [&] {
        if (restored)
            return;
        restored = true;
        if (asUser) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const auto restoredAtLast = qScopeGuard(restore);
    QFile probe(locked + QStringLiteral("/probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QSKIP("Permissions do not stop this user from writing");
    }

    const QImage image = testPanorama();
    showUnsavedPanorama(image);
    QString question;
    ModalAnswerer answerer({ModalAnswerer::on<QMessageBox>([&](QMessageBox *box) {
        question = box->text();
        box->button(overwrite ? QMessageBox::Yes : QMessageBox::No)->click();
    })});
    const bool saved = MainWindowTestAccess(window).saveFile(path, 80);
    restore();
    QCOMPARE(answerer.answered(), 1);
    QVERIFY2(question.startsWith(QStringLiteral("The folder of %1 does not take a new file, so the file can only be "
                                                "overwritten in place: if writing fails or is interrupted, the existing "
                                                "file is lost.")
                                     .arg(path)),
             qPrintable(question));
    QCOMPARE(saved, overwrite);
    QCOMPARE(fileBytes(path), overwrite ? encoded(image, "png", 80) : QByteArray("the user's earlier panorama"));
    QCOMPARE(window->isWindowModified(), !overwrite);
    QCOMPARE(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("pano.png")));
}

void TestSaving::saveRewritesCurrentFile()
{
    const QImage image = testPanorama();
    showUnsavedPanorama(image);

    // Before any write the current path is the Pictures folder: no file to write to.
    ModalAnswerer answerer({ModalAnswerer::on<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); })});
    QVERIFY(!MainWindowTestAccess(window).save());
    QCOMPARE(answerer.answered(), 1);

    // The current file is kept as a canonical path, links and dot components resolved.
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("real")));
    QVERIFY(QFile::link(dir->filePath(QStringLiteral("real")), dir->filePath(QStringLiteral("link"))));
    QVERIFY(MainWindowTestAccess(window).saveFile(dir->filePath(QStringLiteral("link/../link/pano.jpg")), 80));
    const QString saved = dir->filePath(QStringLiteral("real/pano.jpg"));
    QCOMPARE(window->windowFilePath(), QFileInfo(saved).canonicalFilePath());

    window->setWindowModified(true);
    QVERIFY(MainWindowTestAccess(window).save());
    QCOMPARE(fileBytes(saved), encoded(image, "jpg", 0));
    QVERIFY(!window->isWindowModified());
}

void TestSaving::closeWithPanorama_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("answer");      // the question's button, or "Escape"
    QTest::addColumn<QString>("saveAsName");  // typed into the file dialog; empty: cancel it
    QTest::addColumn<bool>("closes");

    QTest::newRow("nothing unsaved") << false << QString() << QString() << true;
    QTest::newRow("No") << true << QStringLiteral("No") << QString() << true;
    QTest::newRow("Cancel") << true << QStringLiteral("Cancel") << QString() << false;
    QTest::newRow("Escape") << true << QStringLiteral("Escape") << QString() << false;
    QTest::newRow("Yes, dialog cancelled") << true << QStringLiteral("Yes") << QString() << false;
    QTest::newRow("Yes, write fails") << true << QStringLiteral("Yes") << QStringLiteral("pano.xyz") << false;
    QTest::newRow("Yes, saved") << true << QStringLiteral("Yes") << QStringLiteral("pano.png") << true;
}

void TestSaving::closeWithPanorama()
{
    QFETCH(bool, modified);
    QFETCH(QString, answer);
    QFETCH(QString, saveAsName);
    QFETCH(bool, closes);

    showUnsavedPanorama();
    window->setWindowModified(modified);
    MainWindowTestAccess(window).defaultQuality() = 42;
    const QString path = saveAsName.isEmpty() ? QString() : dir->filePath(saveAsName);

    QString text, title;
    QStringList buttonTexts;
    QString defaultText, escapeText;
    QString failure;
    // The question; after Yes the file dialog; after a failed write the warning about it.
    ModalAnswerer answerer({
        ModalAnswerer::on<QMessageBox>([&](QMessageBox *box) {
            text = box->text();
            title = box->windowTitle();
            for (QAbstractButton *button : box->buttons())
                buttonTexts << button->text();
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            escapeText = box->escapeButton() ? box->escapeButton()->text() : QString();
            if (answer == QLatin1String("Escape")) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == answer)
                    button->click();
            }
        }),
        ModalAnswerer::on<QFileDialog>([&](QFileDialog *dialog) {
            if (path.isEmpty())
                dialog->reject();
            else
                answerFileDialog(dialog, pngFilter, path);
        }),
        ModalAnswerer::on<QMessageBox>([&](QMessageBox *box) {
            failure = box->text();
            box->button(QMessageBox::Ok)->click();
        }),
    });

    window->close();
    const bool saving = answer == QLatin1String("Yes");
    const bool failedWrite = saving && !path.isEmpty() && !closes;
    QCOMPARE(answerer.answered(), !modified ? 0 : !saving ? 1 : failedWrite ? 3 : 2);
    if (modified) {
        QCOMPARE(text, QStringLiteral("The image has been modified.\nDo you want to save your changes?"));
        QCOMPARE(title, QString());
        QCOMPARE(buttonTexts, QStringList({"Yes", "No", "Cancel"}));
        QCOMPARE(defaultText, QStringLiteral("Yes"));
        QCOMPARE(escapeText, QStringLiteral("Cancel"));
    }
    if (!closes && !path.isEmpty())
        QCOMPARE(failure, QStringLiteral("Cannot write file %1.").arg(path)); // the name as typed
    if (closes && !path.isEmpty())
        QVERIFY(QFile::exists(path));

    // The quality is stored on every close attempt, a refused one too.
    QCOMPARE(storedValue(), QStringLiteral("42"));

    QTRY_COMPARE(window.isNull(), closes); // a closed window deletes itself
    if (!closes) {
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindowModified());
        QVERIFY(MainWindowTestAccess(window).imageViewer()->image());
    }
}

void TestSaving::storedQuality_data()
{
    QTest::addColumn<QVariant>("stored");    // invalid: nothing stored
    QTest::addColumn<int>("quality");        // defaultQuality after start, written back at close
    QTest::addColumn<int>("slider");

    QTest::newRow("empty store") << QVariant() << 80 << 80;
    QTest::newRow("55") << QVariant(55) << 55 << 55;
    QTest::newRow("not a number") << QVariant(QStringLiteral("high")) << 0 << 10;
    QTest::newRow("below 10") << QVariant(5) << 5 << 10;
    QTest::newRow("above 100") << QVariant(250) << 250 << 100;
}

void TestSaving::storedQuality()
{
    QFETCH(QVariant, stored);
    QFETCH(int, quality);
    QFETCH(int, slider);

    delete window;
    QSettings().clear();
    if (stored.isValid())
        QSettings().setValue(QualitySetting::keyPath(), stored);

    window = new MainWindow;
    QCOMPARE(MainWindowTestAccess(window).defaultQuality(), quality);
    QCOMPARE(qualityDlg()->slider->value(), slider);
    QStringList labels;
    for (QLabel *label : qualityDlg()->findChildren<QLabel *>())
        labels << label->text();
    QVERIFY2(labels.contains(QString::number(slider) + QLatin1Char('%')), qPrintable(labels.join(QLatin1Char(' '))));

    QVERIFY(window->close());
    QCOMPARE(storedValue(), QString::number(quality));
    // The settings file itself, the same text whichever toolkit wrote it.
    QFile file(QSettings().fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral("[%1]\n%2=%3\n").arg(QualitySetting::group(), QualitySetting::key()).arg(quality));
}

// A JPEG cannot carry a colour profile past 255 segments: the file is written without it, and
// the window says so once the file is saved. PNG carries it, with no word.
void TestSaving::profileTooLargeForTheFormat_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("said");
    QTest::newRow("JPEG") << "pano.jpg" << true;
    QTest::newRow("PNG") << "pano.png" << false;
}

void TestSaving::profileTooLargeForTheFormat()
{
    QFETCH(QString, fileName);
    QFETCH(bool, said);

    QByteArray profile = QColorSpace(QColorSpace::SRgb).iccProfile();
    const qint64 jpegMost = Engine::ImageFile::format(Engine::ImageFile::Kind::Jpeg).maxProfileBytes;
    profile += QByteArray(int(jpegMost) + 1 - profile.size(), '\0');
    qToBigEndian(quint32(profile.size()), profile.data());
    Engine::PanoramaMetadata metadata;
    metadata.colourSpace = QColorSpace::fromIccProfile(profile);
    QVERIFY(metadata.colourSpace.isValid());
    MainWindowTestAccess(window).showPanorama(testPanorama(), QImage(), metadata);

    const QString path = dir->filePath(fileName);
    QStringList warnings;
    ModalAnswerer answerer({ModalAnswerer::on<QMessageBox>([&](QMessageBox *box) {
        warnings << box->text();
        box->button(QMessageBox::Ok)->click();
    })});
    QVERIFY(MainWindowTestAccess(window).saveFile(path, 80));
    QCOMPARE(warnings.size(), said ? 1 : 0);
    if (said)
        QVERIFY2(warnings.first().contains(QStringLiteral("so %1 is written without it").arg(path)),
                 qPrintable(warnings.first()));
    const QImage written(path);
    QCOMPARE(written.size(), testPanorama().size());
    if (said)
        QVERIFY(!written.colorSpace().isValid());
}

QTEST_MAIN(TestSaving)
#include "tst_saving.moc"
