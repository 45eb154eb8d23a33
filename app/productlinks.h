#pragma once

#include <QString>

// The addresses the About box and the Help command open, kept in one place.
namespace ProductLinks {

QString homePage();
QString supportPage();
QString tutorialsPage();

} // namespace ProductLinks
