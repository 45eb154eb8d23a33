#pragma once

#include <QDialog>
#include <QString>

class SurfaceCombo;

// Asks for the surface the panorama is projected onto.
class StitcherDlg : public QDialog
{
    Q_OBJECT

public:
    explicit StitcherDlg(QWidget *parent);

    // The key of the chosen surface, one of the surface table's (Surfaces).
    QString warpSurface() const;
    // Makes key (one of the table's) the choice: the panorama was composed onto another surface.
    void setWarpSurface(const QString &key);

private:
    SurfaceCombo *surfaceCombo = nullptr;
};
