#include "app/stitch/panoramanames.h"

#include <QDir>
#include <QFileInfo>

namespace PanoramaNames {

QString freeName(const QString &folder, const QString &firstPhoto, const QString &suffix)
{
    const QDir dir(folder);
    const QString base = QFileInfo(firstPhoto).completeBaseName() + QStringLiteral("-panorama");
    QString name = dir.filePath(base + QLatin1Char('.') + suffix);
    for (int number = 2;; ++number) {
        const QFileInfo info(name);
        // exists() follows links: a link to nothing is there all the same.
        if (!info.exists() && !info.isSymLink())
            return name;
        name = dir.filePath(QStringLiteral("%1-%2.%3").arg(base).arg(number).arg(suffix));
    }
}

} // namespace PanoramaNames
