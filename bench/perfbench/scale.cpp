// 6. Stitch time against the number of photos and against their size.
#include "tables.h"

#include "harness.h"
#include "pictures.h"
#include "programdriver.h"

#include <QImage>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace PerfBench {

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

} // namespace PerfBench
