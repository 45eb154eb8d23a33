#pragma once

#include <QString>
#include <QWidget>

class SurfaceCombo;

// The surface the panorama shown is composed onto, with the others of the surface table to
// choose from, in its order and by its names: choosing one composes the same photos onto it
// without registering them again (the window's Surface choice beside the view).
class SurfaceChoice : public QWidget
{
    Q_OBJECT

public:
    explicit SurfaceChoice(QWidget *parent = nullptr);

    // The key of the surface shown as chosen.
    QString surface() const;
    // Shows key as chosen, without surfaceChosen().
    void setSurface(const QString &key);

signals:
    // The user chose another surface than the one shown.
    void surfaceChosen(const QString &key);

private:
    SurfaceCombo *combo = nullptr;
};
