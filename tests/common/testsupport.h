#pragma once

#include "engine/process/processsetup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>

// The version the build gives the program, as the About box shows it: major and minor.
inline QString shortProjectVersion()
{
    return QStringLiteral(VISTAMOSAICER_PROJECT_VERSION).section(QLatin1Char('.'), 0, 1);
}

// Call first in every test's initTestCase(): the bundle, the process set-up the program runs
// with (its names and photo size among it), and a settings store of the tests' own instead of
// the user's.
inline void initTestEnvironment()
{
#ifdef VISTAMOSAICER_TEST_RESOURCES
    // Only the window code carries the resource bundle; the engine's tests do without it.
    Q_INIT_RESOURCE(vistamosaicer);
#endif
    QStandardPaths::setTestModeEnabled(true);
    Engine::ProcessSetup::apply();
    // One store per test program, build and scale (a program runs a second time at
    // QT_SCALE_FACTOR=2): CTest runs programs side by side, the same program of other builds (Qt 5
    // and Qt 6, other checkouts) may run at the same time, and one clearing or closing a window
    // must not change the settings another is reading.
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
    const QString build = QString::number(qHash(QCoreApplication::applicationDirPath()), 16);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
                           + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                           + QLatin1Char('-') + build
                           + (scale.isEmpty() ? QString() : QStringLiteral("@") + scale + QStringLiteral("x")));
    QSettings().clear();
}
