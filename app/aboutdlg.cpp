#include "app/aboutdlg.h"

#include "app/productlinks.h"
#include "engine/process/appidentity.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Engine;

namespace {

// Both places are filled in one arg() call: a percent sequence inside the address, such as %20, is
// then not taken for another place marker, as it could be with two calls in a row.
QString link(const QString &address, const QString &text)
{
    return QStringLiteral("<a style=\"color: #307AD3;\" href=\"%1\">%2</a>").arg(address, text);
}

} // namespace

AboutDlg::AboutDlg(QWidget *parent)
    : QDialog(parent)
{
    // Not translated: the box reads the same in every language.
    titleLabel = new QLabel(QStringLiteral("<b>%1 %2</b> <br>").arg(AppIdentity::applicationName(),
                                                                     AppIdentity::shortVersion()));
    siteLabel = new QLabel(QStringLiteral("Home page:&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;")
                           + link(ProductLinks::homePage(), QStringLiteral("Vistamosaicer home page")));
    // Without this a click would only emit linkActivated(), to which nothing here is connected.
    siteLabel->setOpenExternalLinks(true);
    supportLabel = new QLabel(QStringLiteral("Support: ")
                              + link(ProductLinks::supportPage(), QStringLiteral("Technical support")));
    supportLabel->setOpenExternalLinks(true);

    iconLabel = new QLabel;
    iconLabel->setPixmap(QPixmap(QStringLiteral(":/img/app-icon.png")));

    okButton = new QPushButton(QStringLiteral("OK"));
    connect(okButton, &QPushButton::clicked, this, &AboutDlg::okClicked);

    auto *textColumn = new QVBoxLayout;
    textColumn->addWidget(titleLabel);
    textColumn->addWidget(siteLabel);
    textColumn->addWidget(supportLabel);
    textColumn->addSpacing(50);

    auto *iconColumn = new QVBoxLayout;
    iconColumn->addWidget(iconLabel);

    auto *topRow = new QHBoxLayout;
    topRow->addLayout(iconColumn);
    topRow->addLayout(textColumn);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(okButton);

    auto *mainLayout = new QVBoxLayout;
    mainLayout->addLayout(topRow);
    mainLayout->addLayout(buttonRow);
    // The labels and the button were created without a parent; installing the layout makes them
    // children of the dialog, which deletes them.
    setLayout(mainLayout);

    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    mainLayout->setSizeConstraint(QLayout::SetFixedSize);
}

void AboutDlg::okClicked()
{
    // Closing only hides the dialog, so the main window can show the same object again.
    close();
}
