#include "app/stitch/surfacecombo.h"

#include "engine/stitcher/surfaces.h"

#include <QCoreApplication>

using namespace Engine;

SurfaceCombo::SurfaceCombo(QWidget *parent)
    : QComboBox(parent)
{
    // The table's labels are marked for translation in the Stitcher Properties dialog's context.
    for (const Surface &surface : Surfaces::all())
        addItem(QCoreApplication::translate("StitcherDlg", surface.label), QString::fromLatin1(surface.key));
    setSurface(QString::fromLatin1(Surfaces::defaultSurface().key));
}

QString SurfaceCombo::surface() const
{
    return currentData().toString();
}

void SurfaceCombo::setSurface(const QString &key)
{
    const int index = findData(key);
    if (index >= 0)
        setCurrentIndex(index);
}

QString SurfaceCombo::surfaceAt(int index) const
{
    return itemData(index).toString();
}
