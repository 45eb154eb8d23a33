#include "engine/imagefile/fileoutputdevice.h"

#include "engine/imagefile/fileoutput.h"

#include <utility>

namespace Engine {

FileOutputDevice::FileOutputDevice(FileOutput &output, std::function<bool()> stopped)
    : output_(output), stopped_(std::move(stopped))
{
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 FileOutputDevice::readData(char *, qint64)
{
    return -1;
}

qint64 FileOutputDevice::writeData(const char *data, qint64 size)
{
    if (stopped_ && stopped_())
        return -1;
    output_.write(data, size); // a failure stays with the output
    return size;
}

} // namespace Engine
