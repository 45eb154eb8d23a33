#pragma once

#include <QString>

namespace Engine {

// Who the program is: the organisation and application names, which also place its settings,
// and its version. They come from the build (the top-level CMakeLists.txt) through a generated
// header.
namespace AppIdentity {

QString organizationName();
QString applicationName();
QString version();      // the full version, e.g. 1.4.0
QString shortVersion(); // major and minor, e.g. 1.4, as the About box shows it

// Gives the application object its names, then its version. The app, the command-line stitcher
// and the tests call it right after creating the application object, before anything reads the
// settings.
void apply();

} // namespace AppIdentity

} // namespace Engine
