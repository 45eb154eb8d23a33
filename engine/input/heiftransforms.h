#pragma once

#include <QImage>
#include <QVector>
#include <QtGlobal>

namespace Engine {

// The transformations a HEIF file gives its primary image (the clean aperture "clap", the
// rotation "irot" and the mirror "imir"), read from the file's boxes, and applied to the decoded
// picture as the format defines them: in the order the file lists them, a rotation
// anti-clockwise by quarter turns, a mirror that swaps top and bottom (axis 0) or left and
// right (axis 1), as the format's amendment settled the once ambiguous field and as phones,
// libheif and the other readers take it. The reader applies them itself because libheif 1.15
// mirrors only 8-bit pictures and refuses deeper ones.
namespace HeifTransforms {

struct Transform
{
    enum class Kind { Crop, Rotate, Mirror };
    Kind kind = Kind::Rotate;
    int quarterTurns = 0; // Rotate: anti-clockwise
    int axis = 0;         // Mirror: 0 top and bottom swapped, 1 left and right
    // Crop: the clean aperture's width, height and the offsets of its centre from the
    // picture's, each a fraction.
    double width = 0;
    double height = 0;
    double horizontalOffset = 0;
    double verticalOffset = 0;
};

// The primary image's transformations in order; none when the file lists none or its boxes do
// not parse (the decoder then refuses it).
QVector<Transform> primaryTransforms(const uchar *data, qint64 size);

// picture with the transformations applied.
QImage apply(const QImage &picture, const QVector<Transform> &transforms);

} // namespace HeifTransforms

} // namespace Engine
