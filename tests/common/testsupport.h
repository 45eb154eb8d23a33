#pragma once

#include "engine/appidentity.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

// Call first in every test's initTestCase(): the bundle, the names the program runs under,
// and a settings store of the tests' own instead of the user's.
inline void initTestEnvironment()
{
#ifdef VISTAMOSAICER_TEST_RESOURCES
    // Only the window code carries the resource bundle; the engine's tests do without it.
    Q_INIT_RESOURCE(vistamosaicer);
#endif
    QStandardPaths::setTestModeEnabled(true);
    AppIdentity::apply();
    QSettings().clear();
}
