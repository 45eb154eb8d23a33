// Measures the band composer (Engine::BandComposer) against the library's whole-image
// composing (cv::Stitcher::composePanorama) on large panoramas made of enlarged test photos.
//
//   bandcompose compare SURFACE SCALE RUNS HEIGHT ATONCE [HEIGHT ATONCE ...]
//       Weir photos 1 to 3 enlarged by SCALE, registered once. Then RUNS rounds, each composing
//       with the library and with every band setting in turn (alternating); prints each
//       side's median wall and processor time, peak memory above the resident size before
//       composing, and whether the bytes are the same.
//   bandcompose heights SURFACE SCALE HEIGHT...
//       The band path alone at each band height (one band at a time, then two at once): peak
//       memory above the resident size before composing, and the composer's estimate.
//   bandcompose margins SURFACE SCALE HEIGHT MARGIN...
//       The band path with smaller margins against the whole image: PSNR, the largest
//       difference, how many values differ, and the mean difference in the 16 rows around each
//       band border over that of the other rows.
//   bandcompose giga SURFACE SCALE BUDGET_MIB [16]
//       Weir photos enlarged by SCALE on the fly (never whole in memory), registered on the
//       originals; bands planned for the budget; composed into a sink that only counts rows.
//       Prints the plan, the coverage pass's and composing's times and the peak resident size
//       of the whole run. With 16, the photos come at 16 bits a channel (widened) and are
//       composed at 16 bits.
#include "bench/processstatus.h"
#include "engine/process/allocatortuning.h"
#include "engine/process/processsetup.h"
#include "engine/compose/bandcomposer.h"
#include "engine/compose/compositioninput.h"
#include "engine/compose/exactresize.h"
#include "engine/compose/memoryphotos.h"
#include "engine/input/imageconvert.h"
#include "engine/imagefile/rowsink.h"
#include "engine/stitcher/stitcherconfig.h"
#include "engine/stitcher/surfaces.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

using namespace Engine;

namespace {

QTextStream out(stdout);

std::vector<cv::Mat> weirPhotos(double scale)
{
    std::vector<cv::Mat> images;
    for (int i = 1; i <= 3; ++i) {
        QImage image(QStringLiteral(VISTAMOSAICER_TESTDATA "/weir/weir_%1.jpg").arg(i));
        if (scale != 1)
            image = image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        cv::Mat mat;
        qImageToMat(image, mat);
        images.push_back(mat);
    }
    return images;
}

std::vector<cv::Size> sizesOf(const std::vector<cv::Mat> &photos)
{
    std::vector<cv::Size> sizes;
    for (const cv::Mat &photo : photos)
        sizes.push_back(photo.size());
    return sizes;
}

// Hands free heap memory back and restarts the peak at the resident size; returns that size.
long long resetPeak()
{
    releaseFreedMemory();
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        QTextStream(stderr) << "cannot reset the peak\n";
    return statusKiB("VmRSS");
}

// Processor time of the whole process, every thread, user and system.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

double mib(long long kib)
{
    return kib / 1024.0;
}

// Keeps the rows (for comparing) or only counts them.
class BenchSink : public Engine::RowSink
{
public:
    explicit BenchSink(bool keep) : keep_(keep) {}
    bool begin(int width, int height) override
    {
        if (keep_)
            picture.create(height, width, CV_8UC3);
        filled = 0;
        return true;
    }
    bool write(const cv::Mat &rows) override
    {
        if (keep_)
            rows.copyTo(picture.rowRange(filled, filled + rows.rows));
        filled += rows.rows;
        return true;
    }
    bool finish() override { return true; }
    QString errorString() const override { return {}; }

    cv::Mat picture;
    int filled = 0;

private:
    bool keep_;
};

struct Registered
{
    std::vector<cv::Mat> photos;
    cv::Ptr<cv::Stitcher> stitcher;
    Engine::CompositionInput input;
};

bool registerWeir(const QString &surface, double scale, Registered &registered)
{
    registered.photos = weirPhotos(scale);
    registered.stitcher = StitcherConfig::createStitcher(surface);
    if (!registered.stitcher || registered.stitcher->estimateTransform(registered.photos) != cv::Stitcher::OK) {
        QTextStream(stderr) << "the photos do not register\n";
        return false;
    }
    registered.input = Engine::CompositionInput::fromStitcher(*registered.stitcher, *Surfaces::find(surface),
                                                               sizesOf(registered.photos));
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct BandSetting
{
    int height = 0;
    int atOnce = 1;
};

int compare(const QString &surface, double scale, int runs, const std::vector<BandSetting> &settings)
{
    Registered registered;
    if (!registerWeir(surface, scale, registered))
        return 1;
    Engine::MemoryPhotos sizing(registered.photos);
    const cv::Size size = Engine::BandComposer(registered.input, sizing).panoramaSize();
    out << "panorama " << size.width << " x " << size.height << " (" << QString::number(size.area() / 1e6, 'f', 1)
        << " MP)\n";

    std::vector<double> wholeTimes, wholeCpu;
    long long wholePeak = 0;
    std::vector<std::vector<double>> bandTimes(settings.size()), bandCpu(settings.size());
    std::vector<long long> bandPeaks(settings.size(), 0);
    std::vector<bool> same(settings.size(), true);
    for (int run = 0; run < runs; ++run) {
        cv::Mat whole;
        {
            const long long before = resetPeak();
            QElapsedTimer timer;
            timer.start();
            const double cpu = cpuSeconds();
            // The library drops its seam-scale pictures after composing: they are made again from the photos.
            registered.stitcher->composePanorama(registered.photos, whole);
            wholeTimes.push_back(timer.nsecsElapsed() / 1e9);
            wholeCpu.push_back(cpuSeconds() - cpu);
            wholePeak = std::max(wholePeak, statusKiB("VmHWM") - before);
        }
        for (size_t s = 0; s < settings.size(); ++s) {
            // The first round keeps the rows to compare them; the others only count them.
            const bool keep = run == 0;
            cv::Mat wholeCopy = keep ? whole : cv::Mat();
            if (!keep)
                whole.release();
            BenchSink sink(keep);
            const long long before = resetPeak();
            QElapsedTimer timer;
            timer.start();
            const double cpu = cpuSeconds();
            Engine::MemoryPhotos photos(registered.photos);
            Engine::BandComposer composer(registered.input, photos);
            Engine::BandComposer::Options options;
            options.bandHeight = settings[s].height;
            options.bandsAtOnce = settings[s].atOnce;
            if (!composer.prepare() || !composer.compose(sink, options)) {
                QTextStream(stderr) << "composing failed: " << composer.errorString() << "\n";
                return 1;
            }
            bandTimes[s].push_back(timer.nsecsElapsed() / 1e9);
            bandCpu[s].push_back(cpuSeconds() - cpu);
            // Only the rounds that do not keep the picture measure the band path's own peak.
            if (!keep || runs == 1)
                bandPeaks[s] = std::max(bandPeaks[s], statusKiB("VmHWM") - before);
            if (keep)
                same[s] = cv::norm(sink.picture, wholeCopy, cv::NORM_INF) == 0;
        }
    }
    const double wholeMedian = median(wholeTimes);
    out << "| path | band rows | bands at once | median s | / whole | processor s | peak MiB | same bytes |\n";
    out << "| whole image | | | " << QString::number(wholeMedian, 'f', 2) << " | 1 | "
        << QString::number(median(wholeCpu), 'f', 1) << " | " << QString::number(mib(wholePeak), 'f', 0) << " | |\n";
    for (size_t s = 0; s < settings.size(); ++s) {
        const double t = median(bandTimes[s]);
        out << "| bands | " << settings[s].height << " | " << settings[s].atOnce << " | " << QString::number(t, 'f', 2)
            << " | " << QString::number(t / wholeMedian, 'f', 3) << " | " << QString::number(median(bandCpu[s]), 'f', 1)
            << " | " << QString::number(mib(bandPeaks[s]), 'f', 0)
            << " | " << (same[s] ? "yes" : "no") << " |\n";
    }
    return 0;
}

int heights(const QString &surface, double scale, const std::vector<int> &list)
{
    Registered registered;
    if (!registerWeir(surface, scale, registered))
        return 1;
    Engine::MemoryPhotos photos(registered.photos);
    Engine::BandComposer composer(registered.input, photos);
    const cv::Size size = composer.panoramaSize();
    out << "panorama " << size.width << " x " << size.height << "\n";
    out << "| band rows | bands at once | region MP | piece MP | peak MiB | estimate MiB | seconds |\n";
    for (const int atOnce : {1, 2}) {
        for (const int height : list) {
            BenchSink sink(false);
            const long long before = resetPeak();
            QElapsedTimer timer;
            timer.start();
            Engine::BandComposer::Options options;
            options.bandHeight = height;
            options.bandsAtOnce = atOnce;
            if (!composer.prepare() || !composer.compose(sink, options))
                return 1;
            const double seconds = timer.nsecsElapsed() / 1e9;
            const Engine::BandComposer::Footprint band = composer.footprint(1, height);
            out << "| " << height << " | " << atOnce << " | " << QString::number(band.regionPixels / 1e6, 'f', 2) << " | "
                << QString::number(band.piecePixels / 1e6, 'f', 2) << " | "
                << QString::number(mib(statusKiB("VmHWM") - before), 'f', 0) << " | "
                << QString::number(composer.memoryNeeded(1, height, atOnce) / 1048576.0, 'f', 0) << " | "
                << QString::number(seconds, 'f', 2) << " |\n";
            out.flush();
        }
    }
    return 0;
}

int margins(const QString &surface, double scale, int height, const std::vector<int> &list)
{
    Registered registered;
    if (!registerWeir(surface, scale, registered))
        return 1;
    cv::Mat whole;
    registered.stitcher->composePanorama(whole);
    out << "panorama " << whole.cols << " x " << whole.rows << ", bands of " << height << " rows\n";
    out << "| margin | PSNR dB | largest difference | values that differ | border rows / other rows, mean difference |\n";
    for (const int margin : list) {
        Engine::MemoryPhotos photos(registered.photos);
        Engine::BandComposer composer(registered.input, photos);
        BenchSink sink(true);
        Engine::BandComposer::Options options;
        options.bandHeight = height;
        options.margin = margin;
        if (!composer.prepare() || !composer.compose(sink, options))
            return 1;
        cv::Mat difference;
        cv::absdiff(sink.picture, whole, difference);
        cv::Mat rowMeans;
        cv::reduce(difference.reshape(1, difference.rows), rowMeans, 1, cv::REDUCE_AVG, CV_64F);
        double border = 0, other = 0;
        int borderRows = 0, otherRows = 0;
        for (int y = 0; y < whole.rows; ++y) {
            // Within 8 rows of a border between two bands.
            const int offset = y % height;
            const bool nearBorder = (offset < 8 && y >= height) || (offset >= height - 8 && y - offset + height < whole.rows);
            (nearBorder ? border : other) += rowMeans.at<double>(y);
            ++(nearBorder ? borderRows : otherRows);
        }
        const double largest = cv::norm(difference, cv::NORM_INF);
        const int differing = cv::countNonZero(difference.reshape(1, difference.rows));
        const double ratio = other > 0 ? (border / borderRows) / (other / otherRows) : 0;
        out << "| " << margin << " | "
            << (largest == 0 ? QStringLiteral("identical") : QString::number(cv::PSNR(sink.picture, whole), 'f', 1))
            << " | " << largest << " | " << differing << " | "
            << (largest == 0 ? QStringLiteral("-") : other == 0 ? QStringLiteral("border rows only") : QString::number(ratio, 'f', 2))
            << " |\n";
        out.flush();
    }
    return 0;
}

// The weir photos enlarged by a factor as they are asked for, from the originals: a provider
// of photos far larger than memory would hold together.
class EnlargedPhotos : public Engine::PhotoProvider
{
public:
    // deep: the pixels at 16 bits a channel (each 8-bit value widened), as 16-bit photos.
    EnlargedPhotos(std::vector<cv::Mat> originals, double factor, bool deep = false)
        : originals_(std::move(originals)), deep_(deep)
    {
        for (const cv::Mat &original : originals_)
            resizes_.push_back(
                Engine::ExactResize::byFactor(original.size(), factor, Engine::ExactResize::Method::LinearExact));
    }
    cv::Size size(int photo) const override { return resizes_[size_t(photo)].targetSize(); }
    bool hasMask(int) const override { return false; }
    cv::Mat pixels(int photo, const cv::Rect &rect) override
    {
        const Engine::ExactResize &resize = resizes_[size_t(photo)];
        const cv::Rect source = resize.sourceRect(rect);
        cv::Mat enlarged = resize.resize(originals_[size_t(photo)](source), source, rect);
        if (deep_)
            enlarged.convertTo(enlarged, CV_16U, 257);
        return enlarged;
    }
    int depth() const override { return deep_ ? CV_16U : CV_8U; }
    cv::Mat mask(int, const cv::Rect &) override { return cv::Mat(); }
    cv::Mat scaledPixels(int photo, double factor) override
    {
        const cv::Size big = size(photo);
        cv::Mat scaled;
        cv::resize(originals_[size_t(photo)], scaled,
                   cv::Size(cvRound(big.width * factor), cvRound(big.height * factor)), 0, 0, cv::INTER_AREA);
        return scaled;
    }

private:
    std::vector<cv::Mat> originals_;
    std::vector<Engine::ExactResize> resizes_;
    bool deep_ = false;
};

int giga(const QString &surface, double scale, double budgetMiB, bool deep)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<cv::Mat> originals = weirPhotos(1);
    const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(surface);
    // Registration on the photos as they are: the enlarged photos' work scale is 1 / scale.
    stitcher->setRegistrationResol(-1);
    if (stitcher->estimateTransform(originals) != cv::Stitcher::OK)
        return 1;
    const double registration = timer.nsecsElapsed() / 1e9;
    EnlargedPhotos photos(originals, scale, deep);
    std::vector<cv::Size> sizes;
    for (int i = 0; i < int(originals.size()); ++i)
        sizes.push_back(photos.size(i));
    const Engine::CompositionInput input = Engine::CompositionInput::fromValues(
        stitcher->cameras(), stitcher->component(), sizes, 1 / scale,
        Engine::CompositionInput::scaleForResolution(StitcherConfig::seamEstimationResolution, sizes.front()),
        *Surfaces::find(surface));
    // The budget is the whole run's: composing gets what registration left of it.
    releaseFreedMemory();
    const long long resident = statusKiB("VmRSS");
    Engine::BandComposer composer(input, photos);
    const cv::Size size = composer.panoramaSize();
    const qint64 budget = qint64(budgetMiB * 1048576) - resident * 1024;
    const Engine::BandPlan plan = composer.plan(1, budget);
    out << (deep ? "16-bit " : "") << "photos 3 of " << sizes[0].width << " x " << sizes[0].height << ", panorama " << size.width << " x "
        << size.height << " (" << QString::number(size.area() / 1e9, 'f', 2) << " GP); budget " << budgetMiB
        << " MiB, " << QString::number(mib(resident), 'f', 0) << " MiB resident after registration: bands of "
        << plan.bandHeight << " rows" << (plan.tileWidth > 0 ? QStringLiteral(", tiles of %1 columns").arg(plan.tileWidth) : QString())
        << ", " << plan.bandsAtOnce << " at once, estimate "
        << QString::number(plan.bytes / 1048576.0, 'f', 0) << " MiB" << (plan.fits ? "" : " (does not fit)") << "\n";
    out.flush();
    if (!plan.fits)
        return 1;
    if (!composer.prepare())
        return 1;
    QElapsedTimer coverageTimer;
    coverageTimer.start();
    const QImage coverage = composer.coverage();
    out << "coverage pass " << QString::number(coverageTimer.nsecsElapsed() / 1e9, 'f', 1) << " s, "
        << QString::number(coverage.sizeInBytes() / 1048576.0, 'f', 0) << " MiB\n";
    out.flush();
    QElapsedTimer composeTimer;
    composeTimer.start();
    BenchSink sink(false);
    Engine::BandComposer::Options options;
    options.bandHeight = plan.bandHeight;
    options.bandsAtOnce = plan.bandsAtOnce;
    options.tileWidth = plan.tileWidth; // the plan's memory is that of its tiles
    if (!composer.compose(sink, options))
        return 1;
    out << "composing " << QString::number(composeTimer.nsecsElapsed() / 1e9, 'f', 1) << " s, registration "
        << QString::number(registration, 'f', 1) << " s, whole run "
        << QString::number(timer.nsecsElapsed() / 1e9, 'f', 1) << " s, peak resident size of the run "
        << QString::number(mib(statusKiB("VmHWM")), 'f', 0) << " MiB, rows " << sink.filled << "\n";
    return 0;
}

std::vector<int> integers(const QStringList &list)
{
    std::vector<int> values;
    for (const QString &value : list)
        values.push_back(value.toInt());
    return values;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ProcessSetup::apply();
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() >= 3) {
        const QString mode = args.takeFirst();
        const QString surface = args.takeFirst();
        const double scale = args.takeFirst().toDouble();
        if (mode == QLatin1String("compare") && args.size() >= 3 && args.size() % 2 == 1) {
            const int runs = args.takeFirst().toInt();
            std::vector<BandSetting> settings;
            for (int i = 0; i + 1 < args.size(); i += 2)
                settings.push_back(BandSetting{args[i].toInt(), args[i + 1].toInt()});
            return compare(surface, scale, runs, settings);
        }
        if (mode == QLatin1String("heights") && !args.isEmpty())
            return heights(surface, scale, integers(args));
        if (mode == QLatin1String("margins") && args.size() >= 2) {
            const int height = args.takeFirst().toInt();
            return margins(surface, scale, height, integers(args));
        }
        if (mode == QLatin1String("giga") && (args.size() == 1 || args.size() == 2))
            return giga(surface, scale, args.first().toDouble(), args.value(1) == QLatin1String("16"));
    }
    QTextStream(stderr) << "usage: bandcompose compare|heights|margins|giga SURFACE SCALE ...\n";
    return 2;
}
