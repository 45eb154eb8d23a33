#include "app/stitch/surfacechoice.h"

#include "app/stitch/surfacecombo.h"

#include <QHBoxLayout>
#include <QLabel>

SurfaceChoice::SurfaceChoice(QWidget *parent)
    : QWidget(parent)
{
    auto *label = new QLabel(tr("Surface"), this);
    combo = new SurfaceCombo(this);
    label->setBuddy(combo);
    combo->setToolTip(tr("Compose the same photos onto another surface, without registering them again"));
    connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        emit surfaceChosen(combo->surfaceAt(index));
    });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(label);
    layout->addWidget(combo);
}

QString SurfaceChoice::surface() const
{
    return combo->surface();
}

void SurfaceChoice::setSurface(const QString &key)
{
    combo->setSurface(key);
}
