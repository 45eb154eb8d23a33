#pragma once

#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSize>
#include <QString>

// Photographs that Qt 5 and Qt 6 could read differently unless the program sees to it, written
// by the tests themselves.
namespace PhotoFixtures {

// The size of the large photo: 36 megapixels, 144 MB once decoded, over Qt 6's default image
// reader limit of 128 MB.
constexpr QSize largeSize(6000, 6000);

// A plain JPEG of largeSize (one colour, so it is small on disk and quick to write).
inline bool writeLargeJpeg(const QString &path)
{
    QImage image(largeSize, QImage::Format_RGB32);
    image.fill(QColor(120, 130, 140));
    return image.save(path, "JPEG", 50);
}

// A JPEG stored stored.width() x stored.height(), left half red and right half blue, whose EXIF
// orientation says to turn it a quarter clockwise: it shows stored.height() x stored.width(),
// red on top.
inline bool writeTurnedJpeg(const QString &path, const QSize &stored)
{
    QImage image(stored, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, stored.width() / 2, stored.height(), Qt::red);
    QImageWriter writer(path, "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    return writer.write(image);
}

} // namespace PhotoFixtures
