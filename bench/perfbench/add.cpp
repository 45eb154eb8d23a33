// 3. addImageFile (decode, thumbnail, entry) against a bare QImage::load of the same files.
#include "tables.h"

#include "harness.h"
#include "pictures.h"
#include "programdriver.h"

#include <QImage>

#include <vector>

namespace PerfBench {

// Each file is timed both ways in the same round, and the samples of all files and rounds go into
// one median per side, so seven rounds of three files would give 21 samples a side.
void benchAdd(const Options &options, Pictures &pictures, ProgramDriver &driver)
{
    const double mp = options.quick ? 1 : 12;
    const QStringList files = pictures.enlargedWeir(mp);
    const int runs = options.runsOr(7, 1);
    // Decodes the first picture just for the heading's size, so the list must not be empty.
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
            // Taking the parity of run plus index swaps the order both between neighbouring files
            // and for the same file from round to round: file 0 starts bare in round 0 and with
            // the entry in round 1.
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

} // namespace PerfBench
