/*
 * Image bytes from Qt's writer go straight to the FileOutput as they come; the device keeps none
 * back, and the caller commits the output.
 */
#include "engine/imagefile/fileoutputdevice.h"

#include "engine/imagefile/fileoutput.h"

namespace Engine {

FileOutputDevice::FileOutputDevice(FileOutput &output) : output_(output)
{
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 FileOutputDevice::readData(char *, qint64)
{
    return -1;
}

qint64 FileOutputDevice::writeData(const char *data, qint64 size)
{
    output_.write(data, size); // a failure stays with the output
    return size;
}

} // namespace Engine
