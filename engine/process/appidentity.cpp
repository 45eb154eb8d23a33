#include "engine/process/appidentity.h"

#include "buildidentity.h"

#include <QCoreApplication>

namespace Engine {

namespace AppIdentity {

QString organizationName()
{
    return QStringLiteral(VISTAMOSAICER_ORGANIZATION);
}

QString applicationName()
{
    return QStringLiteral(VISTAMOSAICER_APPLICATION);
}

QString version()
{
    return QStringLiteral(VISTAMOSAICER_VERSION);
}

QString shortVersion()
{
    return QStringLiteral("%1.%2").arg(VISTAMOSAICER_VERSION_MAJOR).arg(VISTAMOSAICER_VERSION_MINOR);
}

void apply()
{
    QCoreApplication::setApplicationName(applicationName());
    QCoreApplication::setOrganizationName(organizationName());
    QCoreApplication::setApplicationVersion(version());
}

} // namespace AppIdentity

} // namespace Engine
