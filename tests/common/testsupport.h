#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

// Call first in every test's initTestCase(): the bundle, the names the program runs under,
// and a settings store of the tests' own instead of the user's.
inline void initTestEnvironment()
{
    Q_INIT_RESOURCE(vistamosaicer);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("Vistamosaicer"));
    QCoreApplication::setOrganizationName(QStringLiteral("Marlox"));
    QSettings().clear();
}
