#include "app/stitch/stitchstatus.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

StitchStatus::StitchStatus(QWidget *parent)
    : QWidget(parent)
{
    previewMark = new QLabel(tr("Preview"), this);
    previewMark->setObjectName(QStringLiteral("previewMark"));
    QFont bold = previewMark->font();
    bold.setBold(true);
    previewMark->setFont(bold);
    previewMark->setToolTip(tr("The panorama at screen size; the full size replaces it when it is composed"));
    stage = new QLabel(this);
    bar = new QProgressBar(this);
    bar->setRange(0, 100);
    bar->setTextVisible(true);
    bar->setMaximumWidth(160);
    cancelButton = new QPushButton(this);
    cancelButton->setText(tr("Cancel"));
    cancelButton->setToolTip(tr("Stop the stitch; the panorama shown before comes back"));
    connect(cancelButton, &QPushButton::clicked, this, &StitchStatus::cancelClicked);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(previewMark);
    layout->addWidget(stage);
    layout->addWidget(bar);
    layout->addWidget(cancelButton);
    end();
}

void StitchStatus::begin(int percent)
{
    setProgress(percent);
    cancelButton->setEnabled(true);
    show();
}

void StitchStatus::setPreview(bool preview)
{
    previewMark->setVisible(preview);
}

void StitchStatus::setProgress(int percent)
{
    bar->setValue(percent);
}

void StitchStatus::setStage(const QString &text)
{
    if (cancelButton->isEnabled())
        stage->setText(text);
}

void StitchStatus::setCancelling()
{
    stage->setText(tr("Cancelling..."));
    cancelButton->setEnabled(false);
}

void StitchStatus::end()
{
    previewMark->hide();
    stage->clear();
    cancelButton->setEnabled(true);
    hide();
}

bool StitchStatus::isPreviewMarked() const
{
    return !isHidden() && !previewMark->isHidden();
}
