#include "app/stitch/stitcherdlg.h"

#include "engine/stitcher/surfaces.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Engine;

StitcherDlg::StitcherDlg(QWidget *parent)
    : QDialog(parent)
{
    surfaceCombo = new QComboBox(this);
    // The labels are marked for translation in this class's context where the table is.
    for (const Surface &surface : Surfaces::all())
        surfaceCombo->addItem(tr(surface.label), QString::fromLatin1(surface.key));
    surfaceCombo->setCurrentIndex(surfaceCombo->findData(QString::fromLatin1(Surfaces::defaultSurface().key)));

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

void StitcherDlg::setWarpSurface(const QString &key)
{
    const int index = surfaceCombo->findData(key);
    if (index >= 0)
        surfaceCombo->setCurrentIndex(index);
}
