#include "harness.h"

#include "engine/input/imageconvert.h"
#include "engine/stitcher/stitcherconfig.h"
#include "engine/stitcher/surfaces.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <opencv2/stitching.hpp>

#include <sys/resource.h>

#include <algorithm>

using namespace Engine;

namespace PerfBench {

QString defaultSurface()
{
    return QString::fromLatin1(Surfaces::defaultSurface().key);
}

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

// Takes a copy because sorting reorders it, leaving the caller's samples in run order. An empty
// list gives 0, and an even count averages the middle two: 4, 1, 3, 2 gives 2.5.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// One buffered stream lives for the whole process, so text appears in order but may wait until a
// caller flushes.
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

// The count runs from the start of the process, so the faults of one step are the difference
// between two calls.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Blocks until the child ends, with no time limit, and stops the whole bench on a crash or any
// non-zero exit code.
QString runChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        qFatal("a child run failed: %s", qPrintable(arguments.join(QLatin1Char(' '))));
    return QString::fromLatin1(child.readAllStandardOutput());
}

QProcessEnvironment environmentWithThreads(int threads)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (threads > 0)
        environment.insert(QStringLiteral("OPENCV_FOR_THREADS_NUM"), QString::number(threads));
    else
        environment.remove(QStringLiteral("OPENCV_FOR_THREADS_NUM"));
    return environment;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    // Keeps the first three space-separated fields, the load averages, and drops the rest of the
    // line.
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

double libraryStitch(const std::vector<cv::Mat> &images, const QString &surface, cv::Mat &pano, int *status,
                     Stitcher which)
{
    // Creating the stitcher is inside the timed work, so its cost is part of the result. The
    // status pointer may be null.
    return timeMs([&] {
        const cv::Ptr<cv::Stitcher> stitcher = which == Stitcher::Plain ? StitcherConfig::createPlainStitcher(surface)
                                                                        : StitcherConfig::createStitcher(surface);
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

std::vector<cv::Mat> readMats(const QStringList &files)
{
    QVector<QImage> decoded;
    for (const QString &file : files)
        decoded.append(QImage(file));
    return toMats(decoded);
}

} // namespace PerfBench
