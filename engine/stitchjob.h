#pragma once

#include <QImage>
#include <QString>
#include <QVector>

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

    bool succeeded() const { return outcome == Outcome::Panorama; }
};

// The whole stitching job: the sources, in order, become blue-green-red matrices, the
// configured stitcher (StitcherConfig) joins them on the given surface, and the result becomes
// an opaque 32-bit image. Runs on any thread; reads its arguments only (the images through
// const access, so implicitly shared copies are never detached). Never throws.
StitchResult runStitchJob(const QVector<QImage> &sources, const QString &surfaceKey);
