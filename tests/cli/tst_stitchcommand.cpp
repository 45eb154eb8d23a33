#include "cli/stitchcommand.h"
#include "engine/input/filename.h"
#include "engine/imagefile/imagefile.h"
#include "engine/crop/largestrectangle.h"
#include "engine/metadata/photometadata.h"
#include "engine/input/photoreader.h"
#include "engine/imagefile/qualitysetting.h"
#include "engine/job/stitchjob.h"

#include "common/failingadjuster.h"
#include "common/formatfixtures.h"
#include "common/metadatafixtures.h"
#include "common/metadatareadback.h"
#include "common/photofixtures.h"
#include "common/stitchtestdata.h"
#include "common/testsupport.h"

#include <QColorSpace>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <tiffio.h>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Engine;

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

QByteArray digest(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The pixels of a picture file: Qt reads JPEG and PNG, libtiff the TIFF files Qt cannot read here.
// Only the pixels: Qt 6 tells images apart by their colour spaces too.
QImage pixels(const QString &fileName)
{
    if (!fileName.endsWith(QLatin1String(".tif"))) {
        QImage image = QImage(fileName).convertToFormat(QImage::Format_RGB32);
        image.setColorSpace(QColorSpace());
        return image;
    }
    TIFF *tiff = TIFFOpen(QFile::encodeName(fileName).constData(), "r");
    if (!tiff)
        return QImage();
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    QImage image(int(width), int(height), QImage::Format_RGBA8888);
    const bool read = !image.isNull()
                      && TIFFReadRGBAImageOriented(tiff, width, height, reinterpret_cast<uint32_t *>(image.bits()),
                                                   ORIENTATION_TOPLEFT, 0) == 1;
    TIFFClose(tiff);
    return read ? image.convertToFormat(QImage::Format_RGB32) : QImage();
}

// A file under exactly these bytes, which QFile could not name.
bool writeBytes(const QByteArray &path, const QByteArray &bytes)
{
    const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    const bool written = ::write(descriptor, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(descriptor) == 0 && written;
}

QByteArray readBytes(const QByteArray &path)
{
    QFile file;
    const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0 || !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {};
    return file.readAll();
}

// Removes a folder and all in it by the names the system gives (QDir would lose the bytes that
// are no text and leave those files behind).
void removeFolder(const QByteArray &folder)
{
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray path = folder + '/' + name;
            struct stat info {};
            if (::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode))
                removeFolder(path);
            else
                ::unlink(path.constData());
        }
        ::closedir(dir);
    }
    ::rmdir(folder.constData());
}

// A folder's entries as the system names them.
QList<QByteArray> entriesOf(const QByteArray &folder)
{
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What the containers of a file's metadata blocks may add to the blocks' own bytes: segment
// and chunk headers, a TIFF's directory entries.
constexpr qint64 containerBytes = 160;

} // namespace

class TestStitchCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void stitchesLikeTheApp_data();
    void stitchesLikeTheApp();
    void photosThatDoNotJoin_data();
    void photosThatDoNotJoin();
    void saysWhichDrawJoined_data();
    void saysWhichDrawJoined();
    void everyPanorama_data();
    void everyPanorama();
    void failedGroupIsNamed();
    void usageErrors_data();
    void usageErrors();
    void optionsAndOperands_data();
    void optionsAndOperands();
    void unreadablePhoto();
    void readsPhotosAsTheAppDoes_data();
    void readsPhotosAsTheAppDoes();
    void helpAndVersion();
    void outputNames_data();
    void outputNames();
    void badInputs_data();
    void badInputs();
    void phonePhotoIsStitchedUpright();
    void cameraRawSetIsStitchedDeep();
    void refusesWhatMemoryCannotHold();
    void limitAboveWhatTheProcessCanHave();
    void fileNamesAreBytes_data();
    void fileNamesAreBytes();
    void lateWriteFailures_data();
    void lateWriteFailures();
    void lockedFolder_data();
    void lockedFolder();
    void temporaryFolder_data();
    void temporaryFolder();
    void interruptedRun_data();
    void interruptedRun();
    void progressLineOnATerminal();
    void storedQualityIsTheDefault();
    void keepsPhotoMetadata_data();
    void keepsPhotoMetadata();
    void colourProfiles_data();
    void colourProfiles();

private:
    Run run(const QStringList &arguments, const QStringList &prefix = {});
    // The weir photos at three times their sides, made once: composed in bands under 850M.
    QStringList largePhotos();

    QTemporaryDir temp;
    QString configHome;
};

void TestStitchCommand::initTestCase()
{
    initTestEnvironment();
    VERIFY_TEST_PHOTOS();
    QVERIFY(temp.isValid());
    configHome = temp.filePath(QStringLiteral("config"));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty(),
             "exiftool reads the files back: install libimage-exiftool-perl (tools/packages.sh)");
}

Run TestStitchCommand::run(const QStringList &arguments, const QStringList &prefix)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // No display: the tool must not need one.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    const QString program = QStringLiteral(VISTAMOSAICER_STITCH_EXE);
    if (prefix.isEmpty())
        process.start(program, arguments);
    else
        process.start(prefix.first(), prefix.mid(1) + QStringList(program) + arguments);
    Run result;
    if (!process.waitForFinished(120000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void TestStitchCommand::stitchesLikeTheApp_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("whole panorama") << QStringList();
    QTest::newRow("--crop auto") << QStringList({"--crop", "auto"});
}

void TestStitchCommand::stitchesLikeTheApp()
{
    QFETCH(QStringList, options);
    const bool autoCrop = !options.isEmpty();

    const QStringList photos = {StitchTestData::weirPath("weir_1"), StitchTestData::weirPath("weir_2"),
                                StitchTestData::weirPath("weir_3")};
    const QString output = temp.filePath(QStringLiteral("weir.png"));
    const Run result = run(options + QStringList({"--surface", "cylindrical", "-o", output}) + photos);
    QCOMPARE(result.exitCode, 0);

    // One line per step: each photo, the stitch, the crop, the write.
    for (const QString &photo : photos)
        QVERIFY2(result.err.contains(QStringLiteral("Loaded ") + photo), qPrintable(result.err));
    QVERIFY(result.err.contains(QStringLiteral("Stitching 3 photos onto the cylindrical surface")));
    QCOMPARE(result.err.contains(QStringLiteral("Cropping to the covered ")), autoCrop);
    QVERIFY(result.err.contains(QStringLiteral("Writing ") + output));
    // Not a terminal: no progress line drawn over itself.
    QVERIFY(!result.err.contains(QLatin1Char('\r')));

    // The same pixels as the app's job on the same photos (PNG keeps them exactly); cut to the
    // largest covered rectangle when asked.
    QVector<QImage> sources;
    for (const QString &photo : photos)
        sources << QImage(photo);
    const StitchResult expected = runStitchJob(sources, QStringLiteral("cylindrical"));
    QVERIFY(expected.succeeded());
    const QRect kept = autoCrop ? largestCoveredRectangle(expected.coverage) : expected.panorama.rect();
    QVERIFY(kept.isValid());
    if (autoCrop)
        QVERIFY(kept.width() < expected.panorama.width() && kept.height() < expected.panorama.height());
    const QImage written(output);
    QCOMPARE(written.size(), kept.size());
    QCOMPARE(written.convertToFormat(QImage::Format_RGB32), expected.panorama.copy(kept));

    // And the same file as the app saves, though this process has a screen and the tool none.
    const QString saved = temp.filePath(QStringLiteral("weir-app.png"));
    QVERIFY(Engine::ImageFile::write(expected.panorama.copy(kept), saved, QualitySetting::defaultQuality));
    QCOMPARE(digest(output), digest(saved));
}

void TestStitchCommand::photosThatDoNotJoin_data()
{
    QTest::addColumn<QStringList>("photos");

    const QString weir1 = StitchTestData::weirPath("weir_1");
    QTest::newRow("unrelated photos") << QStringList{weir1, StitchTestData::weirPath("weir_noise")};
    QTest::newRow("the same photo twice") << QStringList{weir1, weir1};
    QTest::newRow("one photo") << QStringList{weir1};
}

void TestStitchCommand::photosThatDoNotJoin()
{
    QFETCH(QStringList, photos);

    const QString output = temp.filePath(QStringLiteral("none.png"));
    const Run result = run(QStringList{QStringLiteral("-o"), output} + photos);
    QCOMPARE(result.exitCode, 1);
    // The real cause, not the window's one sentence for every failed registration.
    QVERIFY2(result.err.contains(QStringLiteral("Cannot stitch: too few of the photos match each other.")),
             qPrintable(result.err));
    QVERIFY2(!result.err.contains(QStringLiteral("not enough key points")), qPrintable(result.err));
    QVERIFY(!QFile::exists(output));
}

// A registration draw that fails is reported with the next one tried, and the draw that
// joined the photos is named; when every draw fails the photos cannot be stitched.
void TestStitchCommand::saysWhichDrawJoined_data()
{
    QTest::addColumn<QStringList>("photos");
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");

    const QStringList pair{StitchTestData::weirPath("weir_1"), StitchTestData::weirPath("weir_2")};
    QTest::newRow("second draw joins")
        << pair << 1 << 0
        << QStringList{"Registration with draw 1 of 4 failed (the camera adjustment failed); trying draw 2...",
                       "Registered with draw 2 of 4."};
    QTest::newRow("every draw fails")
        << pair << 4 << 1
        << QStringList{"Registration with draw 1 of 4 failed (the camera adjustment failed); trying draw 2...",
                       "Registration with draw 2 of 4 failed (the camera adjustment failed); trying draw 3...",
                       "Registration with draw 3 of 4 failed (the camera adjustment failed); trying draw 4...",
                       "vistamosaicer-stitch: Cannot stitch: every registration draw (4) failed in the camera "
                       "adjustment."};
    QTest::newRow("a photo left out")
        << pair + QStringList{StitchTestData::weirPath("weir_noise")} << 0 << 0
        << QStringList{"Registration with draw 1 of 4 joined 2 of 3 photos; trying draw 2...",
                       "Registered with draw 1 of 4 (2 of 3 photos joined)."};
}

void TestStitchCommand::saysWhichDrawJoined()
{
    QFETCH(QStringList, photos);
    QFETCH(int, failures);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);

    const QString output = temp.filePath(QStringLiteral("retried.png"));
    QFile::remove(output);
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    const QStringList arguments = QStringList{QStringLiteral("vistamosaicer-stitch"), QStringLiteral("--surface"),
                                              QStringLiteral("cylindrical"), QStringLiteral("-o"), output}
                                  + photos;
    const int code = StitchCommand::run(arguments, out, err,
                                        [&](cv::Stitcher &stitcher) { FailingAdjuster::install(stitcher, failures); });
    QCOMPARE(code, exitCode);
    QStringList progress = errText.split(QLatin1Char('\n'));
    progress.erase(std::remove_if(progress.begin(), progress.end(),
                                  [](const QString &line) {
                                      return !line.contains(QLatin1String("draw"))
                                             && !line.contains(QLatin1String("Cannot stitch"));
                                  }),
                   progress.end());
    QCOMPARE(progress, lines);
    QCOMPARE(QFile::exists(output), exitCode == 0);
}

// Mixed sets: --all writes one file per group in order of its first photo and names what went
// where and what joined nothing; the single panorama names what it left out. A set of one
// panorama gives the single panorama's bytes either way.
void TestStitchCommand::everyPanorama_data()
{
    QTest::addColumn<QStringList>("photos"); // w1..w3 weir, n the weir noise photo, f1..f4 flower
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");  // the standard output of --all, %1 for the pattern's number
    QTest::addColumn<QString>("single");     // the standard output of the single panorama

    QTest::newRow("two groups") << QStringList{"f1", "w1", "n", "f2", "w2", "f3", "w3", "f4"} << 0
                                << QStringList{"%1: f1, f2, f3, f4", "%2: w1, w2, w3", "joined nothing: n"}
                                << "4 of 8 photos were joined; left out: w1, n, w2, w3\n";
    QTest::newRow("one group and strays") << QStringList{"n", "w1", "w2", "f1", "w3"} << 0
                                          << QStringList{"%1: w1, w2, w3", "joined nothing: n, f1"}
                                          << "3 of 5 photos were joined; left out: n, f1\n";
    QTest::newRow("all strays") << QStringList{"w1", "f1", "n"} << 1 << QStringList{"joined nothing: w1, f1, n"}
                                << "";
    QTest::newRow("a group of two") << QStringList{"w3", "n", "w2"} << 0
                                    << QStringList{"%1: w3, w2", "joined nothing: n"}
                                    << "2 of 3 photos were joined; left out: n\n";
}

void TestStitchCommand::everyPanorama()
{
    QFETCH(QStringList, photos);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    QFETCH(QString, single);

    // Short names in the output stand for the files given.
    QStringList files;
    for (const QString &photo : photos) {
        files << (photo == QLatin1String("n")    ? StitchTestData::weirPath(QStringLiteral("weir_noise"))
                  : photo.startsWith(QLatin1Char('w')) ? StitchTestData::weirPath(QStringLiteral("weir_") + photo.mid(1))
                                                   : StitchTestData::flowerPath(photo.mid(1).toInt()));
    }
    const auto shortNames = [&](QString text) {
        for (int i = 0; i < photos.size(); ++i)
            text.replace(files[i], photos[i]);
        return text;
    };
    const QString folder = temp.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString pattern = folder + QStringLiteral("/pano-%d.png");
    const auto numbered = [&](int number) { return QString(pattern).replace(QLatin1String("%d"), QString::number(number)); };

    const Run all = run(QStringList{QStringLiteral("--all"), QStringLiteral("-o"), pattern} + files);
    QCOMPARE(all.exitCode, exitCode);
    QString expected;
    for (const QString &line : lines)
        expected += QString(line).replace(QLatin1String("%1"), numbered(1)).replace(QLatin1String("%2"), numbered(2)) + '\n';
    QCOMPARE(shortNames(all.out), expected);
    const int panoramas = lines.size() - 1;
    for (int number = 1; number <= 3; ++number)
        QVERIFY2(QFile::exists(numbered(number)) == (number <= panoramas), qPrintable(numbered(number)));

    const QString output = folder + QStringLiteral("/single.png");
    const Run one = run(QStringList{QStringLiteral("-o"), output} + files);
    QCOMPARE(one.exitCode, exitCode);
    QCOMPARE(shortNames(one.out), single);
    if (panoramas == 1)
        QCOMPARE(digest(numbered(1)), digest(output));
}

// A group whose every draw fails is named on the standard output with the reason, beside the
// panorama of the group that joined.
void TestStitchCommand::failedGroupIsNamed()
{
    // The library's adjustment, refusing every group of four photos (the flower's).
    class RefusingAdjuster : public cv::detail::BundleAdjusterRay
    {
        bool estimate(const std::vector<cv::detail::ImageFeatures> &features,
                      const std::vector<cv::detail::MatchesInfo> &pairwise,
                      std::vector<cv::detail::CameraParams> &cameras) override
        {
            return features.size() != 4 && cv::detail::BundleAdjusterRay::estimate(features, pairwise, cameras);
        }
    };
    QStringList files;
    for (int i = 1; i <= 3; ++i)
        files << StitchTestData::weirPath(QStringLiteral("weir_%1").arg(i));
    for (int i = 1; i <= 4; ++i)
        files << StitchTestData::flowerPath(i);
    const QString pattern = temp.filePath(QStringLiteral("refused-%d.png"));
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    const int code = StitchCommand::run(QStringList{QStringLiteral("vistamosaicer-stitch"), QStringLiteral("--all"),
                                                    QStringLiteral("-o"), pattern} + files,
                                        out, err, [](cv::Stitcher &stitcher) {
                                            stitcher.setBundleAdjuster(cv::makePtr<RefusingAdjuster>());
                                        });
    QCOMPARE(code, 0);
    out.flush();
    QCOMPARE(outText, QString(QString(pattern).replace(QLatin1String("%d"), QStringLiteral("1")) + ": "
                              + files.mid(0, 3).join(QStringLiteral(", ")) + "\nnot stitched: "
                              + files.mid(3).join(QStringLiteral(", "))
                              + " (Cannot stitch: every registration draw (4) failed in the camera adjustment.)\n"));
}

void TestStitchCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QString photo = StitchTestData::weirPath("weir_1");
    QTest::newRow("unknown surface") << QStringList({"--surface", "Spherical", "-o", "out.png", photo, photo})
                                     << "unknown surface \"Spherical\"";
    QTest::newRow("quality not a number") << QStringList({"--quality", "high", "-o", "out.jpg", photo, photo})
                                          << "not \"high\"";
    QTest::newRow("quality too low") << QStringList({"--quality", "9", "-o", "out.jpg", photo, photo}) << "not \"9\"";
    QTest::newRow("quality too high") << QStringList({"--quality", "101", "-o", "out.jpg", photo, photo})
                                      << "not \"101\"";
    QTest::newRow("no output") << QStringList({photo, photo}) << "no output file given";
    QTest::newRow("output without a known suffix") << QStringList({"-o", "out.tga", photo, photo})
                                                   << "the output name must end in .jpg, .jpeg, .bmp, .png, .tif or .tiff, not \"out.tga\"";
    QTest::newRow("no photos") << QStringList({"-o", "out.png"}) << "no photos given";
    QTest::newRow("unknown crop") << QStringList({"--crop", "manual", "-o", "out.png", photo, photo})
                                  << "the only crop is \"auto\", not \"manual\"";
    QTest::newRow("unknown option") << QStringList({"--fast", "-o", "out.png", photo}) << "Unknown option 'fast'";
    QTest::newRow("memory limit without a unit we know")
        << QStringList({"--memory-limit", "2X", "-o", "out.png", photo, photo})
        << "the memory limit must be a size such as 2G, 512M or 1.5G, not \"2X\"";
    QTest::newRow("memory limit of nothing") << QStringList({"--memory-limit", "0", "-o", "out.png", photo, photo})
                                             << "not \"0\"";
    QTest::newRow("--all without a number in the output")
        << QStringList({"--all", "-o", "trip.jpg", photo, photo})
        << "with --all the output name must hold %d, where each panorama's number goes (%%d for a percent sign and a "
           "d), not \"trip.jpg\"";
    QTest::newRow("--all without a known suffix") << QStringList({"--all", "-o", "trip-%d.tga", photo, photo})
                                                  << "the output name must end in";
}

void TestStitchCommand::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("Usage: vistamosaicer-stitch")), qPrintable(result.err));
    QVERIFY(!result.err.contains(QStringLiteral("Stitching")));
}

// Options and operands as a careless script gives them: a file named like an option among
// globbed photos, an option given twice, photos named like options after --, a quality a format
// has no use for, and --all's names (a literal percent sign, a number in the folder part, a
// folder named like a later output, bytes and a newline in the pattern). Each ends with its own
// exit code and message, and no photo is ever written over.
void TestStitchCommand::optionsAndOperands_data()
{
    QTest::addColumn<QStringList>("arguments"); // in a folder of a.jpg b.jpg c.jpg (weir), n.jpg (noise), files
                                                // named -o and --all (weir_1), folders out-1 and q-2.png
    QTest::addColumn<bool>("printfPattern");    // the first argument is a pattern for printf, given to -o of --all
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");           // a line of the standard error
    QTest::addColumn<QString>("out");           // the whole standard output

    const QStringList abc{"a.jpg", "b.jpg", "c.jpg"};
    QTest::newRow("a file named -o among the photos (-o pano.jpg *)")
        << QStringList{"-o", "pano.jpg", "-o", "a.jpg", "b.jpg", "c.jpg"} << false << 2
        << "vistamosaicer-stitch: -o is given more than once (a photo whose name begins with a dash goes after --)"
        << "";
    QTest::newRow("--surface twice") << QStringList{"--surface", "plane", "--surface", "spherical", "-o", "pano.jpg"} + abc
                                     << false << 2 << "--surface is given more than once" << "";
    QTest::newRow("--all twice") << QStringList{"--all", "--all", "-o", "pano-%d.jpg"} + abc << false << 2
                                 << "--all is given more than once" << "";
    QTest::newRow("a photo named --all after --")
        << QStringList{"-o", "pano.jpg", "--", "--all", "b.jpg", "c.jpg"} << false << 0
        << "Loaded --all (1333 x 750)" << "";
    QTest::newRow("--quality with PNG") << QStringList{"--quality", "50", "-o", "pano.png"} + abc << false << 0
                                        << "vistamosaicer-stitch: warning: --quality is ignored: it sets a JPEG's "
                                           "quality, and PNG files are written without loss."
                                        << "";
    QTest::newRow("--quality with TIFF, --all")
        << QStringList{"--all", "--quality", "50", "-o", "pano-%d.tif"} + abc << false << 0
        << "warning: --quality is ignored: it sets a JPEG's quality, and TIFF files are written without loss."
        << "pano-1.tif: a.jpg, b.jpg, c.jpg\n";
    QTest::newRow("--all, %% for a percent sign")
        << QStringList{"--all", "-o", "p%%d-%d.png"} + abc << false << 0 << "Done."
        << "p%d-1.png: a.jpg, b.jpg, c.jpg\n";
    QTest::newRow("--all, only %%") << QStringList{"--all", "-o", "p%%d.png"} + abc << false << 2
                                    << "with --all the output name must hold %d" << "";
    QTest::newRow("--all, %d in the folder part, one panorama")
        << QStringList{"--all", "-o", "out-%d/pano.png", "n.jpg"} + abc << false << 0
        << "vistamosaicer-stitch: warning: Cannot write file out-2/pano.png. The folder out-2 does not exist. "
           "A panorama numbered 2 would be lost."
        << "out-1/pano.png: a.jpg, b.jpg, c.jpg\njoined nothing: n.jpg\n";
    QTest::newRow("--all, a folder named like the second output")
        << QStringList{"--all", "-o", "q-%d.png", "n.jpg"} + abc << false << 0
        << "vistamosaicer-stitch: warning: Cannot write file q-2.png. It is not a regular file. A panorama "
           "numbered 2 would be lost."
        << "q-1.png: a.jpg, b.jpg, c.jpg\njoined nothing: n.jpg\n";
    QTest::newRow("--all, a Latin-1 byte in the pattern")
        << QStringList{"\\351t\\351-%%d.png"} + abc << true << 0 << "Writing \\xE9t\\xE9-1.png ("
        << "\\xE9t\\xE9-1.png: a.jpg, b.jpg, c.jpg\n";
    QTest::newRow("--all, a newline in the pattern")
        << QStringList{"two\\nlines-%%d.png"} + abc << true << 0 << "Writing two\\x0Alines-1.png ("
        << "two\\x0Alines-1.png: a.jpg, b.jpg, c.jpg\n";
}

void TestStitchCommand::optionsAndOperands()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, printfPattern);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(QString, out);

    static int row = 0;
    const QString folder = temp.filePath(QStringLiteral("operands-%1").arg(++row));
    const auto removed = qScopeGuard([&] { removeFolder(QFile::encodeName(folder)); });
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/out-1")));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/q-2.png")));
    const QStringList names{"a.jpg", "b.jpg", "c.jpg", "n.jpg", "-o", "--all"};
    const QStringList sources{"weir_1", "weir_2", "weir_3", "weir_noise", "weir_1", "weir_1"};
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(QFile::copy(StitchTestData::weirPath(sources[i]), folder + QLatin1Char('/') + names[i]));
    QMap<QString, QByteArray> photos;
    for (const QString &name : names)
        photos.insert(name, digest(folder + QLatin1Char('/') + name));

    // Run in the folder, as "vistamosaicer-stitch -o pano.jpg *" would be. A pattern with bytes
    // that are no text reaches the program through printf, as a shell gives it.
    QStringList prefix{"env", "-C", folder};
    if (printfPattern)
        prefix << QStringList{"sh", "-c", "p=$(printf \"$1\"); shift; exec \"$0\" --all -o \"$p\" \"$@\""};
    const Run result = run(arguments, prefix);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.contains(err), qPrintable(result.err));
    QCOMPARE(result.err.contains(QStringLiteral("Usage: vistamosaicer-stitch")), exitCode == 2);
    QCOMPARE(result.out, out);
    for (auto photo = photos.cbegin(); photo != photos.cend(); ++photo)
        QCOMPARE(digest(folder + QLatin1Char('/') + photo.key()), photo.value());
}

void TestStitchCommand::unreadablePhoto()
{
    const QString missing = temp.filePath(QStringLiteral("missing.jpg"));
    const QString notAPhoto = temp.filePath(QStringLiteral("notes.jpg"));
    QFile notes(notAPhoto);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a photo");
    notes.close();

    // Each refusal says why: the system's words, or the formats the program reads.
    const QStringList reasons{QStringLiteral("No such file or directory."),
                              QStringLiteral("it is not a photo in a format the program reads (JPEG, PNG, BMP, TIFF, "
                                             "HEIF, camera RAW).")};
    for (const QString &bad : {missing, notAPhoto}) {
        const Run result = run({QStringLiteral("-o"), temp.filePath(QStringLiteral("out.png")),
                                StitchTestData::weirPath("weir_1"), bad});
        QCOMPARE(result.exitCode, 2);
        const QString reason = reasons.at(bad == missing ? 0 : 1);
        QVERIFY2(result.err.contains(QStringLiteral("Cannot read file %1: %2").arg(bad, reason)), qPrintable(result.err));
        QVERIFY(!result.err.contains(QStringLiteral("Stitching")));
    }
}

void TestStitchCommand::readsPhotosAsTheAppDoes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("shown");

    QTest::newRow("turned by its EXIF orientation") << "turned.jpg" << QSize(60, 120);
    QTest::newRow("36 megapixels") << "large.jpg" << PhotoFixtures::largeSize;
    // Qt 5 reads the arguments and writes the messages in the locale's encoding, Qt 6 in UTF-8:
    // the same in the UTF-8 locales the tests run in.
    QTest::newRow("name outside ASCII") << QString::fromUtf8("gedreht-\u00fc\u00df.jpg") << QSize(60, 120);
}

// Photos the toolkits could read differently: the tool loads them as the app's list does (the
// missing second photo ends the run before any stitching).
void TestStitchCommand::readsPhotosAsTheAppDoes()
{
    QFETCH(QString, name);
    QFETCH(QSize, shown);

    const QString photo = temp.filePath(name);
    QVERIFY(name == QLatin1String("large.jpg") ? PhotoFixtures::writeLargeJpeg(photo)
                                               : PhotoFixtures::writeTurnedJpeg(photo, QSize(120, 60)));
    const QString missing = temp.filePath(QStringLiteral("missing.jpg"));
    const Run result = run({QStringLiteral("-o"), temp.filePath(QStringLiteral("out.png")), photo, missing});
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(QStringLiteral("Loaded %1 (%2 x %3)").arg(photo).arg(shown.width()).arg(shown.height())),
             qPrintable(result.err));
    QVERIFY(result.err.contains(QStringLiteral("Cannot read file %1: No such file or directory.").arg(missing)));
}

void TestStitchCommand::helpAndVersion()
{
    const Run help = run({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith(QStringLiteral("Usage: vistamosaicer-stitch [--surface "
                                               "plane|cylindrical|spherical|fisheye|stereographic|flat]")));
    QVERIFY(help.out.contains(QStringLiteral("[--quality 10..100] [--crop auto] -o OUTPUT IMAGE...")));
    QVERIFY(help.out.contains(QStringLiteral("  --crop auto ")));

    const Run version = run({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("vistamosaicer-stitch " VISTAMOSAICER_PROJECT_VERSION "\n"));
}

// Exactly the formats the app saves, in any case of the suffix; the rule is in the help. The
// photos given cannot be read, so an accepted name shows as the next error, about the photo.
void TestStitchCommand::outputNames_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("accepted");

    for (const char *name : {"pano.jpg", "pano.jpeg", "pano.JPG", "pano.png", "pano.bmp", "pano.Png", "pano.tif", "pano.TIFF"})
        QTest::newRow(name) << name << true;
    // Formats the image library writes but the app does not: an icon is shrunk to 256 pixels.
    for (const char *name : {"pano.webp", "pano.ppm", "pano.xbm", "pano.ico", "pano.gif", "pano", "pano."})
        QTest::newRow(name) << name << false;
}

void TestStitchCommand::outputNames()
{
    QFETCH(QString, output);
    QFETCH(bool, accepted);

    const QString missing = temp.filePath(QStringLiteral("missing.jpg"));
    const Run result = run({QStringLiteral("-o"), temp.filePath(output), missing, missing});
    QCOMPARE(result.exitCode, 2);
    const QString rule = QStringLiteral("the output name must end in .jpg, .jpeg, .bmp, .png, .tif or .tiff");
    QCOMPARE(result.err.contains(rule), !accepted);
    QCOMPARE(result.err.contains(QStringLiteral("Cannot read file %1: No such file or directory.").arg(missing)), accepted);
    QVERIFY(!QFile::exists(temp.filePath(output)));

    QVERIFY(run({QStringLiteral("--help")}).out.contains(QStringLiteral("as the app saves:\n.jpg, .jpeg, .bmp, .png, .tif or .tiff.")));
}

// Files as they arrive from users: each refused at once, with what is wrong with it, before any
// photo is stitched, and nothing written. Runs are guarded against hanging: a pipe must not
// block the tool.
void TestStitchCommand::badInputs_data()
{
    using namespace PhotoFixtures;
    QTest::addColumn<QStringList>("arguments"); // %T: the test's folder, %W: weir_N as %W1...
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");       // %T as above

    QFile weir1(StitchTestData::weirPath(QStringLiteral("weir_1")));
    QVERIFY(weir1.open(QIODevice::ReadOnly));
    const QByteArray jpeg = weir1.readAll();
    const QString corpus = temp.filePath(QStringLiteral("corpus"));
    QVERIFY(QDir().mkpath(corpus));
    const auto at = [&](const char *name) { return corpus + QLatin1Char('/') + QLatin1String(name); };
    for (const int percent : {10, 50, 99})
        QVERIFY(writeFile(at(qPrintable(QStringLiteral("cut%1.jpg").arg(percent))), cut(jpeg, percent / 100.0)));
    QVERIFY(writeFile(at("bomb.jpg"), jpegClaiming(jpeg, 20000, 20000)));
    QVERIFY(makeFifo(at("fifo.jpg")));
    QVERIFY(writeFile(at("input.jpg"), jpeg));
    QVERIFY(writeFile(at("pano2.jpg"), jpeg));
    QVERIFY(QFile::link(at("input.jpg"), at("link.jpg")));
    QCOMPARE(::link(QFile::encodeName(at("input.jpg")).constData(), QFile::encodeName(at("hardlink.jpg")).constData()), 0);
    QVERIFY(writeFile(at("on_its_side.jpg"), turnedWithoutTag(QImage(StitchTestData::weirPath(QStringLiteral("weir_2"))))));

    const QString out = QStringLiteral("%T/out.jpg");
    for (const int percent : {10, 50, 99}) {
        const QString cutFile = QStringLiteral("%T/cut%1.jpg").arg(percent);
        QTest::addRow("JPEG cut at %d %%", percent)
            << QStringList{"-o", out, "%W1", cutFile} << 2
            << QStringLiteral("Cannot read file %1: the photo is damaged or incomplete.").arg(cutFile);
    }
    QTest::newRow("header claims 20000 x 20000")
        << QStringList{"-o", out, "%T/bomb.jpg", "%W1"} << 2
        << "Cannot read file %T/bomb.jpg: the photo has 20000 x 20000 pixels, more than the 250 megapixels a photo may have.";
    QTest::newRow("named pipe") << QStringList{"-o", out, "%W1", "%T/fifo.jpg"} << 2
                                << "Cannot read file %T/fifo.jpg: it is not a regular file.";
    QTest::newRow("folder") << QStringList{"-o", out, "%W1", "%T"} << 2 << "Cannot read file %T: it is not a regular file.";
    QTest::newRow("output is an input")
        << QStringList{"-o", "%T/input.jpg", "%W2", "%T/input.jpg"} << 2
        << "the output %T/input.jpg is the photo %T/input.jpg, which it would replace";
    QTest::newRow("output is an input by another name")
        << QStringList{"-o", "%T/../corpus/./input.jpg", "%T/input.jpg", "%W2"} << 2
        << "the output %T/../corpus/./input.jpg is the photo %T/input.jpg";
    QTest::newRow("output is a link to an input")
        << QStringList{"-o", "%T/link.jpg", "%T/input.jpg", "%W2"} << 2 << "the output %T/link.jpg is the photo %T/input.jpg";
    // Four photos make two panoramas at most: the second name is checked too.
    QTest::newRow("a numbered output is an input")
        << QStringList{"--all", "-o", "%T/pano%d.jpg", "%W1", "%W2", "%W3", "%T/pano2.jpg"} << 2
        << "the output %T/pano2.jpg is the photo %T/pano2.jpg, which it would replace";
    QTest::newRow("output is a hard link to an input")
        << QStringList{"-o", "%T/hardlink.jpg", "%W2", "%T/input.jpg"} << 2
        << "the output %T/hardlink.jpg is the photo %T/input.jpg";
    QTest::newRow("output in a missing folder")
        << QStringList{"-o", "%T/missing/out.jpg", "%W1", "%W2"} << 3
        << "Cannot write file %T/missing/out.jpg. The folder %T/missing does not exist.";
    QTest::newRow("output is a folder")
        << QStringList{"-o", "%T/sub.png", "%W1", "%W2"} << 3 << "Cannot write file %T/sub.png. It is not a regular file.";
    QVERIFY(QDir(corpus).mkdir(QStringLiteral("sub.png")));
    // A link to nothing is not replaced by a file, nor is its target made.
    QTest::newRow("output is a dangling link")
        << QStringList{"-o", "%T/dangling.tif", "%W1", "%W2"} << 3
        << "Cannot write file %T/dangling.tif. It is a symbolic link to %T/nowhere/pano.tif, which does not exist.";
    QVERIFY(QFile::link(at("nowhere/pano.tif"), at("dangling.tif")));
    const QString longName = QStringLiteral("%T/") + QString(252, QLatin1Char('n')) + QStringLiteral(".jpg");
    QTest::newRow("output name of 256 bytes")
        << QStringList{"-o", longName, "%W1", "%W2"} << 3
        << "Cannot write file " + longName + ". The name is longer than the file system allows.";
    QTest::newRow("output under a file two folders up")
        << QStringList{"-o", "%T/input.jpg/sub/out.png", "%W1", "%W2"} << 3
        << "Cannot write file %T/input.jpg/sub/out.png. %T/input.jpg is a file, not a folder.";
    QTest::newRow("output in a file instead of a folder")
        << QStringList{"-o", "%T/input.jpg/out.png", "%W1", "%W2"} << 3
        << "Cannot write file %T/input.jpg/out.png. %T/input.jpg is a file, not a folder.";
    // Registered, then refused before composing: a panorama of 17000 x 8500 from two photos.
    QTest::newRow("a photo on its side")
        << QStringList{"-o", out, "%W1", "%T/on_its_side.jpg"} << 1
        << "vistamosaicer-stitch: Cannot stitch: the panorama would be ";
}

void TestStitchCommand::badInputs()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    const QString corpus = temp.filePath(QStringLiteral("corpus"));
    const auto expand = [&](QString text) {
        for (int i = 1; i <= 3; ++i)
            text.replace(QStringLiteral("%W%1").arg(i), StitchTestData::weirPath(QStringLiteral("weir_%1").arg(i)));
        return text.replace(QLatin1String("%T"), corpus);
    };
    for (QString &argument : arguments)
        argument = expand(argument);
    const QMap<QString, QByteArray> before = [&] {
        QMap<QString, QByteArray> digests;
        for (const QString &name : QDir(corpus).entryList(QDir::Files | QDir::Hidden))
            digests[name] = QFileInfo(QDir(corpus).filePath(name)).isFile() && name != QLatin1String("fifo.jpg")
                                ? digest(QDir(corpus).filePath(name))
                                : QByteArray();
        return digests;
    }();

    const Run result = run(arguments);
    QVERIFY2(result.exitCode != -1, "the tool hung or crashed");
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.contains(expand(message)), qPrintable(result.err));
    // Refused before the work, unless registration had to show it.
    if (exitCode != 1)
        QVERIFY2(!result.err.contains(QStringLiteral("Stitching")), qPrintable(result.err));
    QVERIFY(!result.err.contains(QStringLiteral("Writing")));
    // Nothing written, nothing changed, no temporary left.
    QStringList after = QDir(corpus).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(after, before.keys());
    for (const QString &name : after) {
        if (!before[name].isEmpty())
            QVERIFY2(digest(QDir(corpus).filePath(name)) == before[name], qPrintable(name));
    }
}

// A phone's portrait photo, stored on its side with orientation 6 among upright ones, joins
// them as the upright photo would.
void TestStitchCommand::phonePhotoIsStitchedUpright()
{
    const QImage weir2(StitchTestData::weirPath(QStringLiteral("weir_2")));
    const QString turned = temp.filePath(QStringLiteral("weir_2_turned.jpg"));
    QVERIFY(PhotoFixtures::writeFile(turned, PhotoFixtures::turnedWithTag(weir2)));
    const QString output = temp.filePath(QStringLiteral("phone.png"));
    const Run result = run({QStringLiteral("-o"), output, StitchTestData::weirPath(QStringLiteral("weir_1")), turned,
                            StitchTestData::weirPath(QStringLiteral("weir_3"))});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.err.contains(QStringLiteral("Loaded %1 (1333 x 750)").arg(turned)), qPrintable(result.err));

    QVector<QImage> upright;
    for (int i = 1; i <= 3; ++i)
        upright << QImage(StitchTestData::weirPath(QStringLiteral("weir_%1").arg(i)));
    const QSize expected = runStitchJob(upright, QStringLiteral("spherical")).panorama.size();
    const QSize written = QImage(output).size();
    QVERIFY2(qAbs(written.width() - expected.width()) <= expected.width() / 50
                 && qAbs(written.height() - expected.height()) <= expected.height() / 50,
             qPrintable(QStringLiteral("%1 x %2, upright %3 x %4")
                            .arg(written.width()).arg(written.height()).arg(expected.width()).arg(expected.height())));
}

// Camera RAW files, one stored turned, developed in this fresh process as the tool reads them
// (LibRaw's worker threads end with the threads that read them): stitched at 16 bits, a
// clean exit.
void TestStitchCommand::cameraRawSetIsStitchedDeep()
{
    QStringList photos;
    for (int i = 1; i <= 3; ++i) {
        const QImage photo(StitchTestData::weirPath(QStringLiteral("weir_%1").arg(i)));
        photos << temp.filePath(QStringLiteral("raw_%1.dng").arg(i));
        QVERIFY(FormatFixtures::writeDng(photos.last(), photo.scaled(photo.size() / 2), i == 2 ? 6 : 1));
    }
    const QString output = temp.filePath(QStringLiteral("raw.tif"));
    const Run result = run(QStringList{QStringLiteral("-o"), output} + photos);
    QVERIFY2(result.exitCode == 0 && result.out.isEmpty(), qPrintable(result.err + result.out));

    TIFF *tiff = TIFFOpen(QFile::encodeName(output).constData(), "r");
    QVERIFY(tiff);
    quint16 bits = 0;
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFClose(tiff);
    QCOMPARE(bits, quint16(16));
}

// Under a memory limit that holds the photos and their registration but not composing the
// panorama in one piece, the tool composes it in bands straight into the file: the pixels of the
// panorama in one piece. A limit that holds not even the registration is refused with the memory
// it would need.
QStringList TestStitchCommand::largePhotos()
{
    QStringList photos;
    for (int i = 1; i <= 3; ++i) {
        photos << temp.filePath(QStringLiteral("large_%1.jpg").arg(i));
        if (QFile::exists(photos.last()))
            continue;
        const QImage photo(StitchTestData::weirPath(QStringLiteral("weir_%1").arg(i)));
        if (!photo.scaled(photo.size() * 3).save(photos.last(), nullptr, 95))
            return {};
    }
    return photos;
}

void TestStitchCommand::refusesWhatMemoryCannotHold()
{
    // Three times the weir photos' sides: composing in one piece needs well over 850 MB.
    const QStringList photos = largePhotos();
    QVERIFY(!photos.isEmpty());
    const QString whole = temp.filePath(QStringLiteral("whole.png"));
    const QString banded = temp.filePath(QStringLiteral("banded.png"));
    // On one thread the panorama is composed in one piece; on more, in tiles side by side.
    Run result = run(QStringList({QStringLiteral("-o"), whole}) + photos,
                     {QStringLiteral("env"), QStringLiteral("OPENCV_FOR_THREADS_NUM=1")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(!result.err.contains(QStringLiteral("in bands")), qPrintable(result.err));
    result = run(QStringList({QStringLiteral("--memory-limit"), QStringLiteral("850M"), QStringLiteral("-o"), banded}) + photos);
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.err.contains(QRegularExpression(QStringLiteral("Writing .*banded.png \\(\\d+ x \\d+\\) "
                                                                   "in bands of \\d+ rows"))),
             qPrintable(result.err));
    QCOMPARE(QImage(banded), QImage(whole));

    const QString refused = temp.filePath(QStringLiteral("refused.jpg"));
    result = run(QStringList({QStringLiteral("--memory-limit"), QStringLiteral("100M"), QStringLiteral("-o"), refused}) + photos);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(QRegularExpression(QStringLiteral("Cannot stitch: the photos need [\\d.,]+ MiB of memory, but only 100.0 MiB "
                                               "is available. Try fewer photos."))
                 .match(result.err)
                 .hasMatch(),
             qPrintable(result.err));
    QVERIFY(!QFile::exists(refused));
}

// A --memory-limit above what the process can have is lowered to that, and said so: trusted, the
// job would plan for memory it cannot get.
void TestStitchCommand::limitAboveWhatTheProcessCanHave()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves far more address space than any limit the test could set");
#endif
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty())
        QSKIP("prlimit (util-linux) is not installed");
    const QStringList photos{StitchTestData::weirPath("weir_1"), StitchTestData::weirPath("weir_2")};
    const QString output = temp.filePath(QStringLiteral("lowered.jpg"));
    const QStringList limited{prlimit, QStringLiteral("--as=3221225472")};
    const QRegularExpression lowered(QStringLiteral(
        "warning: --memory-limit 8.0 GiB is more than the process can have: it keeps to the [\\d.]+ GiB left "
        "under its address-space limit \\(ulimit -v\\)\\.\n"));
    Run result = run(QStringList{QStringLiteral("--memory-limit"), QStringLiteral("8G"), QStringLiteral("-o"), output} + photos,
                     limited);
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(lowered.match(result.err).hasMatch(), qPrintable(result.err));
    QVERIFY(!QImage(output).isNull());
    // A limit within it stands as given.
    result = run(QStringList{QStringLiteral("--memory-limit"), QStringLiteral("1G"), QStringLiteral("-o"), output} + photos,
                 limited);
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(!result.err.contains(QStringLiteral("warning")), qPrintable(result.err));
}

// Names are bytes: photos and outputs whose names are no UTF-8 are read and written under exactly
// their bytes, the messages show those bytes, and two names a byte apart are two files.
void TestStitchCommand::fileNamesAreBytes_data()
{
    QTest::addColumn<QByteArray>("photoName"); // %1: the photo's number
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("existing"); // a file there before, which must stay as it was

    QTest::newRow("Latin-1 photos and output") << QByteArray("w\xe9_%1.jpg") << QByteArray("a\xe9.jpg") << QByteArray();
    QTest::newRow("output a byte apart from a file")
        << QByteArray("weir_%1.jpg") << QByteArray("a\xe8.jpg") << QByteArray("a\xe9.jpg");
    QTest::newRow("Latin-1 folder") << QByteArray("weir_%1.jpg") << QByteArray("dossier\xe9/pano.png") << QByteArray();
    QTest::newRow("UTF-8 names") << QByteArray("\xc3\xa9t\xc3\xa9_%1.jpg") << QByteArray("\xc3\xa9t\xc3\xa9.tif")
                                 << QByteArray();
}

void TestStitchCommand::fileNamesAreBytes()
{
    QFETCH(QByteArray, photoName);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, existing);

    const QByteArray folder = QFile::encodeName(temp.filePath(QStringLiteral("names-%1").arg(QTest::currentDataTag())));
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    const auto removed = qScopeGuard([&] { removeFolder(folder); });
    QList<QByteArray> expected;
    QByteArrayList argv{"vistamosaicer-stitch", "--surface", "plane", "-o", folder + '/' + output};
    for (int i = 1; i <= 2; ++i) {
        const QByteArray name = QString::fromLatin1(photoName).arg(i).toLatin1();
        QVERIFY(writeBytes(folder + '/' + name, readBytes(QFile::encodeName(StitchTestData::weirPath(QStringLiteral("weir_%1").arg(i))))));
        argv << folder + '/' + name;
        expected << name;
    }
    if (output.contains('/')) {
        QCOMPARE(::mkdir((folder + '/' + output.left(output.indexOf('/'))).constData(), 0755), 0);
        expected << output.left(output.indexOf('/'));
    } else {
        expected << output;
    }
    const QByteArray earlier("an earlier panorama");
    if (!existing.isEmpty()) {
        QVERIFY(writeBytes(folder + '/' + existing, earlier));
        expected << existing;
    }
    std::sort(expected.begin(), expected.end());

    std::vector<char *> pointers;
    for (QByteArray &argument : argv)
        pointers.push_back(argument.data());
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    const int code = StitchCommand::run(StitchCommand::arguments(int(pointers.size()), pointers.data()), out, err);
    QVERIFY2(code == 0, qPrintable(errText));

    QCOMPARE(entriesOf(folder), expected);
    QVERIFY(readBytes(folder + '/' + output).size() > 100000); // a panorama, not a leftover
    if (!existing.isEmpty())
        QCOMPARE(readBytes(folder + '/' + existing), earlier);
    const QString shown = FileName::display(FileName::decode(folder + '/' + output));
    QVERIFY2(errText.contains(QStringLiteral("Writing %1 (").arg(shown)), qPrintable(errText));
    QVERIFY2(errText.contains(QStringLiteral("Loaded %1 (").arg(FileName::display(FileName::decode(argv.last())))),
             qPrintable(errText));
}

// A write that fails after the stitch says why, in the system's terms, and leaves nothing
// behind: here a file size limit (ulimit -f) that the panorama's file outgrows, in every format.
void TestStitchCommand::lateWriteFailures_data()
{
    QTest::addColumn<QString>("output");

    for (const char *name : {"limited.jpg", "limited.png", "limited.bmp", "limited.tif"})
        QTest::newRow(name) << name;
}

void TestStitchCommand::lateWriteFailures()
{
    QFETCH(QString, output);

    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty())
        QSKIP("prlimit (util-linux) is not installed");
    const QString folder = temp.filePath(QStringLiteral("limited"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + output;
    // Far less than any panorama of two weir photos takes in any format.
    const Run result = run({QStringLiteral("-o"), path, StitchTestData::weirPath("weir_1"), StitchTestData::weirPath("weir_2")},
                           {prlimit, QStringLiteral("--fsize=50000")});
    QCOMPARE(result.exitCode, 3);
    QVERIFY2(result.err.contains(QStringLiteral("Cannot write file %1. The file would be larger than the disk or the "
                                                "system allows.").arg(path)),
             qPrintable(result.err));
    QVERIFY2(!result.err.contains(QStringLiteral("Bogus")), qPrintable(result.err));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A folder that takes no new file: an existing file the user may write is written in place. A
// read-only file, in a locked folder or not, is refused before a photo is read, with the reason,
// and stays as it was.
void TestStitchCommand::lockedFolder_data()
{
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<bool>("folderLocked");
    QTest::addColumn<QString>("reason"); // when the file cannot be written

    QTest::newRow("file writable") << true << true << QString();
    QTest::newRow("file read-only") << false << true << "The existing file is read-only.";
    // Renaming a new file over it would succeed, but a read-only file is the user's "keep this".
    QTest::newRow("read-only file in a writable folder") << false << false << "The existing file is read-only.";
}

void TestStitchCommand::lockedFolder()
{
    QFETCH(bool, fileWritable);
    QFETCH(bool, folderLocked);
    QFETCH(QString, reason);

    // Root may write anywhere: then the tool runs as an unprivileged user.
    QStringList prefix;
    if (geteuid() == 0) {
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("running as root without setpriv");
        prefix = QStringList({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        // The unprivileged user must reach the photo and the folder.
        QFile::setPermissions(temp.path(), QFile::permissions(temp.path()) | QFile::ExeOther | QFile::ReadOther);
        const int reachable = QProcess::execute(prefix.first(), prefix.mid(1) + QStringList({
            "sh", "-c", "test -x \"$0\" && test -r \"$1\" && test -x \"$2\"",
            VISTAMOSAICER_STITCH_EXE, StitchTestData::weirPath("weir_2"), temp.path()}));
        if (reachable != 0)
            QSKIP("the unprivileged user cannot reach the build tree or the photos here");
    }

    const QString folder = temp.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(folder));
    const QString output = folder + QStringLiteral("/pano.jpg");
    QFile::remove(output);
    QFile existing(output);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("an earlier panorama");
    existing.close();
    const QByteArray before = digest(output);
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    QVERIFY(QFile::setPermissions(output, fileWritable ? readable | writable : readable));
    QVERIFY(QFile::setPermissions(folder, readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther
                                              | (folderLocked ? QFile::Permissions() : writable)));

    const Run result = run({QStringLiteral("--surface"), QStringLiteral("plane"), QStringLiteral("-o"), output,
                            StitchTestData::weirPath("weir_1"), StitchTestData::weirPath("weir_2")},
                           prefix);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("pano.jpg")));
    if (fileWritable) {
        QCOMPARE(result.exitCode, 0);
        // The one write that can lose the file is announced before any photo is read.
        const QString warning = QStringLiteral("vistamosaicer-stitch: warning: The folder of %1 does not take a new file, "
                                               "so the file can only be overwritten in place")
                                    .arg(output);
        QVERIFY2(result.err.contains(warning), qPrintable(result.err));
        QVERIFY(result.err.indexOf(warning) < result.err.indexOf(QStringLiteral("Loaded")));
        QCOMPARE(QImageReader(output).format(), QByteArray("jpeg"));
    } else {
        QCOMPARE(result.exitCode, 3);
        QVERIFY2(result.err.contains(QStringLiteral("Cannot write file %1. %2").arg(output, reason)), qPrintable(result.err));
        QVERIFY(!result.err.contains(QStringLiteral("Loaded")));
        QCOMPARE(digest(output), before);
    }
}

// Photos whose headers show that they cannot stay in memory go to the temporary folder: one
// that cannot take them is said before any photo is decoded, with its own reason, exit 3.
void TestStitchCommand::temporaryFolder_data()
{
    QTest::addColumn<QString>("folder"); // TMPDIR, under the test's folder
    QTest::addColumn<QString>("reason"); // %1: the folder
    QTest::addColumn<bool>("deep");      // 16-bit photos, which the job holds at twice the bytes

    const QString full = QStringLiteral("The file would be larger than the disk or the system allows.");
    QTest::newRow("missing") << "no-such-folder" << "The folder %1 does not exist." << false;
    QTest::newRow("a file") << "tmp-file" << "%1 is a file, not a folder." << false;
    QTest::newRow("full") << "tmp-full" << full << false;
    QTest::newRow("full, 16-bit photos") << "tmp-full" << full << true;
}

void TestStitchCommand::temporaryFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    QFETCH(bool, deep);

    const QString path = temp.filePath(folder);
    if (folder == QLatin1String("tmp-file"))
        QVERIFY(PhotoFixtures::writeFile(path, "not a folder"));
    else if (folder == QLatin1String("tmp-full"))
        QVERIFY(QDir().mkpath(path));
    QStringList prefix{QStringLiteral("env"), QStringLiteral("TMPDIR=") + path};
    if (folder == QLatin1String("tmp-full"))
        prefix << QStringLiteral("prlimit") << QStringLiteral("--fsize=1000000");
    // Headers that claim 100 megapixels: 300 MB at full size, more than half the limit; or 16-bit
    // ones of 25 megapixels: under half of it at 8 bits, over it at the 16 bits they are held at.
    QByteArray claiming;
    if (deep) {
        const QString tiff = temp.filePath(QStringLiteral("deep-source.tif"));
        FormatFixtures::TiffLayout layout;
        layout.bits = 16;
        QVERIFY(FormatFixtures::writeTiff(tiff, FormatFixtures::deepened(QImage(StitchTestData::weirPath("weir_1"))),
                                          layout));
        QFile written(tiff);
        QVERIFY(written.open(QIODevice::ReadOnly));
        claiming = FormatFixtures::tiffClaiming(written.readAll(), 5000, 5000);
    } else {
        QFile weir(StitchTestData::weirPath("weir_1"));
        QVERIFY(weir.open(QIODevice::ReadOnly));
        claiming = PhotoFixtures::jpegClaiming(weir.readAll(), 12500, 8000);
    }
    QStringList photos;
    for (int i = 1; i <= 2; ++i) {
        photos << temp.filePath(QStringLiteral("claims-%1-%2.%3").arg(QTest::currentDataTag()).arg(i).arg(deep ? "tif" : "jpg"));
        QVERIFY(PhotoFixtures::writeFile(photos.last(), claiming));
    }
    const QString output = temp.filePath(QStringLiteral("spilled.jpg"));
    const Run result =
        run(QStringList{QStringLiteral("--memory-limit"), QStringLiteral("400M"), QStringLiteral("-o"), output} + photos, prefix);
    QCOMPARE(result.exitCode, 3);
    const QString message = QStringLiteral("vistamosaicer-stitch: Cannot stitch: the photos do not fit in memory, and the "
                                           "temporary folder %1 cannot take them. %2")
                                .arg(path, reason.contains(QLatin1String("%1")) ? reason.arg(path) : reason);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QVERIFY2(!result.err.contains(QStringLiteral("Loaded")), qPrintable(result.err));
    QVERIFY(!QFile::exists(output));
}

// A run ended by a signal while it composes the panorama into the file, over an earlier file:
// the earlier file stays whole, and neither the output's folder nor the temporary folder keeps
// anything of the run, whatever the signal (SIGKILL too).
// Ctrl+C or a kill at any stage: the run stops, leaves no file behind, and ends by the signal
// (the shell's 130 and 143); SIGINT and SIGTERM stop the job at its next check (it says so),
// SIGKILL wherever it is.
void TestStitchCommand::interruptedRun_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("after"); // sent once the tool has said this

    QTest::newRow("SIGINT while reading") << int(SIGINT) << QByteArray("Loaded ");
    QTest::newRow("SIGTERM while registering") << int(SIGTERM) << QByteArray("Stitching ");
    QTest::newRow("SIGINT while composing into the file") << int(SIGINT) << QByteArray(" in bands of ");
    QTest::newRow("SIGKILL while composing into the file") << int(SIGKILL) << QByteArray(" in bands of ");
}

void TestStitchCommand::interruptedRun()
{
    QFETCH(int, signal);
    QFETCH(QByteArray, after);

    const QStringList photos = largePhotos();
    QVERIFY(!photos.isEmpty());
    const QString folder = temp.filePath(QStringLiteral("interrupted"));
    const QString spill = temp.filePath(QStringLiteral("interrupted-tmp"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(spill));
    const QString output = folder + QStringLiteral("/pano.jpg");
    QVERIFY(PhotoFixtures::writeFile(output, "an earlier panorama"));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.insert(QStringLiteral("TMPDIR"), spill);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VISTAMOSAICER_STITCH_EXE),
                  QStringList{QStringLiteral("--memory-limit"), QStringLiteral("850M"), QStringLiteral("-o"), output} + photos);
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += process.readAllStandardError()).contains(after), 60000);
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.exitCode(), signal);
    err += process.readAllStandardError();
    QCOMPARE(err.contains("vistamosaicer-stitch: stopped."), signal != SIGKILL);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList(QStringLiteral("pano.jpg")));
    QCOMPARE(readBytes(QFile::encodeName(output)), QByteArray("an earlier panorama"));
    QCOMPARE(QDir(spill).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// On a terminal the stages and the share done are one line, drawn over itself as the job goes on
// and cleared before every other line, from the job's first stage to its last.
void TestStitchCommand::progressLineOnATerminal()
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    QVERIFY2(!script.isEmpty(), "script (bsdutils) gives the tool a terminal");
    const QString output = temp.filePath(QStringLiteral("terminal.png"));
    QStringList command{QStringLiteral(VISTAMOSAICER_STITCH_EXE), QStringLiteral("-o"), output};
    for (const char *name : {"weir_1", "weir_2", "weir_3"})
        command << StitchTestData::weirPath(QLatin1String(name));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    process.setProcessEnvironment(environment);
    process.start(script, {QStringLiteral("-qec"), command.join(QLatin1Char(' ')), QStringLiteral("/dev/null")});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    const QString terminal = QString::fromUtf8(process.readAllStandardOutput());
    for (const char *stage : {"] Reading photos (1 of 3)", "] Finding features", "] Matching", "] Adjusting cameras",
                              "] Exposure and seams", "] Composing band 1 of 1"})
        QVERIFY2(terminal.contains(QLatin1String(stage)), qPrintable(terminal));
    // Each drawn from the line's start, the rest of the line erased; cleared before "Done.".
    QVERIFY(terminal.contains(QRegularExpression(QStringLiteral("\r\\[ *[0-9]+%\\] "))));
    QVERIFY(terminal.contains(QStringLiteral("\x1b[K\r\x1b[KDone.")));
    QVERIFY(QFileInfo(output).size() > 0);
}

void TestStitchCommand::storedQualityIsTheDefault()
{
    // The app's stored quality decides the JPEG quality when none is given: the same photos at
    // quality 10 make a much smaller file than at 100.
    auto writeStored = [this](int quality) {
        QDir().mkpath(configHome + QStringLiteral("/Marlox"));
        QFile conf(configHome + QStringLiteral("/Marlox/Vistamosaicer.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write(QStringLiteral("[Saving]\nDefaultQuality=%1\n").arg(quality).toUtf8());
    };
    const QStringList photos = {StitchTestData::weirPath("weir_1"), StitchTestData::weirPath("weir_2")};
    QMap<int, qint64> sizes;
    for (int quality : {10, 100}) {
        writeStored(quality);
        const QString output = temp.filePath(QStringLiteral("q%1.jpg").arg(quality));
        const Run result = run(QStringList({QStringLiteral("--surface"), QStringLiteral("plane"), QStringLiteral("-o"), output}) + photos);
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.err.contains(QStringLiteral("quality %1)").arg(quality)), qPrintable(result.err));
        sizes[quality] = QFileInfo(output).size();
    }
    QVERIFY(sizes[10] * 3 < sizes[100]);
    QFile::remove(configHome + QStringLiteral("/Marlox/Vistamosaicer.conf"));
}

// Photos from a phone, a camera and broken copies: every file the tool writes carries the first
// photo's colour space, the first joined photo's EXIF made the panorama's and, on the sphere,
// where the panorama lies on it, moved by the crop; the pixels are the ones written without
// metadata, and the file is larger by no more than the metadata.
void TestStitchCommand::keepsPhotoMetadata_data()
{
    using namespace MetadataFixtures;
    QTest::addColumn<QStringList>("photos");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("joined");             // the first joined photo, whose EXIF is kept
    QTest::addColumn<QStringList>("sameAsPhoto"); // tags as that photo has them
    QTest::addColumn<QVariantMap>("tags");        // tags with these values
    QTest::addColumn<bool>("exif");
    QTest::addColumn<QStringList>("converted");   // the tool's lines; %1, %2, %3: the photos

    const WeirPhotos set = writeWeirPhotos(temp.path());
    QVERIFY(set.written);
    const QStringList &damaged = set.damaged;

    const QStringList spherical = {"--surface", "spherical"};
    const QStringList cropped = spherical + QStringList{"--crop", "auto"};
    const QStringList none;
    // The camera's EXIF says sRGB; the panorama's says what its pixels are in.
    const QVariantMap notSrgb = {{QStringLiteral("ExifIFD:ColorSpace"), 0xFFFF}};
    QTest::newRow("P3, EXIF and GPS, spherical, --crop auto, JPEG")
        << set.phone << cropped << "sphere.jpg" << 0 << cameraTags() << notSrgb << true << none;
    QTest::newRow("P3, EXIF and GPS, spherical, TIFF")
        << set.phone << spherical << "sphere.tif" << 0 << cameraTags() << notSrgb << true << none;
    QTest::newRow("mixed profiles, plane, PNG")
        << set.mixed << QStringList{"--surface", "plane"} << "mixed.png" << 0 << cameraTags() << notSrgb << true
        << QStringList{"Converted the colours of %2 from sRGB to Display P3, the first photo's colour space.",
                       "Converted the colours of %3 from Adobe RGB to Display P3, the first photo's colour space."};
    QTest::newRow("no metadata, spherical, --crop auto, PNG")
        << set.plain << cropped << "plain.png" << 0 << QStringList() << QVariantMap() << false << none;
    QTest::newRow("60 KB maker note, damaged EXIF beside it, spherical, JPEG")
        << damaged << spherical << "damaged.jpg" << 0 << cameraTags() << QVariantMap() << true << none;
    QTest::newRow("EXIF that does not parse, cylindrical, TIFF")
        << set.unreadable << QStringList{"--surface", "cylindrical"} << "noise.tif" << 0 << QStringList()
        << QVariantMap() << false << none;
    // The truncated directory's model is whole in its entry; the rest of it is left out.
    QTest::newRow("truncated directory, cylindrical, JPEG")
        << QStringList{damaged[1], damaged[0], damaged[2]} << QStringList{"--surface", "cylindrical"} << "truncated.jpg"
        << 0 << QStringList() << QVariantMap{{QStringLiteral("IFD0:Model"), QStringLiteral("Int")},
                                             {QStringLiteral("IFD0:Make"), QVariant()}}
        << true << none;
    QTest::newRow("first photo left out, cylindrical, JPEG")
        << set.leftOut << QStringList{"--surface", "cylindrical"} << "joined.jpg" << 1 << cameraTags() << QVariantMap{{QStringLiteral("IFD0:Model"), QStringLiteral("FX-100")}, {QStringLiteral("ExifIFD:ColorSpace"), 1}}
        << true << none;
}

void TestStitchCommand::keepsPhotoMetadata()
{
    QFETCH(QStringList, photos);
    QFETCH(QStringList, options);
    QFETCH(QString, output);
    QFETCH(int, joined);
    QFETCH(QStringList, sameAsPhoto);
    QFETCH(QVariantMap, tags);
    QFETCH(bool, exif);
    QFETCH(QStringList, converted);

    const QString written = temp.filePath(output);
    constexpr int quality = 90;
    const Run result = run(options + QStringList{"--quality", QString::number(quality), "-o", written} + photos);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QStringList lines;
    for (const QString &line : result.err.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Converted")))
            lines << line;
    }
    for (QString &line : converted) {
        for (int i = 0; i < photos.size(); ++i)
            line.replace(QStringLiteral("%%1").arg(i + 1), photos[i]);
    }
    QCOMPARE(lines, converted);

    // The same job in this process: the panorama, its crop and its metadata.
    QVector<QImage> sources;
    QVector<PhotoMetadata> metadata;
    for (const QString &photo : photos) {
        const PhotoReader::Result read = PhotoReader::read(photo);
        QVERIFY(read.succeeded());
        sources << read.image;
        metadata << PhotoMetadata::fromFile(photo, read.image.colorSpace());
    }
    const QString surface = options.at(options.indexOf(QStringLiteral("--surface")) + 1);
    const StitchResult expected = runStitchJob(sources, metadata, surface);
    QVERIFY(expected.succeeded());
    QCOMPARE(expected.joined.first(), joined);
    const QRect kept = options.contains(QStringLiteral("--crop")) ? largestCoveredRectangle(expected.coverage)
                                                                   : expected.panorama.rect();
    const QImage picture = expected.panorama.copy(kept);

    // The pixels written without metadata, and the file no larger than the metadata makes it.
    const QString baseline = temp.filePath(QStringLiteral("baseline.") + QFileInfo(output).suffix());
    QVERIFY(Engine::ImageFile::write(picture, baseline, quality));
    const QImage seen = pixels(written);
    QVERIFY(!seen.isNull());
    QVERIFY2(seen == pixels(baseline), "the metadata changed the pixels");
    const MetadataBlocks blocks = expected.metadata.cropped(kept).blocks(picture.size());
    const qint64 grown = QFileInfo(written).size() - QFileInfo(baseline).size();
    QVERIFY2(grown <= blocks.iccProfile.size() + blocks.exif.size() + blocks.xmp.size() + containerBytes,
             qPrintable(QStringLiteral("%1 bytes more for %2 of metadata")
                            .arg(grown)
                            .arg(blocks.iccProfile.size() + blocks.exif.size() + blocks.xmp.size())));

    MetadataReadBack::Expected expectation;
    const QVector<QJsonObject> read = MetadataReadBack::exiftool(photos + QStringList{written});
    QCOMPARE(read.size(), photos.size() + 1);
    expectation.firstPhoto = read.first();
    expectation.joinedPhoto = read.at(joined);
    expectation.sameAsPhoto = sameAsPhoto;
    expectation.tags = tags;
    expectation.exif = exif;
    if (surface == QLatin1String("spherical")) {
        expectation.sphere = MetadataReadBack::sphereOf(sources);
        QVERIFY(expectation.sphere.isValid());
        expectation.sphere.corner += kept.topLeft();
    }
    const QString mismatch = MetadataReadBack::mismatch(read.last(), expectation, picture.size());
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

// Colour profiles that do not describe the panorama's colours: a grey photo's grey profile (the
// panorama is a colour picture: neither its space nor a reason to convert the others), and
// profiles that cannot be read, which are ignored with one line of the tool's own instead of
// the libraries' warnings. Each panorama is the one the photos give without the profile.
void TestStitchCommand::colourProfiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("told"); // the photo's profile was said to be ignored

    QTest::newRow("grey photo, grey profile") << "grey" << false;
    QTest::newRow("JPEG, profile cut short") << "cut.jpg" << true;
    QTest::newRow("PNG, profile cut short") << "cut.png" << true;
}

void TestStitchCommand::colourProfiles()
{
    using namespace MetadataFixtures;
    QFETCH(QString, kind);
    QFETCH(bool, told);

    const QString folder = temp.filePath(QStringLiteral("profiles-") + QString(kind).remove(QLatin1Char('.')));
    QVERIFY(QDir().mkpath(folder));
    QImage first(StitchTestData::weirPath("weir_1"));
    if (kind == QLatin1String("grey"))
        first = first.convertToFormat(QImage::Format_Grayscale8);
    const bool png = kind.endsWith(QLatin1String(".png"));
    const QString tagged = folder + (png ? QStringLiteral("/first.png") : QStringLiteral("/first.jpg"));
    const QString plain = folder + (png ? QStringLiteral("/plain.png") : QStringLiteral("/plain.jpg"));
    const QByteArray untagged = PhotoFixtures::encoded(first, png ? "png" : "jpeg", 95);
    MetadataBlocks blocks;
    blocks.iccProfile = kind == QLatin1String("grey") ? greyProfile() : cutProfile();
    QVERIFY(PhotoFixtures::writeFile(tagged, png ? pngWith(untagged, blocks) : jpegWith(untagged, blocks)));
    QVERIFY(PhotoFixtures::writeFile(plain, untagged));
    const QStringList others{StitchTestData::weirPath("weir_2"), StitchTestData::weirPath("weir_3")};

    const QString output = folder + QStringLiteral("/pano.png");
    const QString expected = folder + QStringLiteral("/expected.png");
    const Run result = run(QStringList{"--surface", "plane", "-o", output, tagged} + others);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY(run(QStringList{"--surface", "plane", "-o", expected, plain} + others).exitCode == 0);

    const QString line = QStringLiteral("vistamosaicer-stitch: warning: the colour profile of %1 cannot be read and was "
                                        "ignored; its colours are taken as sRGB.\n")
                             .arg(tagged);
    QCOMPARE(result.err.count(line), told ? 1 : 0);
    for (const char *library : {"qt.gui.icc", "libpng", "iCCP"})
        QVERIFY2(!result.err.contains(QLatin1String(library)), qPrintable(result.err));
    QVERIFY2(!result.err.contains(QStringLiteral("Converted")), qPrintable(result.err));
    QCOMPARE(QImage(output).colorSpace().isValid(), false);
    QCOMPARE(pixels(output), pixels(expected));
}

QTEST_MAIN(TestStitchCommand)
#include "tst_stitchcommand.moc"
