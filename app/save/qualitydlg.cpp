#include "app/save/qualitydlg.h"

#include "engine/imagefile/qualitysetting.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

using namespace Engine;

QualityDlg::QualityDlg(QWidget *parent)
    : QDialog(parent)
{
    slider = new QSlider(Qt::Horizontal);
    slider->setMinimum(QualitySetting::minQuality);
    slider->setMaximum(QualitySetting::maxQuality);
    slider->setValue(QualitySetting::defaultQuality);
    slider->setTickInterval(10);
    slider->setTracking(true);
    slider->setTickPosition(QSlider::TicksBelow);
    connect(slider, &QSlider::valueChanged, this, &QualityDlg::valueChanged);

    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));

    valueLabel = new QLabel;
    valueChanged(slider->value());

    auto *sliderRow = new QHBoxLayout;
    sliderRow->addWidget(new QLabel(tr("Quality")));
    sliderRow->addWidget(slider);
    sliderRow->addWidget(valueLabel);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(buttonBox);
    auto *layout = new QVBoxLayout;
    layout->addLayout(sliderRow);
    layout->addLayout(buttonRow);
    setLayout(layout);

    setWindowTitle(tr("Quality"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void QualityDlg::valueChanged(int value)
{
    valueLabel->setText(QString::number(value) + QLatin1Char('%'));
}
