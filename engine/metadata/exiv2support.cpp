#include "engine/metadata/exiv2support.h"

#include <exception>
#include <mutex>

namespace Engine::Exiv2Support {

namespace {

void lockXmp(void *data, bool lock)
{
    auto *mutex = static_cast<std::mutex *>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

} // namespace

void prepare()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::LogMsg::setHandler(nullptr);
        // HEIF and CR3 files are read only once asked for.
        Exiv2::enableBMFF(true);
        static std::mutex xmpLock;
        Exiv2::XmpParser::initialize(&lockXmp, &xmpLock);
    });
}

Exiv2::ExifData decode(const QByteArray &blob, Exiv2::ByteOrder *byteOrder)
{
    prepare();
    Exiv2::ExifData data;
    if (blob.isEmpty())
        return data;
    try {
        const auto *bytes = reinterpret_cast<const Exiv2::byte *>(blob.constData());
        const Exiv2::ByteOrder order = Exiv2::ExifParser::decode(data, bytes, uint32_t(blob.size()));
        // Written only after a successful parse; on empty or damaged input the caller's value
        // stays as it was.
        if (byteOrder)
            *byteOrder = order;
    } catch (...) {
        data.clear(); // whatever was read before the failure is not trusted
    }
    return data;
}

QByteArray encode(const Exiv2::ExifData &data, Exiv2::ByteOrder byteOrder)
{
    prepare();
    if (data.empty())
        return QByteArray();
    try {
        Exiv2::Blob blob;
        // A caller that started from invalidByteOrder and got no order from decode() ends up here
        // with little-endian.
        Exiv2::ExifParser::encode(blob, byteOrder == Exiv2::invalidByteOrder ? Exiv2::littleEndian : byteOrder, data);
        return QByteArray(reinterpret_cast<const char *>(blob.data()), int(blob.size()));
    } catch (...) {
        return QByteArray();
    }
}

} // namespace Engine::Exiv2Support
