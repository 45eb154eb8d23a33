#pragma once

#include <QLabel>

class ImageViewer;

// The status bar's account of the view: the shown picture's size and the zoom factor as a
// percentage ("4000 x 1000 pixels   20%"); empty while the viewer holds no image.
class ViewStatus : public QLabel
{
    Q_OBJECT

public:
    explicit ViewStatus(const ImageViewer *viewer, QWidget *parent = nullptr);

    // The zoom factor as the status bar shows it: whole percent from 10 %, finer below.
    static QString percentage(float zoomFactor);

private:
    void refresh();

    const ImageViewer *viewer;
};
