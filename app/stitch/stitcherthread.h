#pragma once

#include <QThread>

#include <functional>

// The one worker thread of the stitch controller; each run performs its task.
class StitcherThread : public QThread
{
    Q_OBJECT

public:
    explicit StitcherThread(std::function<void()> task);

protected:
    void run() override;

private:
    std::function<void()> task;
};
