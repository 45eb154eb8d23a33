#pragma once

#include <QImage>
#include <QString>
#include <QVector>

// The test photographs the stitching tests work on.
namespace StitchTestData {

inline QString weirPath(const QString &name)
{
    return QStringLiteral(VISTAMOSAICER_TESTDATA "/weir/%1.jpg").arg(name);
}

// The three overlapping weir shots at a quarter of their size (333 x 187): they stitch in a
// fraction of the full-size time, which is what tests not about the full size want.
inline QVector<QImage> smallWeir()
{
    QVector<QImage> images;
    for (int i = 1; i <= 3; ++i) {
        const QImage full(weirPath(QStringLiteral("weir_%1").arg(i)));
        images.append(full.scaledToWidth(full.width() / 4, Qt::SmoothTransformation));
    }
    return images;
}

} // namespace StitchTestData
