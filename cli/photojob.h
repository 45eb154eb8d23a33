#pragma once

#include "engine/job/jobphotos.h"
#include "engine/job/memorybudget.h"
#include "engine/job/stitchjob.h"
#include "engine/metadata/photometadata.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

namespace cv {
class Stitcher;
}

namespace StitchCommand {

class Console;

// The stitching job as both runs of the command line (one panorama, every panorama) give it
// its photos and options and tell what it did.
namespace PhotoJob {

// Reads the photos as the app's Add Images reads them: the format recognised from the content,
// upright, checked for size and damage before decoding, each with its metadata (into metadata).
// The decoded pictures are kept for the job as the budget allows (JobBudget::keepsDecoded); the
// job reads the others again, one at a time. Empty when one cannot be read.
std::optional<Engine::JobPhotos> readPhotos(const QStringList &photos, const Engine::MemoryBudget &budget,
                                            Console &console, QVector<Engine::PhotoMetadata> &metadata);

// The exit code when the photos' headers show that they must go to the temporary folder, which
// cannot take them: said before any photo is decoded. The job checks the folder again where it
// finds out later that the photos go there.
std::optional<int> checkTemporaryFolder(const QStringList &photos, const Engine::MemoryBudget &budget,
                                        Console &console);

// What the job is given: the budget, made here once for the run, and the photos read within it.
struct Loaded
{
    Engine::MemoryBudget budget;
    Engine::JobPhotos sources;
    QVector<Engine::PhotoMetadata> metadata; // one entry a photo
};

// The budget of the run (the memory limit given, or what the system has before the photos are
// read), the temporary folder checked where the photos must go there (checkTemporaryFolder()),
// and the photos read (readPhotos()). Nothing, with the exit code in ended, when the run ends.
std::optional<Loaded> load(const QStringList &photos, std::optional<qint64> memoryLimit, Console &console,
                           int &ended);

// The job's options: the budget, panoramas too large to hold kept for composing into the file,
// and each registration draw followed by another told on the console.
Engine::StitchOptions options(const Engine::MemoryBudget &budget, Console &console,
                              const std::function<void(cv::Stitcher &)> &adjustStitcher);

// One line for each photo whose colours the job converted to the panorama's space.
void tellConverted(const Engine::StitchResult &result, const QStringList &photos,
                   const QVector<Engine::PhotoMetadata> &metadata, Console &console);

// The library's own words after a library failure, " (...)"; nothing otherwise. The app's
// messages are in English here: the command-line tool installs no translator.
QString libraryDetail(const Engine::StitchResult &result);

// The photos at the given positions, as they were named on the command line, shown as the user
// sees names (FileName::display).
QStringList photosAt(const QVector<int> &positions, const QStringList &photos);

} // namespace PhotoJob

} // namespace StitchCommand
