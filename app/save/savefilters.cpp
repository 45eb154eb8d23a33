#include "app/save/savefilters.h"

#include "engine/imagefile/imagefile.h"

#include <QFileInfo>

using namespace Engine;

namespace SaveFilters {

namespace {

// "JPEG (*.jpg *.jpeg)": the format's name and its suffixes as patterns.
QString filterOf(const Engine::ImageFile::Format &format)
{
    QStringList patterns;
    for (const QString &suffix : format.suffixes)
        patterns << QStringLiteral("*.") + suffix;
    return QStringLiteral("%1 (%2)").arg(QLatin1String(format.name), patterns.join(QLatin1Char(' ')));
}

} // namespace

QString jpeg()
{
    return filterOf(Engine::ImageFile::formats().front());
}

QStringList all()
{
    QStringList filters;
    for (const Engine::ImageFile::Format &format : Engine::ImageFile::formats())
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
    return filterOf(preselectedFormat(currentPath));
}

const Engine::ImageFile::Format &preselectedFormat(const QString &currentPath)
{
    const QString suffix = QFileInfo(currentPath).suffix().toLower();
    // Every text contains the empty suffix: a path without one (the Pictures folder before the
    // first save) preselects PNG, lossless and read everywhere, rather than the last filter.
    if (suffix.isEmpty())
        return Engine::ImageFile::format(Engine::ImageFile::Kind::Png);
    const Engine::ImageFile::Format *selected = &Engine::ImageFile::formats().front();
    for (const Engine::ImageFile::Format &format : Engine::ImageFile::formats()) {
        if (filterOf(format).contains(suffix, Qt::CaseSensitive))
            selected = &format;
    }
    return *selected;
}

QString panoramaSuffix(const QString &photoFile, const QString &fallback)
{
    const Engine::ImageFile::Format *own = Engine::ImageFile::formatOf(photoFile);
    return own ? own->suffixes.first() : fallback;
}

QString suffixOf(const QString &filter)
{
    for (const Engine::ImageFile::Format &format : Engine::ImageFile::formats()) {
        if (filterOf(format) == filter)
            return format.suffixes.first();
    }
    return QString();
}

} // namespace SaveFilters
