// Measures what the program adds around the stitcher, how fast its pieces are, and how the view
// keeps up with a large panorama. Prints Markdown tables of medians of repeated runs.
//
//   perfbench [--quick] [--runs N] [--only PART[,PART...]] [--untuned] [--keep DIR]
//
// PART is one of overhead, convert, add, view, memory, scale (all by default). --quick works on
// small pictures with one or two runs each: a smoke run of a few seconds whose figures mean
// nothing. --runs replaces every part's own number of runs (processes for overhead and
// memory). --untuned runs the program's side of overhead and memory without the allocator
// settings the program starts with. --keep writes the generated pictures into DIR and leaves
// them there (otherwise a temporary folder is used).
//
// Runs of the two sides of a comparison alternate (ABBA order) so that drift of the machine
// falls on both alike.
#include "app/mainwindow.h"
#include "app/startup.h"
#include "engine/allocatortuning.h"
#include "engine/appidentity.h"
#include "engine/imageconvert.h"
#include "engine/stitcherconfig.h"
#include "engine/stitchjob.h"
#include "engine/surfaces.h"
#include "view/imageviewer.h"

#include "common/mainwindowaccess.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The surface the Stitcher Properties dialog offers first; the program's side stitches on it
// (ProgramDriver checks), the library's side is given it.
const QString defaultSurface = QString::fromLatin1(Surfaces::defaultSurface().key);

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double timeMs(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return msSince(start);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QString num(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// A value from /proc/self/status ("VmHWM", "VmRSS") in KiB; -1 where there is none.
long long statusKiB(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Runs this program again with the given arguments and returns what it printed.
QString runChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        qFatal("a child run failed: %s", qPrintable(arguments.join(QLatin1Char(' '))));
    return QString::fromLatin1(child.readAllStandardOutput());
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

struct Options
{
    bool quick = false;
    int runs = 0; // 0: each part's own number
    QStringList parts;
    QString keepDir;
    bool untuned = false; // the program's side without its allocator settings

    QString programMode() const { return untuned ? QStringLiteral("program-default") : QStringLiteral("program"); }

    int runsOr(int full, int quick) const { return runs > 0 ? runs : (this->quick ? quick : full); }
    bool wants(const QString &part) const { return parts.isEmpty() || parts.contains(part); }
};

// Drives the real main window (offscreen): entries through addImageFile, the Stitch command
// with the surface dialog accepted at once, the worker, and the panorama's arrival.
class ProgramDriver
{
public:
    ProgramDriver()
        : window(new MainWindow)
        , access(window.get())
    {
        // A failed stitch ends with a warning box; close it instead of waiting for a user.
        QObject::connect(&messageCloser, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                warnings << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        messageCloser.start(50);
        if (access.stitcherDlg()->warpSurface() != defaultSurface)
            qFatal("the surface dialog no longer starts on \"%s\"", qPrintable(defaultSurface));
    }

    MainWindow *mainWindow() { return window.get(); }
    MainWindowTestAccess &mainWindowAccess() { return access; }

    bool addFiles(const QStringList &files)
    {
        for (const QString &file : files) {
            if (!access.addImageFile(file))
                return false;
        }
        return true;
    }

    bool addFile(const QString &file) { return access.addImageFile(file); }
    void clearList() { access.clearList(); }

    // The Stitch command from the moment the surface dialog is accepted to the end of
    // stitchingFinished(): copies of the entries, the worker thread with conversions and
    // stitcher, the panorama's hand-over to the view. Milliseconds; the panorama shown, or
    // null after a failure.
    double stitch(const QImage **panorama)
    {
        StitcherDlg *dlg = access.stitcherDlg();
        Clock::time_point start;
        double ms = -1.0;
        QEventLoop loop;
        // Connected after the main window's own connection, so this runs right after
        // stitchingFinished().
        const QMetaObject::Connection done = QObject::connect(access.thread(), &QThread::finished, &loop, [&] {
            ms = msSince(start);
            loop.quit();
        });
        QTimer::singleShot(0, dlg, [&] {
            start = Clock::now();
            dlg->accept();
        });
        access.stitch();
        if (access.isStitching())
            loop.exec();
        QObject::disconnect(done);
        if (panorama)
            *panorama = access.imageViewer()->image();
        return ms;
    }

    QStringList warnings;

private:
    std::unique_ptr<MainWindow> window;
    MainWindowTestAccess access;
    QTimer messageCloser;
};

// cv::Stitcher alone with the program's configuration, on matrices decoded beforehand.
double libraryStitch(const std::vector<cv::Mat> &images, const QString &surface, cv::Mat &pano, int *status)
{
    return timeMs([&] {
        const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(surface);
        const cv::Stitcher::Status result = stitcher->stitch(images, pano);
        if (status)
            *status = int(result);
    });
}

std::vector<cv::Mat> toMats(const QVector<QImage> &images)
{
    std::vector<cv::Mat> mats(size_t(images.size()));
    for (int i = 0; i < images.size(); ++i)
        qImageToMat(images.at(i), mats[size_t(i)]);
    return mats;
}

// The generated pictures: enlarged test photographs and windows cut from a wide picture.
class Pictures
{
public:
    Pictures(const Options &options, const QString &dir)
        : options(options)
        , dir(dir)
    {
    }

    static QString testPhoto(const QString &relative)
    {
        return QStringLiteral(VISTAMOSAICER_TESTDATA "/") + relative;
    }

    static QStringList weirFiles()
    {
        QStringList files;
        for (int i = 1; i <= 3; ++i)
            files << testPhoto(QStringLiteral("weir/weir_%1.jpg").arg(i));
        return files;
    }

    static QStringList flowerFiles()
    {
        QStringList files;
        for (int i = 1; i <= 4; ++i)
            files << testPhoto(QStringLiteral("flower/small%1.jpg").arg(i));
        return files;
    }

    // The weir shots stitched on a cylinder and cut to the part without empty corners: a wide
    // real picture to cut overlapping "photographs" from.
    const QImage &wide()
    {
        if (!widePicture.isNull())
            return widePicture;
        QVector<QImage> sources;
        for (const QString &file : weirFiles()) {
            QImage image(file);
            if (options.quick)
                image = image.scaledToWidth(image.width() / 4, Qt::SmoothTransformation);
            sources.append(image);
        }
        const StitchResult result = runStitchJob(sources, QStringLiteral("cylindrical"));
        if (!result.succeeded())
            qFatal("the weir set did not stitch");
        widePicture = innerPart(result.panorama);
        widePicture.save(QDir(dir).filePath(QStringLiteral("wide.png")));
        return widePicture;
    }

    // count windows of about megapixels each, 3:5 portrait, cut from the wide picture
    // enlarged to their height. Neighbours overlap by what twelve windows spread over the
    // whole picture leave (about 60 %), for every count, so that only the count changes.
    QStringList windows(int count, double megapixels)
    {
        const int height = int(std::lround(std::sqrt(megapixels * 1e6 / windowAspect)));
        const int width = int(std::lround(height * windowAspect));
        const QString name = QStringLiteral("win_%1x%2_%3").arg(width).arg(height).arg(count);
        const QImage &picture = wideAtHeight(height);
        const double stride = double(picture.width() - width) / (maxWindows - 1);
        const double span = width + stride * (count - 1);
        const double left = (picture.width() - span) / 2.0;
        QStringList files;
        for (int i = 0; i < count; ++i) {
            const QString file = QDir(dir).filePath(QStringLiteral("%1_%2.jpg").arg(name).arg(i + 1));
            if (!QFile::exists(file)) {
                const int x = int(std::lround(left + stride * i));
                picture.copy(x, 0, width, height).save(file, "JPEG", 92);
            }
            files << file;
        }
        lastOverlap = 1.0 - stride / width;
        return files;
    }

    // The weir shots enlarged to about megapixels each, as JPEG files.
    QStringList enlargedWeir(double megapixels)
    {
        QStringList files;
        int i = 0;
        for (const QString &source : weirFiles()) {
            const QString file = QDir(dir).filePath(QStringLiteral("weir_%1mp_%2.jpg").arg(megapixels).arg(++i));
            if (!QFile::exists(file)) {
                const QImage image(source);
                const double scale = std::sqrt(megapixels * 1e6 / (double(image.width()) * image.height()));
                image
                    .scaled(int(std::lround(image.width() * scale)), int(std::lround(image.height() * scale)),
                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .save(file, "JPEG", 90);
            }
            files << file;
        }
        return files;
    }

    double overlap() const { return lastOverlap; }
    QString path(const QString &name) const { return QDir(dir).filePath(name); }

private:
    static constexpr double windowAspect = 0.6; // width / height
    static constexpr int maxWindows = 12;

    const QImage &wideAtHeight(int height)
    {
        QImage &scaled = wideByHeight[height];
        if (scaled.isNull())
            scaled = wide().scaledToHeight(height, Qt::SmoothTransformation);
        return scaled;
    }

    // The largest axis-aligned part of a warped panorama without black (empty) pixels,
    // found column- and row-wise from the edges inwards.
    static QImage innerPart(const QImage &pano)
    {
        const auto empty = [&](int x, int y) {
            const QRgb p = pano.pixel(x, y);
            return qRed(p) + qGreen(p) + qBlue(p) < 12;
        };
        const int w = pano.width();
        const int h = pano.height();
        int top = 0;
        int bottom = h - 1;
        for (int x = w / 20; x < w - w / 20; ++x) {
            int y = 0;
            while (y < h && empty(x, y))
                ++y;
            top = std::max(top, y);
            y = h - 1;
            while (y >= 0 && empty(x, y))
                --y;
            bottom = std::min(bottom, y);
        }
        int left = 0;
        int right = w - 1;
        for (int y = top; y <= bottom; ++y) {
            int x = 0;
            while (x < w && empty(x, y))
                ++x;
            left = std::max(left, x);
            x = w - 1;
            while (x >= 0 && empty(x, y))
                --x;
            right = std::min(right, x);
        }
        // A few pixels more on each side: the blender fades the edges.
        const int margin = 4;
        return pano.copy(QRect(QPoint(left + margin, top + margin), QPoint(right - margin, bottom - margin)));
    }

    const Options &options;
    QString dir;
    QImage widePicture;
    std::map<int, QImage> wideByHeight;
    double lastOverlap = 0.0;
};

// 1. The program's whole job path against cv::Stitcher alone on the same pixels.
//
// Each side runs in processes of its own, several stitches in a row: the allocator's state
// that one side leaves behind (memory kept or given back) would otherwise change the page
// faults, and with them the time, of the other side's next stitch.

// One process of one side: a stitch to warm up, then runs timed stitches of the files.
int overheadChild(const QString &mode, int runs, const QStringList &files, int argc, char **argv)
{
    // The program's side starts as the program does; the library's side keeps the defaults
    // ("program-default" is the program with the defaults too, for comparison).
    if (mode == QLatin1String("program"))
        tuneAllocatorForStitching();
    QApplication app(argc, argv);
    std::vector<double> times;
    std::vector<double> faults;
    QImage pano;
    if (mode == QLatin1String("library")) {
        // The same decoder as the program, converted once outside the timing.
        QVector<QImage> decoded;
        for (const QString &file : files)
            decoded.append(QImage(file));
        const std::vector<cv::Mat> mats = toMats(decoded);
        cv::Mat result;
        int status = -1;
        for (int run = 0; run <= runs; ++run) {
            const long before = minorFaults();
            const double ms = libraryStitch(mats, defaultSurface, result, &status);
            if (run > 0) {
                times.push_back(ms);
                faults.push_back(double(minorFaults() - before));
            }
        }
        if (status != cv::Stitcher::OK)
            return 1;
        matToQImage(result, pano);
    } else {
        ProgramDriver driver;
        if (!driver.addFiles(files))
            return 1;
        const QImage *shown = nullptr;
        for (int run = 0; run <= runs; ++run) {
            const long before = minorFaults();
            const double ms = driver.stitch(&shown);
            if (run > 0) {
                times.push_back(ms);
                faults.push_back(double(minorFaults() - before));
            }
        }
        if (!shown)
            return 1;
        pano = *shown;
    }
    QTextStream stream(stdout);
    stream << "pano=" << pano.width() << "x" << pano.height() << " md5="
           << QCryptographicHash::hash(QByteArray::fromRawData(reinterpret_cast<const char *>(pano.constBits()),
                                                               int(pano.sizeInBytes())),
                                       QCryptographicHash::Md5)
                  .toHex()
           << " ms=";
    for (const double t : times)
        stream << num(t, 1) << ",";
    stream << " faults=";
    for (const double f : faults)
        stream << f << ",";
    stream << "\n";
    return 0;
}

struct OverheadRun
{
    std::vector<double> ms;
    std::vector<double> faults;
    QString pano;
    QString md5;
};

void runOverheadChild(const QString &mode, int runs, const QStringList &files, OverheadRun &into)
{
    const QString text = runChild(QStringList{QStringLiteral("--overhead-child"), mode, QString::number(runs)} + files);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("pano=(\\S+) md5=(\\S+) ms=(\\S+) faults=(\\S+)")).match(text);
    if (!m.hasMatch())
        qFatal("unexpected output of a %s stitch process: %s", qPrintable(mode), qPrintable(text));
    into.pano = m.captured(1).replace(QLatin1Char('x'), QStringLiteral(" x "));
    into.md5 = m.captured(2);
    for (const QString &t : m.captured(3).split(QLatin1Char(','), Qt::SkipEmptyParts))
        into.ms.push_back(t.toDouble());
    for (const QString &f : m.captured(4).split(QLatin1Char(','), Qt::SkipEmptyParts))
        into.faults.push_back(f.toDouble());
}

void benchOverhead(const Options &options, Pictures &pictures)
{
    const int processes = options.runsOr(4, 1);
    const int runsEach = options.quick ? 1 : 4;
    out() << "\n## Stitch overhead (surface \"" << defaultSurface << "\"; " << processes << " processes of each side, alternating, "
          << runsEach << " timed stitches each after one untimed)\n\n"
          << "| set | photos | panorama | program, median ms | cv::Stitcher alone, median ms | ratio "
             "| page faults per stitch, program / alone | same pixels |\n"
          << "|---|---|---|---|---|---|---|---|\n";

    std::vector<std::pair<QString, QStringList>> sets = {{QStringLiteral("weir"), Pictures::weirFiles()},
                                                         {QStringLiteral("flower"), Pictures::flowerFiles()}};
    if (options.quick)
        sets.erase(sets.begin()); // one small set shows that the path works
    for (const auto &set : sets) {
        QStringList files = set.second;
        if (options.quick) {
            // The smoke run only shows that the path works.
            files.clear();
            int i = 0;
            for (const QString &source : set.second) {
                const QImage image(source);
                files << pictures.path(QStringLiteral("%1_quarter_%2.png").arg(set.first).arg(++i));
                image.scaledToWidth(image.width() / 4, Qt::SmoothTransformation).save(files.last());
            }
        }
        OverheadRun program;
        OverheadRun library;
        for (int process = 0; process < processes; ++process) {
            const bool programFirst = process % 2 == 0;
            runOverheadChild(programFirst ? options.programMode() : QStringLiteral("library"), runsEach, files,
                             programFirst ? program : library);
            runOverheadChild(programFirst ? QStringLiteral("library") : options.programMode(), runsEach, files,
                             programFirst ? library : program);
        }
        const QSize size = QImage(files.first()).size();
        const double p = median(program.ms);
        const double l = median(library.ms);
        out() << "| " << set.first << " | " << files.size() << " of " << sizeText(size) << " | " << program.pano
              << " | " << num(p, 0) << " | " << num(l, 0) << " | " << num(p / l, 3) << " | "
              << num(median(program.faults), 0) << " / " << num(median(library.faults), 0) << " | "
              << (program.md5 == library.md5 && program.pano == library.pano ? "yes" : "no") << " |\n";
        out().flush();
    }
}

// 2. The conversions against cv::cvtColor doing the same conversion, each into a destination
// of the right size that is already there. (A new destination adds the kernel's work of
// mapping fresh pages, the same on both sides, and on this machine far more than the
// conversion itself.)
void benchConvert(const Options &options)
{
    const std::vector<double> sizes = options.quick ? std::vector<double>{0.1, 0.5} : std::vector<double>{1, 12, 50};
    out() << "\n## Conversions (megapixels per second, median; into an existing destination)\n\n"
          << "| megapixels | runs | qImageToMat | cvtColor BGRA to BGR | ratio | matToQImage | cvtColor BGR to BGRA | ratio |\n"
          << "|---|---|---|---|---|---|---|---|\n";
    for (const double mp : sizes) {
        const int height = int(std::lround(std::sqrt(mp * 1e6 * 3.0 / 4.0)));
        const int width = int(std::lround(height * 4.0 / 3.0));
        const int runs = options.runsOr(mp >= 50 ? 31 : mp >= 12 ? 61 : 201, 2);

        QImage image(width, height, QImage::Format_RGB32);
        cv::Mat header(height, width, CV_8UC4, image.bits(), size_t(image.bytesPerLine()));
        cv::randu(header, cv::Scalar::all(0), cv::Scalar::all(256));
        cv::Mat bgr;
        qImageToMat(image, bgr);

        std::vector<double> toMat, toMatCv, toImage, toImageCv;
        cv::Mat a, b, d;
        QImage c;
        for (int run = 0; run < runs + 1; ++run) {
            double ta = 0, tb = 0, tc = 0, td = 0;
            const auto programToMat = [&] { ta = timeMs([&] { qImageToMat(image, a); }); };
            const auto libraryToMat = [&] { tb = timeMs([&] { cv::cvtColor(header, b, cv::COLOR_BGRA2BGR); }); };
            const auto programToImage = [&] { tc = timeMs([&] { matToQImage(bgr, c); }); };
            const auto libraryToImage = [&] { td = timeMs([&] { cv::cvtColor(bgr, d, cv::COLOR_BGR2BGRA); }); };
            if (run % 2 == 0) {
                programToMat();
                libraryToMat();
                libraryToImage();
                programToImage();
            } else {
                libraryToMat();
                programToMat();
                programToImage();
                libraryToImage();
            }
            if (run == 0)
                continue; // allocates the destinations
            toMat.push_back(ta);
            toMatCv.push_back(tb);
            toImage.push_back(tc);
            toImageCv.push_back(td);
        }
        const double realMp = double(width) * height / 1e6;
        const auto rate = [&](const std::vector<double> &ms) { return realMp / (median(ms) / 1000.0); };
        out() << "| " << num(realMp, 1) << " | " << runs << " | " << num(rate(toMat), 0) << " | "
              << num(rate(toMatCv), 0) << " | " << num(rate(toMat) / rate(toMatCv), 2) << " | "
              << num(rate(toImage), 0) << " | " << num(rate(toImageCv), 0) << " | "
              << num(rate(toImage) / rate(toImageCv), 2) << " |\n";
        out().flush();
    }
}

// 3. addImageFile (decode, thumbnail, entry) against a bare QImage::load of the same files.
void benchAdd(const Options &options, Pictures &pictures, ProgramDriver &driver)
{
    const double mp = options.quick ? 1 : 12;
    const QStringList files = pictures.enlargedWeir(mp);
    const int runs = options.runsOr(7, 1);
    const QSize size = QImage(files.first()).size();

    driver.clearList();
    std::vector<double> load, add;
    for (int run = 0; run < runs + 1; ++run) { // the first round warms the file cache
        for (int i = 0; i < files.size(); ++i) {
            const QString &file = files.at(i);
            double tLoad = 0.0;
            double tAdd = 0.0;
            const auto bare = [&] {
                QImage image;
                tLoad = timeMs([&] { image.load(file); });
            };
            const auto entry = [&] { tAdd = timeMs([&] { driver.addFile(file); }); };
            if ((run + i) % 2 == 0) {
                bare();
                entry();
            } else {
                entry();
                bare();
            }
            if (run > 0) {
                load.push_back(tLoad);
                add.push_back(tAdd);
            }
        }
        driver.clearList();
    }
    const double l = median(load);
    const double a = median(add);
    out() << "\n## Adding photos (" << files.size() << " JPEGs of " << sizeText(size) << ", " << runs
          << " rounds, alternating)\n\n"
          << "| QImage::load, median ms | addImageFile, median ms | ratio |\n|---|---|---|\n"
          << "| " << num(l, 1) << " | " << num(a, 1) << " | " << num(a / l, 3) << " |\n";
    out().flush();
}

// Counts the paints of a widget, so that a timing can wait for the paint it caused.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// 4. One full repaint of a large panorama at the fitted zoom, at 1 and at 16, and one pan step.
void benchView(const Options &options, Pictures &pictures, ProgramDriver &driver)
{
    const QSize panoSize = options.quick ? QSize(2500, 400) : QSize(25000, 4000);
    const int runs = options.runsOr(41, 3);
    const QImage pano = pictures.wide()
                            .scaled(panoSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);

    MainWindow *window = driver.mainWindow();
    MainWindowTestAccess &access = driver.mainWindowAccess();
    window->resize(1280, 800);
    window->show();
    QCoreApplication::processEvents();
    access.showPanorama(new QImage(pano));
    QCoreApplication::processEvents();

    ImageViewer *viewer = access.imageViewer();
    QWidget *viewport = access.scrollArea()->viewport();
    PaintCounter paints(viewer);

    out() << "\n## View (panorama of " << sizeText(panoSize) << ", " << num(panoSize.width() * double(panoSize.height()) / 1e6, 0)
          << " megapixels; viewport " << sizeText(viewport->size()) << "; " << runs << " runs each)\n\n"
          << "| zoom | full repaint, median ms | pan step of 16 pixels, median ms |\n|---|---|---|\n";

    const float fitted = viewer->zoomFactor();
    for (const float zoom : {fitted, 1.0f, 16.0f}) {
        if (zoom != fitted) {
            viewer->setZoomFactor(zoom);
            access.centerView();
        }
        QCoreApplication::processEvents();

        std::vector<double> repaint;
        for (int run = 0; run < runs + 1; ++run) {
            const int before = paints.count;
            const double ms = timeMs([&] { viewer->repaint(); });
            if (paints.count == before)
                qFatal("the viewer did not paint");
            if (run > 0)
                repaint.push_back(ms);
        }

        // Drag with the left button as a user pans: press, then moves of 16 pixels, back and
        // forth so that the view never reaches an end. A step ends when its paint is done.
        std::vector<double> pan;
        const bool pans = access.scrollArea()->horizontalScrollBar()->maximum() > 32;
        if (pans) {
            const QPoint centre = viewport->rect().center();
            QMouseEvent press(QEvent::MouseButtonPress, centre, viewport->mapToGlobal(centre), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &press);
            QCoreApplication::processEvents();
            for (int run = 0; run < runs + 1; ++run) {
                const QPoint pos = centre + QPoint(run % 2 ? 0 : -16, 0);
                QMouseEvent move(QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                                 Qt::NoModifier);
                const int before = paints.count;
                const double ms = timeMs([&] {
                    QCoreApplication::sendEvent(viewport, &move);
                    for (int i = 0; i < 1000 && paints.count == before; ++i)
                        QCoreApplication::processEvents();
                });
                if (paints.count == before)
                    qFatal("a pan step did not paint");
                if (run > 0)
                    pan.push_back(ms);
            }
            QMouseEvent release(QEvent::MouseButtonRelease, centre, viewport->mapToGlobal(centre), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &release);
        }
        const QString label = zoom == fitted ? QStringLiteral("fitted (%1)").arg(double(fitted), 0, 'f', 4)
                                             : QString::number(double(zoom));
        out() << "| " << label << " | " << num(median(repaint), 2) << " | "
              << (pans ? num(median(pan), 2) : QStringLiteral("no scrolling at this zoom")) << " |\n";
        out().flush();
    }
    window->hide();
    driver.mainWindowAccess().imageViewer()->setImage(nullptr);
}

// The child side of the memory comparison: one stitch of the given files, then the peak.
int memoryChild(const QString &mode, const QStringList &files, int argc, char **argv)
{
    long long loaded = 0; // resident once the photos are decoded, before the stitch
    long faults = 0;      // page faults of the stitch
    double ms = 0.0;
    QSize panoSize;
    if (mode == QLatin1String("library")) {
        std::vector<cv::Mat> images;
        for (const QString &file : files)
            images.push_back(cv::imread(file.toStdString(), cv::IMREAD_COLOR));
        loaded = statusKiB("VmRSS");
        cv::Mat pano;
        int status = -1;
        faults = minorFaults();
        ms = libraryStitch(images, defaultSurface, pano, &status);
        faults = minorFaults() - faults;
        if (status != cv::Stitcher::OK)
            return 1;
        panoSize = QSize(pano.cols, pano.rows);
    } else {
        if (mode == QLatin1String("program"))
            tuneAllocatorForStitching(); // as the program's main() does
        QApplication app(argc, argv);
        ProgramDriver driver;
        if (!driver.addFiles(files))
            return 1;
        loaded = statusKiB("VmRSS");
        const QImage *pano = nullptr;
        faults = minorFaults();
        ms = driver.stitch(&pano);
        faults = minorFaults() - faults;
        if (!pano)
            return 1;
        panoSize = pano->size();
    }
    QTextStream(stdout) << "peak_kib=" << statusKiB("VmHWM") << " loaded_kib=" << loaded << " faults=" << faults
                        << " ms=" << qRound(ms)
                        << " pano=" << panoSize.width() << "x" << panoSize.height() << "\n";
    return 0;
}

struct ChildResult
{
    double peakMiB = 0;
    double loadedMiB = 0;
    double faults = 0;
    double ms = 0;
    QString pano;
};

ChildResult runMemoryChild(const QString &mode, const QStringList &files)
{
    const QString text = runChild(QStringList{QStringLiteral("--memory-child"), mode} + files);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("peak_kib=(\\d+) loaded_kib=(\\d+) faults=(\\d+) ms=(\\d+) pano=(\\S+)")).match(text);
    if (!m.hasMatch())
        qFatal("unexpected output of the %s memory run: %s", qPrintable(mode), qPrintable(text));
    return {m.captured(1).toDouble() / 1024.0, m.captured(2).toDouble() / 1024.0, m.captured(3).toDouble(),
            m.captured(4).toDouble(), m.captured(5).replace(QLatin1Char('x'), QStringLiteral(" x "))};
}

// 5. Peak resident memory of one stitch, through the program and through cv::Stitcher alone,
// each in a process of its own.
void benchMemory(const Options &options, Pictures &pictures)
{
    const QStringList files = options.quick ? pictures.windows(2, 0.05) : pictures.windows(6, 12);
    const int runs = options.runsOr(3, 1);
    const QSize size = QImage(files.first()).size();
    std::vector<double> program, library, programLoaded, libraryLoaded, programFaults, libraryFaults, programMs,
        libraryMs;
    QString pano;
    for (int run = 0; run < runs; ++run) {
        for (const bool programSide : {run % 2 == 0, run % 2 != 0}) {
            const ChildResult r = runMemoryChild(programSide ? options.programMode() : QStringLiteral("library"), files);
            (programSide ? program : library).push_back(r.peakMiB);
            (programSide ? programLoaded : libraryLoaded).push_back(r.loadedMiB);
            (programSide ? programFaults : libraryFaults).push_back(r.faults);
            (programSide ? programMs : libraryMs).push_back(r.ms);
            pano = r.pano;
        }
    }
    const double p = median(program);
    const double l = median(library);
    out() << "\n## Memory (one stitch of " << files.size() << " photos of " << sizeText(size) << ", panorama " << pano
          << "; " << runs << " processes of each side, alternating)\n\n"
          << "| | resident with the photos loaded, median MiB | peak resident, median MiB | stitch, median ms "
             "| page faults of the stitch, median |\n"
          << "|---|---|---|---|---|\n"
          << "| program" << (options.untuned ? " (allocator defaults)" : "") << " | " << num(median(programLoaded), 0)
          << " | " << num(p, 0) << " | " << num(median(programMs), 0) << " | " << num(median(programFaults), 0)
          << " |\n"
          << "| cv::imread + cv::Stitcher alone | " << num(median(libraryLoaded), 0) << " | " << num(l, 0) << " | "
          << num(median(libraryMs), 0) << " | " << num(median(libraryFaults), 0) << " |\n"
          << "| ratio | | " << num(p / l, 3) << " | | |\n";
    out().flush();
}

// 6. Stitch time against the number of photos and against their size.
void benchScale(const Options &options, Pictures &pictures, ProgramDriver &driver)
{
    const int runs = options.runsOr(3, 1);
    const std::vector<int> counts = options.quick ? std::vector<int>{2, 3} : std::vector<int>{3, 6, 12};
    const std::vector<double> sizes = options.quick ? std::vector<double>{0.05, 0.1} : std::vector<double>{1, 4, 12};
    const double baseMp = sizes.front();
    const int baseCount = counts.front();

    std::map<std::pair<int, double>, std::pair<double, QString>> results;
    const auto measure = [&](int count, double mp) {
        const auto key = std::make_pair(count, mp);
        if (results.count(key))
            return results[key];
        const QStringList files = pictures.windows(count, mp);
        driver.clearList();
        driver.addFiles(files);
        std::vector<double> times;
        const QImage *pano = nullptr;
        for (int run = 0; run < runs; ++run)
            times.push_back(driver.stitch(&pano));
        if (!pano)
            qFatal("%d windows of %g megapixels did not stitch", count, mp);
        results[key] = {median(times), sizeText(pano->size())};
        driver.clearList();
        return results[key];
    };

    out() << "\n## Scale (3:5 portrait windows cut from the wide weir picture, neighbours overlapping by ";
    pictures.windows(baseCount, baseMp);
    out() << num(pictures.overlap() * 100, 0) << " %; program path, " << runs << " runs each)\n\n"
          << "| photos | megapixels each | panorama | stitch, median s | s per photo | s per source megapixel |\n"
          << "|---|---|---|---|---|---|\n";
    const auto row = [&](int count, double mp) {
        const auto r = measure(count, mp);
        const double s = r.first / 1000.0;
        out() << "| " << count << " | " << mp << " | " << r.second << " | " << num(s, 2) << " | "
              << num(s / count, 2) << " | " << num(s / (count * mp), 2) << " |\n";
        out().flush();
        return s;
    };
    std::vector<double> byCount, bySize;
    for (const int count : counts)
        byCount.push_back(row(count, baseMp));
    for (const double mp : sizes) {
        if (mp == baseMp)
            bySize.push_back(byCount.front());
        else
            bySize.push_back(row(baseCount, mp));
    }
    // The exponent k of time ~ n^k between the ends of each series.
    const auto exponent = [](double x0, double x1, double y0, double y1) { return std::log(y1 / y0) / std::log(x1 / x0); };
    out() << "\nGrowth: " << QString::number(double(counts.back()) / counts.front(), 'g', 3) << "x the photos take "
          << num(byCount.back() / byCount.front(), 1) << "x the time (exponent "
          << num(exponent(counts.front(), counts.back(), byCount.front(), byCount.back()), 2) << "); "
          << QString::number(sizes.back() / sizes.front(), 'g', 3) << "x the megapixels take " << num(bySize.back() / bySize.front(), 1)
          << "x the time (exponent " << num(exponent(sizes.front(), sizes.back(), bySize.front(), bySize.back()), 2)
          << ").\n";
    out().flush();
}

} // namespace

int main(int argc, char **argv)
{
    // Widgets are drawn offscreen unless a platform was asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    if (argc >= 4 && std::strcmp(argv[1], "--overhead-child") == 0) {
        QStringList files;
        for (int i = 4; i < argc; ++i)
            files << QString::fromLocal8Bit(argv[i]);
        return overheadChild(QString::fromLatin1(argv[2]), std::atoi(argv[3]), files, argc, argv);
    }
    if (argc >= 3 && std::strcmp(argv[1], "--memory-child") == 0) {
        QStringList files;
        for (int i = 3; i < argc; ++i)
            files << QString::fromLocal8Bit(argv[i]);
        return memoryChild(QString::fromLatin1(argv[2]), files, argc, argv);
    }

    // This process stands in for the program (the library's sides run in child processes).
    tuneAllocatorForStitching();
    Q_INIT_RESOURCE(vistamosaicer);
    QApplication app(argc, argv);
    AppIdentity::apply();
    QStandardPaths::setTestModeEnabled(true); // the bench keeps off the user's settings

    Options options;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--quick")) {
            options.quick = true;
        } else if (arg == QLatin1String("--runs") && i + 1 < args.size()) {
            options.runs = args.at(++i).toInt();
        } else if (arg == QLatin1String("--only") && i + 1 < args.size()) {
            options.parts = args.at(++i).split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (arg == QLatin1String("--untuned")) {
            options.untuned = true;
        } else if (arg == QLatin1String("--keep") && i + 1 < args.size()) {
            options.keepDir = args.at(++i);
        } else {
            QTextStream(stderr) << "usage: perfbench [--quick] [--runs N] [--only overhead,convert,add,view,memory,scale]"
                                   " [--untuned] [--keep DIR]\n";
            return 2;
        }
    }

    QTemporaryDir temporary;
    QString dir = options.keepDir;
    if (dir.isEmpty())
        dir = temporary.path();
    QDir().mkpath(dir);

    // The program's own look, so that the viewer paints its style-sheet background too.
    QFile styleFile(QStringLiteral(":/style.css"));
    if (styleFile.open(QIODevice::ReadOnly))
        app.setStyleSheet(Startup::styleSheetFromBytes(styleFile.readAll()));

    out() << "# perfbench" << (options.quick ? " (quick smoke run: the figures mean nothing)" : "") << "\n\n"
          << "Threads: " << QThread::idealThreadCount() << ", OpenCV threads: " << cv::getNumThreads()
          << ", load average at start: " << loadAverage() << "\n";
    out().flush();

    Pictures pictures(options, dir);
    ProgramDriver driver;
    if (options.wants(QStringLiteral("overhead")))
        benchOverhead(options, pictures);
    if (options.wants(QStringLiteral("convert")))
        benchConvert(options);
    if (options.wants(QStringLiteral("add")))
        benchAdd(options, pictures, driver);
    if (options.wants(QStringLiteral("view")))
        benchView(options, pictures, driver);
    if (options.wants(QStringLiteral("memory")))
        benchMemory(options, pictures);
    if (options.wants(QStringLiteral("scale")))
        benchScale(options, pictures, driver);

    out() << "\nLoad average at end: " << loadAverage() << "\n";
    if (!driver.warnings.isEmpty())
        out() << "Warnings seen: " << driver.warnings.join(QStringLiteral("; ")) << "\n";
    return 0;
}
