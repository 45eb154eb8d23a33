#include "stitch/stitcherdlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

StitcherDlg::StitcherDlg(QWidget *parent)
    : QDialog(parent)
{
    surfaceCombo = new QComboBox(this);
    surfaceCombo->addItem(tr("Plane"), QStringLiteral("plane"));
    surfaceCombo->addItem(tr("Cylindrical"), QStringLiteral("cylindrical"));
    surfaceCombo->addItem(tr("Spherical"), QStringLiteral("spherical"));
    surfaceCombo->addItem(tr("Fisheye"), QStringLiteral("fisheye"));
    surfaceCombo->addItem(tr("Stereographic"), QStringLiteral("stereographic"));
    surfaceCombo->setCurrentIndex(2);

    auto *formLayout = new QFormLayout;
    formLayout->addRow(tr("Warp surface"), surfaceCombo);

    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));

    auto *layout = new QVBoxLayout;
    layout->addLayout(formLayout);
    layout->addWidget(buttonBox);
    setLayout(layout);

    setWindowTitle(tr("Stitcher Properties"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString StitcherDlg::warpSurface() const
{
    return surfaceCombo->currentData().toString();
}
