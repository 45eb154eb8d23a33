/*
 * Helpers for starting the program: they find the translation, decode the style sheet and set one
 * environment variable for the time the application object is created.
 */
#include "app/startup.h"

#include <QByteArray>
#include <QTranslator>

namespace Startup {

QString catalogueName(const QString &localeName)
{
    return QStringLiteral("vistamosaicer_") + localeName;
}

bool loadCatalogue(QTranslator &translator, const QString &localeName, const QString &directory)
{
    return translator.load(catalogueName(localeName), directory);
}

QString styleSheetFromBytes(const QByteArray &bytes)
{
    // Without a NUL byte indexOf() gives -1 and everything is decoded.
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

namespace {

const char scalingVariable[] = "QT_ENABLE_HIGHDPI_SCALING";

} // namespace

bool scaleOnRequestOnly()
{
    // A variable that is set but empty counts as set too.
    if (qEnvironmentVariableIsSet(scalingVariable))
        return false;
    qputenv(scalingVariable, "0");
    return true;
}

void forgetScalingRequest(bool setByProgram)
{
    if (setByProgram)
        qunsetenv(scalingVariable);
}

} // namespace Startup
