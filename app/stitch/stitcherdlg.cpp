#include "app/stitch/stitcherdlg.h"

#include "app/stitch/surfacecombo.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

StitcherDlg::StitcherDlg(QWidget *parent)
    : QDialog(parent)
{
    surfaceCombo = new SurfaceCombo(this);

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
    return surfaceCombo->surface();
}

void StitcherDlg::setWarpSurface(const QString &key)
{
    surfaceCombo->setSurface(key);
}
