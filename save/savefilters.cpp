#include "save/savefilters.h"

#include <QFileInfo>

namespace SaveFilters {

QString jpeg()
{
    return QStringLiteral("JPEG (*.jpg *.jpeg)");
}

QStringList all()
{
    return {jpeg(), QStringLiteral("BMP (*.bmp)"), QStringLiteral("PNG (*.png)")};
}

QString filterString()
{
    QString filters;
    for (const QString &filter : all())
        filters += filter + QStringLiteral(";;");
    return filters;
}

QString preselected(const QString &currentPath)
{
    const QString suffix = QFileInfo(currentPath).suffix().toLower();
    QString selected = jpeg();
    for (const QString &filter : all()) {
        if (filter.contains(suffix, Qt::CaseSensitive))
            selected = filter;
    }
    return selected;
}

} // namespace SaveFilters
