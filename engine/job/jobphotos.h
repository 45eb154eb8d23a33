#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Engine {

// The photos a stitching job is given: pictures in memory (the window's list holds them), or
// files it reads one at a time when it needs them (the command line), so that the photos of a
// large set need never all be decoded at once.
class JobPhotos
{
public:
    JobPhotos() = default;
    // Pictures in memory, in order.
    static JobPhotos fromImages(const QVector<QImage> &images);
    // Files read with PhotoReader when needed, of the upright sizes given (as an earlier read
    // found them); decoded holds those already decoded that may be used as they are (null
    // pictures, or none, for the others); deep tells which have more than 8 bits a channel
    // (none, or false, for 8-bit ones), as the earlier read found them.
    static JobPhotos fromFiles(const QStringList &files, const QVector<QSize> &sizes,
                               const QVector<QImage> &decoded = QVector<QImage>(),
                               const QVector<bool> &deep = QVector<bool>());

    int count() const { return sizes_.size(); }
    QSize size(int photo) const { return sizes_.at(photo); }
    // Whether photo() decodes the photo, which then takes memory of its own while it is used.
    bool decodes(int photo) const;
    // Whether any photo has more than 8 bits a channel: the job then composes in 16 bits.
    bool anyDeep() const;

    // The memory the pictures given in memory take.
    qint64 heldBytes() const;
    // Lets go of the pictures given in memory of photos that have files, which photo() then
    // reads again (the memory returns where no copy of this JobPhotos shares them); false when
    // there were none.
    bool releaseDecoded();

    // The photo at full size, upright; null when its file cannot be read (error says why).
    QImage photo(int photo, QString *error = nullptr) const;

private:
    QVector<QImage> images_;
    QStringList files_;
    QVector<QSize> sizes_;
    QVector<bool> deep_;
};

} // namespace Engine
