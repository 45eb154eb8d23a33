#include "app/stitch/stitcherthread.h"

#include "app/mainwindow.h"

StitcherThread::StitcherThread(MainWindow *mainWindow)
    : mainWindow(mainWindow)
{
}

void StitcherThread::run()
{
    mainWindow->stitchImages();
}
