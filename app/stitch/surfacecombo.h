#pragma once

#include <QComboBox>
#include <QString>

// The surface table's entries, in its order and by its translated names, the default chosen;
// the Stitcher Properties dialog and the Surface choice beside the view both ask with it.
class SurfaceCombo : public QComboBox
{
    Q_OBJECT

public:
    explicit SurfaceCombo(QWidget *parent = nullptr);

    // The key of the surface shown as chosen.
    QString surface() const;
    // Shows key (one of the table's) as chosen; an unknown key leaves the choice as it is.
    void setSurface(const QString &key);
    // The key of the entry at index.
    QString surfaceAt(int index) const;
};
