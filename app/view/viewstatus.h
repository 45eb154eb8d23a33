#pragma once

#include <QLabel>

class ImageViewer;

// The status bar's account of the view: the panorama's size and the zoom factor as a percentage
// ("4000 x 1000 pixels   20%"); empty while the viewer holds no image. A reduced view stands for
// a larger panorama: the size and the zoom are that panorama's.
class ViewStatus : public QLabel
{
    Q_OBJECT

public:
    explicit ViewStatus(const ImageViewer *viewer, QWidget *parent = nullptr);

    // The size of the panorama the viewer's picture stands for; invalid: the picture's own.
    void setPanoramaSize(const QSize &size);

    // The zoom factor as the status bar shows it: whole percent from 10 %, finer below.
    static QString percentage(float zoomFactor);

private:
    void refresh();

    const ImageViewer *viewer;
    QSize panoramaSize;
};
