#include "app/stitch/surfacechoice.h"

#include "engine/stitcher/surfaces.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

using namespace Engine;

SurfaceChoice::SurfaceChoice(QWidget *parent)
    : QWidget(parent)
{
    auto *label = new QLabel(tr("Surface"), this);
    combo = new QComboBox(this);
    // The names the Stitcher Properties dialog gives the surfaces.
    for (const Surface &surface : Surfaces::all())
        combo->addItem(QCoreApplication::translate("StitcherDlg", surface.label), QString::fromLatin1(surface.key));
    label->setBuddy(combo);
    combo->setToolTip(tr("Compose the same photos onto another surface, without registering them again"));
    setSurface(QString::fromLatin1(Surfaces::defaultSurface().key));
    connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        emit surfaceChosen(combo->itemData(index).toString());
    });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(label);
    layout->addWidget(combo);
}

QString SurfaceChoice::surface() const
{
    return combo->currentData().toString();
}

void SurfaceChoice::setSurface(const QString &key)
{
    const int index = combo->findData(key);
    if (index >= 0)
        combo->setCurrentIndex(index);
}
