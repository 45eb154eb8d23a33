#include "app/productlinks.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

namespace ProductLinks {

namespace {

// The user guide is installed beside the program (share/vistamosaicer/guide next to bin/);
// the build tree has the same layout.
QString guideAddress(const QString &section = QString())
{
    const QString path = QDir::cleanPath(QCoreApplication::applicationDirPath()
                                         + QStringLiteral("/../share/vistamosaicer/guide/index.html"));
    QUrl url = QUrl::fromLocalFile(path);
    if (!section.isEmpty())
        url.setFragment(section);
    return url.toString();
}

} // namespace

// The guide is the product's home as shipped: it needs no network and always matches the
// installed version.
QString homePage()
{
    return guideAddress();
}

QString supportPage()
{
    return guideAddress(QStringLiteral("support"));
}

QString tutorialsPage()
{
    return guideAddress();
}

} // namespace ProductLinks
