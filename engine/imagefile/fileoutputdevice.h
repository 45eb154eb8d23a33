#pragma once

#include <QIODevice>

#include <functional>

namespace Engine {

class FileOutput;

// A FileOutput as a device for Qt's image writers. A failing write is kept by the FileOutput
// (with the system's reason) and reported to the writer as a success: the writer then finishes
// quietly instead of printing its own, vaguer error (libjpeg's "Bogus message code 0" for a
// full disk), and the failure is told from the FileOutput.
class FileOutputDevice : public QIODevice
{
public:
    // A write fails once stopped says so (a stop asked for): the encoder then gives up.
    explicit FileOutputDevice(FileOutput &output, std::function<bool()> stopped = {});

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    FileOutput &output_;
    std::function<bool()> stopped_;
};

} // namespace Engine
