#include "app/stitch/droppedphotos.h"

#include "engine/input/photoformats.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Engine;

namespace DroppedPhotos {

namespace {

// The digits of name from i on, without leading zeros (one zero is kept for a number that is
// zero); end is set past them.
QStringView numberAt(const QString &name, int i, int *end)
{
    int last = i;
    while (last < name.size() && name.at(last).isDigit())
        ++last;
    *end = last;
    while (i < last - 1 && name.at(i) == QLatin1Char('0'))
        ++i;
    return QStringView(name).mid(i, last - i);
}

} // namespace

bool beforeInNameOrder(const QString &a, const QString &b)
{
    // Runs of digits compare by their value, the rest character by character regardless of case.
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            const QStringView numberA = numberAt(a, i, &i);
            const QStringView numberB = numberAt(b, j, &j);
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size();
            if (numberA != numberB)
                return numberA < numberB;
            continue;
        }
        const QChar ca = a.at(i).toCaseFolded();
        const QChar cb = b.at(j).toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b; // the same but for case or zeros: a fixed order all the same
}

QStringList photosOf(const QString &folder)
{
    const QDir dir(folder);
    QStringList names;
    for (const QString &name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (PhotoFormats::isPhotoName(name))
            names << name;
    }
    std::sort(names.begin(), names.end(), beforeInNameOrder);
    QStringList paths;
    for (const QString &name : names)
        paths << dir.filePath(name);
    return paths;
}

Expanded expand(const QList<QUrl> &urls)
{
    Expanded expanded;
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        if (!QFileInfo(path).isDir()) {
            // The reader says what is wrong with a file that is not a photo.
            expanded.files << path;
            continue;
        }
        const QStringList photos = photosOf(path);
        if (photos.isEmpty())
            expanded.emptyFolders << path;
        expanded.files += photos;
    }
    return expanded;
}

} // namespace DroppedPhotos
