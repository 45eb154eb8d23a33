#pragma once

#include <QDialog>
#include <QString>

class QComboBox;

// Asks for the surface the panorama is projected onto.
class StitcherDlg : public QDialog
{
    Q_OBJECT

public:
    explicit StitcherDlg(QWidget *parent);

    // The key of the chosen surface: "plane", "cylindrical", "spherical", "fisheye" or "stereographic".
    QString warpSurface() const;

private:
    QComboBox *surfaceCombo = nullptr;
};
