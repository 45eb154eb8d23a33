#pragma once

#include <QImage>
#include <QString>
#include <QVector>

#include <functional>

namespace cv {
class Stitcher;
}

// What one stitch produced: a panorama, or why there is none.
struct StitchResult
{
    enum class Outcome {
        Panorama,       // panorama holds the result
        StitcherStatus, // the stitcher gave up (status says why, e.g. too few matching images)
        UnknownSurface, // the surface key names no warper
        LibraryError,   // the library threw (message says what), memory ran out, or the
                        // panorama is too large for a QImage
    };

    Outcome outcome = Outcome::StitcherStatus;
    int status = -1;  // cv::Stitcher::Status when the stitcher ran to its end
    QString message;  // technical detail for LibraryError (not shown to users as is)
    QImage panorama;  // opaque Format_RGB32; null unless outcome is Panorama
    int drawsTried = 0; // registration draws run (the last one gave the panorama, if any)
    QVector<int> joined; // positions of the sources the panorama is made of, in order

    bool succeeded() const { return outcome == Outcome::Panorama; }
};

// What a caller may want to hear of, or change in, one job.
struct StitchOptions
{
    // Told on the job's thread when a registration draw (0 the first) failed with the given
    // stitcher status and the next draw is tried.
    std::function<void(int draw, int status)> drawFailed;
    // Given the configured stitcher before the photos are registered; the tests swap a stage.
    std::function<void(cv::Stitcher &)> adjustStitcher;
};

// The whole stitching job: the sources, in order, become blue-green-red matrices, the
// configured stitcher (StitcherConfig) registers them and composes the panorama on the given
// surface, and the result becomes an opaque 32-bit image. When registration fails in a way
// another random draw of the matching can change, it is repeated with the next draw (up to
// StitcherConfig::registrationDraws in all); the photos are converted and their features
// computed once. Runs on any thread; reads its arguments only (the images through const
// access, so implicitly shared copies are never detached). Never throws.
StitchResult runStitchJob(const QVector<QImage> &sources, const QString &surfaceKey,
                          const StitchOptions &options = StitchOptions());
