#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The status bar's account of a stitch that goes on while the window is free to use (once its
// preview is shown, or while another surface is composed): the preview mark, the stage, the share
// done and a Cancel button. Hidden while no stitch runs.
class StitchStatus : public QWidget
{
    Q_OBJECT

public:
    explicit StitchStatus(QWidget *parent = nullptr);

    // Shown at a stitch's share done, Cancel available.
    void begin(int percent);
    // Whether the picture shown is the preview of the panorama being composed.
    void setPreview(bool preview);
    void setProgress(int percent);
    void setStage(const QString &stage);
    // Cancel was asked for: said so, and not offered again.
    void setCancelling();
    // Hidden, the preview mark with it.
    void end();

    bool isPreviewMarked() const;

signals:
    void cancelClicked();

private:
    QLabel *previewMark = nullptr;
    QLabel *stage = nullptr;
    QProgressBar *bar = nullptr;
    QPushButton *cancelButton = nullptr;
};
