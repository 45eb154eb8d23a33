#pragma once

#include "bench/processstatus.h"

#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include <opencv2/core.hpp>

#include <chrono>
#include <functional>
#include <vector>

class QImage;

// The bench's shared harness: timing and medians, the printed tables, the process's own
// counters, child runs of this program, the options, and cv::Stitcher alone.
namespace PerfBench {

using Clock = std::chrono::steady_clock;

// The surface the Stitcher Properties dialog offers first; the program's side stitches on it
// (ProgramDriver checks), the library's side is given it.
QString defaultSurface();

double msSince(Clock::time_point start);
double timeMs(const std::function<void()> &work);
double median(std::vector<double> values);

QTextStream &out(); // standard output, where the tables go
QString num(double value, int decimals);
QString sizeText(const QSize &size);

long minorFaults();

// Runs this program again with the given arguments and returns what it printed.
QString runChild(const QStringList &arguments);

// This process's environment for a child run on the given number of threads (OPENCV_FOR_THREADS_NUM),
// or on all of them where threads is 0.
QProcessEnvironment environmentWithThreads(int threads);

QString loadAverage();

struct Options
{
    bool quick = false;
    int runs = 0; // 0: each part's own number
    QStringList parts;
    QString keepDir;
    bool untuned = false; // the program's side without its allocator settings
    QString richPicture;  // the detailed picture the engine table cuts its rich set from
    QList<int> photoCounts; // the scale table's sets by their number of photos (all when empty)

    QString programMode() const { return untuned ? QStringLiteral("program-default") : QStringLiteral("program"); }

    int runsOr(int full, int quick) const { return runs > 0 ? runs : (this->quick ? quick : full); }
    bool wants(const QString &part) const { return parts.isEmpty() || parts.contains(part); }
};

// cv::Stitcher alone on matrices decoded beforehand: with the program's configuration
// (StitcherConfig::createStitcher), or as the plain library (createPlainStitcher: the library's
// own features stage, matcher and adjuster).
enum class Stitcher { Configured, Plain };
double libraryStitch(const std::vector<cv::Mat> &images, const QString &surface, cv::Mat &pano, int *status,
                     Stitcher which = Stitcher::Configured);

std::vector<cv::Mat> toMats(const QVector<QImage> &images);
// The files read as the program reads photos, as matrices (in a process set up as the
// program is: its image reader limits).
std::vector<cv::Mat> readMats(const QStringList &files);

} // namespace PerfBench
