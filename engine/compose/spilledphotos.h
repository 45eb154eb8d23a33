#pragma once

#include "engine/compose/photoprovider.h"
#include "engine/imagefile/writefailure.h"

#include <QString>

#include <vector>

namespace Engine {

// Photos kept in a temporary file instead of memory: each is written once, as raw blue-green-red
// rows (of 8 or 16 bits a channel), and every rectangle composing asks for is read back from the file (the system's cache
// serves most reads), so that the photos of a set larger than memory take none of it. The file
// lies in the system's temporary folder (TMPDIR, else /tmp) without a name, and goes with the
// provider or the process, however that ends.
//
// pixels() may be called from several threads at once: each read is positioned on its own.
class SpilledPhotos : public PhotoProvider
{
public:
    SpilledPhotos();
    ~SpilledPhotos() override;
    SpilledPhotos(const SpilledPhotos &) = delete;
    SpilledPhotos &operator=(const SpilledPhotos &) = delete;

    // The folder the photos go to, as the user is shown it.
    static QString folder();
    // Why the folder cannot take photos of this many bytes, found by making a file there and
    // asking for their room (a full disk says so at once where the file system reserves room);
    // no failure when it can.
    static WriteFailure folderProblem(qint64 bytes);

    // Appends photo (CV_8UC3, or CV_16UC3; every photo as the first) as the next photo; the
    // caller may then let it go. An empty photo keeps the place of one let go (none of its pixels
    // can be asked for). False when the file cannot be created or written (errorString()).
    bool add(const cv::Mat &photo);
    int count() const { return int(sizes_.size()); }

    // The whole photo, read back.
    cv::Mat photo(int photo);

    // The photos' masks (CV_8U, one per photo, empty for a photo without), kept in memory: a
    // third of what the pixels take, and only for photos with transparent pixels.
    void setMasks(std::vector<cv::Mat> masks) { masks_ = std::move(masks); }

    cv::Size size(int photo) const override;
    bool hasMask(int photo) const override;
    cv::Mat pixels(int photo, const cv::Rect &rect) override;
    cv::Mat mask(int photo, const cv::Rect &rect) override;
    int depth() const override;
    cv::Mat scaledPixels(int photo, double factor) override;
    QString errorString() const override { return error_; }

private:
    bool readRows(int photo, const cv::Rect &rect, cv::Mat &into);

    int descriptor_ = -1;
    std::vector<cv::Size> sizes_;
    std::vector<qint64> offsets_;
    qint64 end_ = 0;
    std::vector<cv::Mat> masks_;
    int type_ = CV_8UC3;
    QString error_;
};

} // namespace Engine
