#include "app/productlinks.h"

namespace ProductLinks {

QString homePage()
{
    return QStringLiteral("https://vistamosaicer.org/");
}

QString supportPage()
{
    return QStringLiteral("https://vistamosaicer.org/support/");
}

QString tutorialsPage()
{
    return QStringLiteral("https://vistamosaicer.org/tutorials/");
}

} // namespace ProductLinks
