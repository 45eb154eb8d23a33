#pragma once

#include <QString>

namespace Engine {

// The C library's own words for an error number (errno), in the locale's language.
QString systemWords(int error);

} // namespace Engine
