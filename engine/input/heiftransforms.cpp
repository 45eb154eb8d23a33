#include "engine/input/heiftransforms.h"

#include <QColorSpace>
#include <QRect>
#include <QTransform>

#include <cmath>
#include <cstring>

namespace Engine {

namespace HeifTransforms {

namespace {

// A run of bytes read big-endian from the front; reading past its end leaves it failed.
class Reader
{
public:
    Reader(const uchar *data, qint64 size)
        : at_(data)
        , end_(data + size)
    {
    }

    bool ok() const { return ok_; }
    qint64 left() const { return end_ - at_; }
    const uchar *position() const { return at_; }

    quint64 number(int bytes)
    {
        if (left() < bytes) {
            ok_ = false;
            at_ = end_;
            return 0;
        }
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | *at_++;
        return value;
    }

    void skip(qint64 bytes)
    {
        if (bytes < 0 || bytes > left()) {
            ok_ = false;
            at_ = end_;
            return;
        }
        at_ += bytes;
    }

private:
    const uchar *at_;
    const uchar *end_;
    bool ok_ = true;
};

struct Box
{
    char type[5] = {};
    const uchar *body = nullptr;
    qint64 size = 0; // of the body
};

// The next box of reader's run; false at its end or when the box does not fit.
bool nextBox(Reader &reader, Box &box)
{
    if (reader.left() < 8)
        return false;
    const uchar *start = reader.position();
    quint64 size = reader.number(4);
    std::memcpy(box.type, reader.position(), 4);
    reader.skip(4);
    if (size == 1)
        size = reader.number(8);
    else if (size == 0)
        size = quint64(reader.left() + (reader.position() - start));
    const qint64 header = reader.position() - start;
    if (!reader.ok() || size < quint64(header) || size - quint64(header) > quint64(reader.left()))
        return false;
    box.body = reader.position();
    box.size = qint64(size) - header;
    reader.skip(box.size);
    return true;
}

// The first child of the run of boxes named type.
bool findBox(const uchar *data, qint64 size, const char *type, Box &found)
{
    Reader reader(data, size);
    Box box;
    while (nextBox(reader, box)) {
        if (std::strcmp(box.type, type) == 0) {
            found = box;
            return true;
        }
    }
    return false;
}

// The property boxes of the item's container, in order.
QVector<Box> propertiesOf(const Box &ipco)
{
    QVector<Box> properties;
    Reader reader(ipco.body, ipco.size);
    Box box;
    while (nextBox(reader, box))
        properties << box;
    return properties;
}

// The 1-based indexes into ipco of the properties ipma gives the item, in order.
QVector<int> associationsOf(const Box &ipma, quint32 item)
{
    Reader reader(ipma.body, ipma.size);
    const int version = int(reader.number(1));
    const int flags = int(reader.number(3));
    const quint64 entries = reader.number(4);
    QVector<int> indexes;
    for (quint64 entry = 0; entry < entries && reader.ok(); ++entry) {
        const quint32 id = quint32(reader.number(version < 1 ? 2 : 4));
        const int count = int(reader.number(1));
        for (int i = 0; i < count && reader.ok(); ++i) {
            const quint64 value = reader.number((flags & 1) ? 2 : 1);
            const int index = int(value & ((flags & 1) ? 0x7fff : 0x7f));
            if (id == item && index > 0)
                indexes << index;
        }
    }
    return reader.ok() ? indexes : QVector<int>();
}

double fraction(Reader &reader, bool isSigned)
{
    const quint32 numerator = quint32(reader.number(4));
    const quint32 denominator = quint32(reader.number(4));
    if (denominator == 0)
        return 0;
    return (isSigned ? double(qint32(numerator)) : double(numerator)) / double(denominator);
}

bool transformOf(const Box &property, Transform &transform)
{
    Reader reader(property.body, property.size);
    if (std::strcmp(property.type, "irot") == 0) {
        transform.kind = Transform::Kind::Rotate;
        transform.quarterTurns = int(reader.number(1) & 3);
    } else if (std::strcmp(property.type, "imir") == 0) {
        transform.kind = Transform::Kind::Mirror;
        transform.axis = int(reader.number(1) & 1);
    } else if (std::strcmp(property.type, "clap") == 0) {
        transform.kind = Transform::Kind::Crop;
        transform.width = fraction(reader, false);
        transform.height = fraction(reader, false);
        transform.horizontalOffset = fraction(reader, true);
        transform.verticalOffset = fraction(reader, true);
    } else {
        return false;
    }
    return reader.ok();
}

QImage cropped(const QImage &picture, const Transform &crop)
{
    // As libheif rounds the clean aperture, so the size matches the one it reports.
    const double left = std::floor(crop.horizontalOffset + (picture.width() - 1) / 2.0 - (crop.width - 1) / 2);
    const double right = std::floor(crop.width - 1 + left + 0.5);
    const double top = std::floor(crop.verticalOffset + (picture.height() - 1) / 2.0 - (crop.height - 1) / 2 + 0.5);
    const double bottom = std::floor(crop.height - 1 + top + 0.5);
    const QRect inside = QRect(QPoint(int(left), int(top)), QPoint(int(right), int(bottom))) & picture.rect();
    return inside.isEmpty() ? picture : picture.copy(inside);
}

} // namespace

QVector<Transform> primaryTransforms(const uchar *data, qint64 size)
{
    Box meta;
    Box pitm;
    Box iprp;
    Box ipco;
    if (!findBox(data, size, "meta", meta) || meta.size < 4)
        return {};
    // meta is a full box: its version and flags come before its children.
    const uchar *children = meta.body + 4;
    const qint64 childrenSize = meta.size - 4;
    if (!findBox(children, childrenSize, "pitm", pitm) || !findBox(children, childrenSize, "iprp", iprp)
        || !findBox(iprp.body, iprp.size, "ipco", ipco))
        return {};
    Reader itemReader(pitm.body, pitm.size);
    const int pitmVersion = int(itemReader.number(4) >> 24);
    const quint32 primary = quint32(itemReader.number(pitmVersion == 0 ? 2 : 4));
    if (!itemReader.ok())
        return {};

    const QVector<Box> properties = propertiesOf(ipco);
    QVector<Transform> transforms;
    Reader boxes(iprp.body, iprp.size);
    Box box;
    while (nextBox(boxes, box)) {
        if (std::strcmp(box.type, "ipma") != 0)
            continue;
        for (const int index : associationsOf(box, primary)) {
            Transform transform;
            if (index <= properties.size() && transformOf(properties.at(index - 1), transform))
                transforms << transform;
        }
    }
    return transforms;
}

QImage apply(const QImage &picture, const QVector<Transform> &transforms)
{
    QImage image = picture;
    for (const Transform &transform : transforms) {
        switch (transform.kind) {
        case Transform::Kind::Crop:
            image = cropped(image, transform);
            break;
        case Transform::Kind::Rotate:
            if (transform.quarterTurns != 0)
                image = image.transformed(QTransform().rotate(-90.0 * transform.quarterTurns));
            break;
        case Transform::Kind::Mirror:
            image = image.mirrored(transform.axis == 1, transform.axis == 0);
            break;
        }
    }
    image.setColorSpace(picture.colorSpace());
    return image;
}

} // namespace HeifTransforms

} // namespace Engine
