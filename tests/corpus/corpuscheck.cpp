// The corpus check: does the program join every photo set that the plain library joins?
//
//   corpuscheck [--quick] [--library-runs N] [--engine-runs N] [--all-pairs-runs N]
//               [--large-library-runs N] [--surfaces KEY[,KEY...]] [--picture FILE]...
//               [--only NAME[,NAME...]] [--keep DIR]
//
// For every set and surface it runs, each in a fresh process, the library alone (cv::Stitcher
// with the program's configuration but the library's own features stage, matcher and bundle
// adjuster: StitcherConfig::createPlainStitcher) --library-runs times (4) and the program's
// stitching job --engine-runs times (2), the two sides alternating and each side's runs
// alternating two and one OpenCV threads. A fresh process of the library always draws the
// same matching; runs after the first start from another state of the library's random
// generator, as a process that did other work before would, so that the table shows the
// library's own spread. The program's runs get the same treatment and must not change. A set
// of more photos than the program matches pair by pair (StitcherConfig::allPairsUpTo) is also
// stitched by the program matching every pair (StitchOptions::allPairs), --all-pairs-runs
// times (1). It prints a Markdown table: how many library runs joined the set, whether the
// program joined it, the panorama sizes, the registration draws the program used, whether its
// runs gave the same bytes, and the panorama of all pairs matched. It exits 1 when the program
// refused a set that some library run joined, joined fewer of its photos than the best library
// run, gave a width or height more than 2 % outside the range of the library runs that joined
// the same photos, gave different bytes in different runs, or joined other photos than with
// all pairs matched or a width or height more than 1 % off.
//
// The sets: the test photographs (the weir and flower shots and runs of neighbours among
// them), and views cut from single pictures (ViewCutter): the weir and flower panoramas as
// the program stitches them, and every --picture given, with large and small overlaps, a
// little roll, lens distortion, parallax and uneven exposure; and from each of those pictures
// multi-row series of 24, 36 and 48 views. The library's bundle adjustment takes its time
// with dozens of photos (the whole Jacobian of every match for every camera), so these large
// sets run on the spherical surface alone (or the --surfaces given) with
// --large-library-runs library runs (1; 0 leaves the library out).
// --quick checks a few small sets and a series of ten views on one surface, as the test suite
// does.
//
// A child run: corpuscheck --child library|engine|engine-all-pairs --surface KEY FILE...
// prints one line "RESULT status width height md5 draws photos joined ms".
#include "engine/input/imageconvert.h"
#include "engine/process/processsetup.h"
#include "engine/stitcher/stitcherconfig.h"
#include "engine/job/stitchjob.h"
#include "engine/stitcher/surfaces.h"

#include "common/stitchtestdata.h"
#include "common/viewcutter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace Engine;

namespace {

struct RunResult
{
    int status = -1;
    int width = 0;
    int height = 0;
    QByteArray md5;
    int draws = 0;
    int photos = 0;  // joined into the panorama
    QString which; // their numbers, counted from 1: "1,2,3"
    double ms = 0;
    bool joined() const { return status == 0; }
};

struct PhotoSet
{
    QString name;
    QStringList files;
    QString size; // of each photo, for the table
    bool large = false; // dozens of photos: on fewer surfaces, with fewer library runs
};

QByteArray md5Of(const QImage &image)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArray::fromRawData(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 4));
    return hash.result().toHex().left(12);
}

// "1,3,4": the joined photos' positions, counted from 1.
template<typename Positions>
QString photoNumbers(const Positions &positions)
{
    QStringList numbers;
    for (const int photo : positions)
        numbers << QString::number(photo + 1);
    return numbers.join(QLatin1Char(','));
}

int runChild(const QStringList &args)
{
    // A library run after other work: the library draws its matching from the state the
    // threads' random generators are in, which a process that did anything before has moved.
    const int history = qEnvironmentVariableIntValue("CORPUS_RNG_HISTORY");
    if (history > 0)
        cv::setRNGSeed(history);
    QTextStream out(stdout);
    const QString side = args.value(0);
    const QString surface = args.value(2);
    QVector<QImage> sources;
    for (const QString &file : args.mid(3)) {
        QImage image;
        if (!image.load(file)) {
            out << "RESULT -2 0 0 - 0 0 - 0\n";
            return 2;
        }
        sources.append(image);
    }

    QElapsedTimer timer;
    timer.start();
    RunResult result;
    if (side == QLatin1String("engine") || side == QLatin1String("engine-all-pairs")) {
        StitchOptions options;
        options.allPairs = side == QLatin1String("engine-all-pairs");
        options.budget = MemoryBudget::besideHeld(); // as the window stitches
        const StitchResult job = runStitchJob(sources, surface, options);
        result.status = job.succeeded() ? 0 : job.status;
        result.draws = job.drawsTried;
        result.photos = job.joined.size();
        result.which = photoNumbers(job.joined);
        if (job.succeeded()) {
            result.width = job.panorama.width();
            result.height = job.panorama.height();
            result.md5 = md5Of(job.panorama);
        }
    } else {
        std::vector<cv::Mat> mats(size_t(sources.size()));
        for (int i = 0; i < sources.size(); ++i)
            qImageToMat(sources.at(i), mats[size_t(i)]);
        const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createPlainStitcher(surface);
        cv::Mat pano;
        try {
            result.status = stitcher->stitch(mats, pano);
        } catch (const cv::Exception &) {
            result.status = -1;
        }
        result.draws = 1;
        result.photos = int(stitcher->component().size());
        result.which = photoNumbers(stitcher->component());
        if (result.status == 0) {
            QImage image;
            matToQImage(pano, image);
            result.width = image.width();
            result.height = image.height();
            result.md5 = md5Of(image);
        }
    }
    result.ms = timer.elapsed();
    out << "RESULT " << result.status << ' ' << result.width << ' ' << result.height << ' '
        << (result.md5.isEmpty() ? QByteArray("-") : result.md5) << ' ' << result.draws << ' ' << result.photos << ' '
        << (result.which.isEmpty() ? QStringLiteral("-") : result.which) << ' ' << result.ms << '\n';
    return 0;
}

RunResult spawn(const QString &side, const QString &surface, const QStringList &files, int threads, int history)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (threads > 0)
        env.insert(QStringLiteral("OPENCV_FOR_THREADS_NUM"), QString::number(threads));
    env.insert(QStringLiteral("CORPUS_RNG_HISTORY"), QString::number(history));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  QStringList{QStringLiteral("--child"), side, QStringLiteral("--surface"), surface} + files);
    process.waitForFinished(-1);
    RunResult result;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() == 9 && f[0] == QLatin1String("RESULT")) {
            result.status = f[1].toInt();
            result.width = f[2].toInt();
            result.height = f[3].toInt();
            result.md5 = f[4].toLatin1();
            result.draws = f[5].toInt();
            result.photos = f[6].toInt();
            result.which = f[7];
            result.ms = f[8].toDouble();
        }
    }
    return result;
}

QString writeViews(const QDir &dir, const QString &name, const std::vector<cv::Mat> &views, QStringList &files)
{
    for (size_t i = 0; i < views.size(); ++i) {
        QImage image;
        matToQImage(views[i], image);
        const QString file = dir.filePath(QStringLiteral("%1_%2.jpg").arg(name).arg(i + 1));
        image.save(file, "JPEG", 92);
        files << file;
    }
    return QStringLiteral("%1 x %2").arg(views.front().cols).arg(views.front().rows);
}

// Views cut from one picture taken to span 100 degrees: views of their natural size (from 480
// to maxWidth pixels wide), with large and small overlaps, a little roll and pitch, lens distortion,
// parallax, uneven exposure and sensor noise, so that their pairs match about as well as real
// photos' do.
void addCutSets(std::vector<PhotoSet> &sets, const QDir &dir, const QString &label, const cv::Mat &picture,
                int maxWidth, bool quick)
{
    const double sourceFov = 100;
    const double sourceFocal = picture.cols / 2.0 / std::tan(sourceFov * CV_PI / 360);
    struct Variant
    {
        const char *name;
        int photos;
        double overlap, roll, pitch, gain, noise, distortion, wobble;
    };
    const std::vector<Variant> variants =
        quick ? std::vector<Variant>{{"3 x 30%", 3, 0.30, 1, 0.5, 0.1, 2, 0.1, 1}}
              : std::vector<Variant>{
                    {"3 x 40%", 3, 0.40, 0, 0, 0, 2, 0.05, 1},
                    {"4 x 25%", 4, 0.25, 2, 1, 0.1, 2, 0.1, 1.5},
                    {"4 x 15%", 4, 0.15, 3, 1, 0.15, 3, 0.1, 1.5},
                    {"5 x 12%", 5, 0.12, 2, 1.5, 0.2, 4, 0.1, 2},
                };
    for (const Variant &v : variants) {
        // The field of view that makes the whole pan fill 80 degrees of the picture.
        const double fov = 80 / (1 + (v.photos - 1) * (1 - v.overlap));
        // At least 480 pixels wide: a small picture's views are enlarged, as a camera with
        // fewer details per pixel would take them.
        const int width = std::clamp(int(2 * sourceFocal * std::tan(fov * CV_PI / 360)), 480, maxWidth);
        const int height = width * 3 / 4;
        ViewCutter::Series series = ViewCutter::pan(v.photos, width, height, fov, sourceFov, v.overlap, v.roll,
                                                    v.pitch, v.gain);
        series.noiseSigma = v.noise;
        series.distortion = v.distortion;
        series.wobble = v.wobble;
        PhotoSet set;
        set.name = QStringLiteral("%1 cut %2").arg(label, QLatin1String(v.name));
        const QString fileBase = QString(set.name).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char('%'));
        set.size = writeViews(dir, fileBase, ViewCutter::cut(picture, series), set.files);
        sets.push_back(set);
    }
}

// Multi-row series cut from one picture taken to span 100 degrees: rows x columns views over
// its middle 80 by about 30 degrees, neighbours sharing 35 % across and down, with a little roll,
// lens distortion, parallax, uneven exposure and noise; views of their natural size, from 480 to
// maxWidth pixels wide. More photos than are matched pair by pair: the engine matches only
// candidate pairs.
void addGridSets(std::vector<PhotoSet> &sets, const QDir &dir, const QString &label, const cv::Mat &picture,
                 int maxWidth, const std::vector<std::pair<int, int>> &layouts)
{
    const double sourceFov = 100;
    const double sourceFocal = picture.cols / 2.0 / std::tan(sourceFov * CV_PI / 360);
    const double overlap = 0.35;
    for (const auto &layout : layouts) {
        const int rows = layout.first;
        const int columns = layout.second;
        const double fov = 80 / (1 + (columns - 1) * (1 - overlap));
        const int width = std::clamp(int(2 * sourceFocal * std::tan(fov * CV_PI / 360)), 480, maxWidth);
        ViewCutter::Series series =
            ViewCutter::grid(rows, columns, width, width * 3 / 4, fov, sourceFov, overlap, 1, 0.1);
        series.noiseSigma = 2;
        series.distortion = 0.02;
        series.wobble = 0.5;
        PhotoSet set;
        set.name = QStringLiteral("%1 grid %2 x %3").arg(label).arg(rows).arg(columns);
        const QString fileBase = QString(set.name).replace(QLatin1Char(' '), QLatin1Char('_'));
        set.size = writeViews(dir, fileBase, ViewCutter::cut(picture, series), set.files);
        set.large = true;
        sets.push_back(set);
    }
}

// A wide real picture: the photos stitched by the program on a cylinder, shrunk from its
// edges until no border row or column holds an empty pixel.
cv::Mat stitchedPicture(const QStringList &files)
{
    QVector<QImage> sources;
    for (const QString &file : files)
        sources.append(QImage(file));
    const StitchResult result = runStitchJob(sources, QStringLiteral("cylindrical"));
    if (!result.succeeded())
        return cv::Mat();
    cv::Mat pano;
    qImageToMat(result.panorama, pano);
    cv::Mat empty;
    cv::inRange(pano, cv::Scalar(0, 0, 0), cv::Scalar(3, 3, 3), empty);
    cv::Rect r(0, 0, pano.cols, pano.rows);
    for (bool shrunk = true; shrunk && r.width > 2 && r.height > 2;) {
        shrunk = false;
        const auto hasEmpty = [&](const cv::Rect &line) { return cv::countNonZero(empty(line)) > 0; };
        if (hasEmpty(cv::Rect(r.x, r.y, r.width, 1))) { ++r.y; --r.height; shrunk = true; }
        if (hasEmpty(cv::Rect(r.x, r.y + r.height - 1, r.width, 1))) { --r.height; shrunk = true; }
        if (hasEmpty(cv::Rect(r.x, r.y, 1, r.height))) { ++r.x; --r.width; shrunk = true; }
        if (hasEmpty(cv::Rect(r.x + r.width - 1, r.y, 1, r.height))) { --r.width; shrunk = true; }
    }
    return pano(r).clone();
}

cv::Mat readPicture(const QString &file)
{
    QImage image;
    if (!image.load(file))
        return cv::Mat();
    cv::Mat mat;
    qImageToMat(image, mat);
    return mat;
}

QString sizeText(const RunResult &r)
{
    return r.joined() ? QStringLiteral("%1 x %2 (%3)").arg(r.width).arg(r.height).arg(r.which) : QStringLiteral("-");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Both sides (the children) as the program starts, with the allocator's defaults.
    ProcessSetup::apply(ProcessSetup::Allocator::Defaults);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == QLatin1String("--child"))
        return runChild(args.mid(1));

    QTextStream out(stdout);
    bool quick = false;
    int libraryRuns = 4;
    int engineRuns = 2;
    int allPairsRuns = 1;
    int largeLibraryRuns = 1;
    QStringList surfaces = Surfaces::keys();
    QStringList pictures;
    QStringList only;
    QString keep;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--quick"))
            quick = true;
        else if (a == QLatin1String("--library-runs"))
            libraryRuns = args.value(++i).toInt();
        else if (a == QLatin1String("--engine-runs"))
            engineRuns = args.value(++i).toInt();
        else if (a == QLatin1String("--all-pairs-runs"))
            allPairsRuns = args.value(++i).toInt();
        else if (a == QLatin1String("--large-library-runs"))
            largeLibraryRuns = args.value(++i).toInt();
        else if (a == QLatin1String("--surfaces"))
            surfaces = args.value(++i).split(QLatin1Char(','));
        else if (a == QLatin1String("--picture"))
            pictures << args.value(++i);
        else if (a == QLatin1String("--only"))
            only = args.value(++i).split(QLatin1Char(','));
        else if (a == QLatin1String("--keep"))
            keep = args.value(++i);
        else {
            QTextStream(stderr) << "unknown argument " << a << '\n';
            return 2;
        }
    }
    const QStringList largeSurfaces =
        args.contains(QStringLiteral("--surfaces")) ? surfaces : QStringList{QStringLiteral("spherical")};
    if (quick && !args.contains(QStringLiteral("--surfaces")))
        surfaces = QStringList{QString::fromLatin1(Surfaces::defaultSurface().key)};

    // A missing photo or picture ends the check here, named, before anything is run.
    QString missing = StitchTestData::missingPhotoMessage();
    for (const QString &picture : std::as_const(pictures)) {
        if (missing.isEmpty() && !QFileInfo(picture).isFile())
            missing = QStringLiteral("missing picture: ") + picture;
    }
    if (!missing.isEmpty()) {
        QTextStream(stderr) << missing << '\n';
        return 2;
    }

    QTemporaryDir temporary;
    if (!keep.isEmpty())
        QDir().mkpath(keep);
    const QDir dir(keep.isEmpty() ? temporary.path() : keep);

    std::vector<PhotoSet> sets;
    auto weir = [](std::initializer_list<int> numbers) {
        QStringList files;
        for (int n : numbers)
            files << StitchTestData::weirPath(QStringLiteral("weir_%1").arg(n));
        return files;
    };
    auto flower = [](std::initializer_list<int> numbers) {
        QStringList files;
        for (int n : numbers)
            files << StitchTestData::flowerPath(n);
        return files;
    };
    sets.push_back({QStringLiteral("weir 1-3"), weir({1, 2, 3}), QStringLiteral("1333 x 750")});
    sets.push_back({QStringLiteral("flower 1-4"), flower({1, 2, 3, 4}), QStringLiteral("700 x 464")});
    if (!quick) {
        sets.push_back({QStringLiteral("weir 1-2"), weir({1, 2}), QStringLiteral("1333 x 750")});
        sets.push_back({QStringLiteral("weir 2-3"), weir({2, 3}), QStringLiteral("1333 x 750")});
        sets.push_back({QStringLiteral("flower 1-2"), flower({1, 2}), QStringLiteral("700 x 464")});
        sets.push_back({QStringLiteral("flower 2-3"), flower({2, 3}), QStringLiteral("700 x 464")});
        sets.push_back({QStringLiteral("flower 3-4"), flower({3, 4}), QStringLiteral("700 x 464")});
        sets.push_back({QStringLiteral("flower 1-3"), flower({1, 2, 3}), QStringLiteral("700 x 464")});
        sets.push_back({QStringLiteral("flower 2-4"), flower({2, 3, 4}), QStringLiteral("700 x 464")});
    }
    const cv::Mat weirPicture = stitchedPicture(weir({1, 2, 3}));
    const cv::Mat flowerPicture = quick ? cv::Mat() : stitchedPicture(flower({1, 2, 3, 4}));
    addCutSets(sets, dir, QStringLiteral("weir panorama"), weirPicture, 1200, quick);
    if (!quick)
        addCutSets(sets, dir, QStringLiteral("flower panorama"), flowerPicture, 1200, quick);
    std::vector<std::pair<QString, cv::Mat>> detailed;
    for (const QString &picture : std::as_const(pictures)) {
        const cv::Mat mat = readPicture(picture);
        if (mat.empty()) {
            QTextStream(stderr) << "cannot read " << picture << '\n';
            return 2;
        }
        // Views of about 1 megapixel.
        addCutSets(sets, dir, QFileInfo(picture).completeBaseName(), mat, 1200, quick);
        detailed.emplace_back(QFileInfo(picture).completeBaseName(), mat);
    }
    // Multi-row series of 24, 36 and 48 photos (10 in the quick check).
    const std::vector<std::pair<int, int>> gridLayouts =
        quick ? std::vector<std::pair<int, int>>{{2, 5}} : std::vector<std::pair<int, int>>{{3, 8}, {4, 9}, {4, 12}};
    addGridSets(sets, dir, QStringLiteral("weir panorama"), weirPicture, 1200, gridLayouts);
    if (!quick)
        addGridSets(sets, dir, QStringLiteral("flower panorama"), flowerPicture, 1200, gridLayouts);
    for (const auto &picture : detailed)
        addGridSets(sets, dir, picture.first, picture.second, 1200, gridLayouts);

    out << "| set | photos | surface | library runs joined | library sizes (photos joined) | program joined | program size (photos joined) | draws | same bytes | as the library | all pairs: size (photos joined) | as all pairs |\n";
    out << "|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    out.flush();
    bool allGood = true;
    for (const PhotoSet &set : sets) {
        if (!only.isEmpty() && !only.contains(set.name))
            continue;
        // Sets of more photos than are matched pair by pair are held against the engine
        // matching every pair too.
        const bool candidates = set.files.size() > StitcherConfig::allPairsUpTo;
        const int setLibraryRuns = set.large ? largeLibraryRuns : libraryRuns;
        const int setAllPairsRuns = candidates ? allPairsRuns : 0;
        for (const QString &surface : set.large ? largeSurfaces : surfaces) {
            std::vector<RunResult> library;
            std::vector<RunResult> engine;
            std::vector<RunResult> allPairs;
            // Alternating sides, each alternating one and two OpenCV threads: the library's
            // draws differ with the threads' share of the pairs; the program's must not.
            for (int run = 0; run < std::max({setLibraryRuns, engineRuns, setAllPairsRuns}); ++run) {
                if (run < setLibraryRuns)
                    library.push_back(spawn(QStringLiteral("library"), surface, set.files, run % 2 ? 1 : 2, run));
                if (run < engineRuns)
                    engine.push_back(spawn(QStringLiteral("engine"), surface, set.files, run % 2 ? 1 : 2, run));
                if (run < setAllPairsRuns)
                    allPairs.push_back(
                        spawn(QStringLiteral("engine-all-pairs"), surface, set.files, run % 2 ? 1 : 2, run));
            }
            const int libraryJoined = int(std::count_if(library.begin(), library.end(), [](const RunResult &r) { return r.joined(); }));
            QStringList librarySizes;
            for (const RunResult &r : library) {
                if (r.joined() && !librarySizes.contains(sizeText(r)))
                    librarySizes << sizeText(r);
            }
            const RunResult &first = engine.front();
            bool sameBytes = true;
            for (const RunResult &r : engine)
                sameBytes = sameBytes && r.status == first.status && r.md5 == first.md5;
            // Compared with the library's run that joined the most photos: fewer photos is a
            // miss; as many, a size within 2 % in width and height; more photos is a better join.
            const RunResult *most = nullptr;
            for (const RunResult &r : library) {
                if (r.joined() && (!most || r.photos > most->photos))
                    most = &r;
            }
            bool within = true;
            QString verdict = QStringLiteral("yes");
            if (most && !first.joined()) {
                within = false;
                verdict = QStringLiteral("**no**");
            } else if (most && first.photos < most->photos) {
                within = false;
                verdict = QStringLiteral("**fewer photos**");
            } else if (most && first.photos > most->photos) {
                verdict = QStringLiteral("more photos");
            } else if (most) {
                // As many photos: width and height each within the library's own spread over
                // the runs that joined the same photos, widened by 2 %. Where only some photos
                // join, other runs may join others.
                bool samePhotos = false;
                int minWidth = INT_MAX, maxWidth = 0, minHeight = INT_MAX, maxHeight = 0;
                for (const RunResult &r : library) {
                    if (r.joined() && r.which == first.which) {
                        samePhotos = true;
                        minWidth = std::min(minWidth, r.width);
                        maxWidth = std::max(maxWidth, r.width);
                        minHeight = std::min(minHeight, r.height);
                        maxHeight = std::max(maxHeight, r.height);
                    }
                }
                within = first.width >= 0.98 * minWidth && first.width <= 1.02 * maxWidth
                         && first.height >= 0.98 * minHeight && first.height <= 1.02 * maxHeight;
                if (!samePhotos) {
                    within = true;
                    verdict = QStringLiteral("other photos");
                } else {
                    verdict = within ? QStringLiteral("yes") : QStringLiteral("**no**");
                }
            } else {
                verdict = QStringLiteral("-");
            }
            // Against every pair matched: the same photos joined, width and height within 1 %.
            QString allPairsSize = QStringLiteral("(the same matching)");
            QString asAllPairs = QStringLiteral("-");
            if (!allPairs.empty()) {
                const RunResult &reference = allPairs.front();
                allPairsSize = sizeText(reference);
                bool same = reference.joined() == first.joined() && reference.which == first.which;
                if (same && reference.joined())
                    same = std::abs(first.width - reference.width) <= 0.01 * reference.width
                           && std::abs(first.height - reference.height) <= 0.01 * reference.height;
                asAllPairs = same ? QStringLiteral("yes") : QStringLiteral("**no**");
                within = within && same;
            }
            const bool missed = most && !first.joined();
            allGood = allGood && sameBytes && within;
            out << "| " << set.name << " | " << set.files.size() << " of " << set.size << " | " << surface << " | "
                << libraryJoined << " of " << library.size() << " | "
                << (librarySizes.isEmpty() ? QStringLiteral("-") : librarySizes.join(QStringLiteral(", "))) << " | "
                << (first.joined() ? "yes" : (missed ? "**no**" : "no")) << " | " << sizeText(first) << " | "
                << (first.joined() ? QString::number(first.draws) : QStringLiteral("%1 (failed)").arg(first.draws))
                << " | " << (sameBytes ? "yes" : "**no**") << " | " << verdict << " | " << allPairsSize << " | "
                << asAllPairs << " |\n";
            out.flush();
        }
    }
    out << (allGood ? "\nEvery set the library joined was joined, within 2 %, the same bytes every run; every "
                      "set of candidate pairs joined as with all pairs, within 1 %.\n"
                    : "\nFAILED: see the rows in bold.\n");
    return allGood ? 0 : 1;
}
