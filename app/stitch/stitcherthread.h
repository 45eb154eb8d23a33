#pragma once

#include <QThread>

class MainWindow;

// The one worker thread; each run performs the main window's stitching job.
class StitcherThread : public QThread
{
    Q_OBJECT

public:
    explicit StitcherThread(MainWindow *mainWindow);

protected:
    void run() override;

private:
    MainWindow *mainWindow; // not owned
};
