#include "save/savefilters.h"

#include "engine/imagefile.h"

#include <QFileInfo>

using namespace Engine;

namespace SaveFilters {

namespace {

// "JPEG (*.jpg *.jpeg)": the format's name and its suffixes as patterns.
QString filterOf(const ImageFile::Format &format)
{
    QStringList patterns;
    for (const QString &suffix : format.suffixes)
        patterns << QStringLiteral("*.") + suffix;
    return QStringLiteral("%1 (%2)").arg(QLatin1String(format.name), patterns.join(QLatin1Char(' ')));
}

} // namespace

QString jpeg()
{
    return filterOf(ImageFile::formats().front());
}

QStringList all()
{
    QStringList filters;
    for (const ImageFile::Format &format : ImageFile::formats())
        filters << filterOf(format);
    return filters;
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
