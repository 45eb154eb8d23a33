#pragma once

#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>

// The test photographs (tests/data/, see its README) that the stitching tests, the benchmarks
// and the corpus harnesses work on.
namespace StitchTestData {

// A test photograph by its path under tests/data/, e.g. "flower/small1.jpg".
inline QString path(const QString &relative)
{
    return QStringLiteral(VISTAMOSAICER_TESTDATA "/") + relative;
}

// weir_1, weir_2, weir_3 (three overlapping shots) or weir_noise (unrelated to them).
inline QString weirPath(const QString &name)
{
    return path(QStringLiteral("weir/%1.jpg").arg(name));
}

// The four overlapping flower shots, numbered from 1.
inline QString flowerPath(int number)
{
    return path(QStringLiteral("flower/small%1.jpg").arg(number));
}

inline QStringList allPhotos()
{
    QStringList files;
    for (const char *name : {"weir_1", "weir_2", "weir_3", "weir_noise"})
        files << weirPath(QLatin1String(name));
    for (int i = 1; i <= 4; ++i)
        files << flowerPath(i);
    return files;
}

// "missing test photograph: PATH" for the first of the test photographs that is not a readable
// file; empty when they all are. The tests check it up front (VERIFY_TEST_PHOTOS) and the
// harnesses exit with it, so that a missing photo is one line naming it rather than a null
// picture handed to the stitcher.
inline QString missingPhotoMessage()
{
    for (const QString &file : allPhotos()) {
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable())
            return QStringLiteral("missing test photograph: ") + file;
    }
    return QString();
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

// For the initTestCase() of a test that reads the test photographs (Qt Test): fails there,
// naming the missing photo, so that no test function runs on a null picture.
#define VERIFY_TEST_PHOTOS() \
    do { \
        const QString missingPhoto = StitchTestData::missingPhotoMessage(); \
        if (!missingPhoto.isEmpty()) \
            QFAIL(qPrintable(missingPhoto)); \
    } while (false)
