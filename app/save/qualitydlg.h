#pragma once

#include <QDialog>

class QLabel;
class QSlider;

// Asks for the JPEG quality in percent, within QualitySetting's limits.
class QualityDlg : public QDialog
{
    Q_OBJECT

public:
    explicit QualityDlg(QWidget *parent);

    QSlider *slider = nullptr; // the quality in percent

public slots:
    void valueChanged(int value);

private:
    QLabel *valueLabel = nullptr;
};
