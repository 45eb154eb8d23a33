#include "app/startup.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLibraryInfo>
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

bool loadToolkitCatalogue(QTranslator &translator, const QString &localeName)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
    return translator.load(QStringLiteral("qtbase_") + localeName, folder);
}

void installTranslators(QTranslator &toolkit, QTranslator &program, const QString &localeName)
{
    loadToolkitCatalogue(toolkit, localeName);
    QCoreApplication::installTranslator(&toolkit);
    loadCatalogue(program, localeName);
    QCoreApplication::installTranslator(&program);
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
