#include "engine/imagefile/qualitysetting.h"

#include <QSettings>

namespace Engine {

namespace QualitySetting {

QString group()
{
    return QStringLiteral("Saving");
}

QString key()
{
    return QStringLiteral("DefaultQuality");
}

QString keyPath()
{
    return group() + QLatin1Char('/') + key();
}

int read(QSettings &settings)
{
    settings.beginGroup(group());
    const int quality = settings.value(key(), defaultQuality).toInt();
    settings.endGroup();
    return quality;
}

void write(QSettings &settings, int quality)
{
    settings.beginGroup(group());
    settings.setValue(key(), quality);
    settings.endGroup();
}

} // namespace QualitySetting

} // namespace Engine
