#pragma once

class QImage;

namespace cv {
class Mat;
}

namespace Engine {

// Conversions between the interface's QImage and the library's blue-green-red cv::Mat.

// Fills dst with src as an 8-bit three-channel matrix (blue, green, red) of src's size.
// Any pixel format is accepted: 32-bit images are read as they are stored, others are first
// brought to 32 bits by Qt (premultiplied colours are unpremultiplied). Alpha is dropped, so a
// transparent pixel keeps the colour it stores. A null image gives an empty matrix.
void qImageToMat(const QImage &src, cv::Mat &dst);

// Fills dst with src, a CV_8UC3 matrix (blue, green, red), as opaque Format_RGB32 pixels.
// dst is (re)allocated unless it already is a Format_RGB32 image of src's size; if that
// allocation fails (too large for a QImage) dst is left null.
void matToQImage(const cv::Mat &src, QImage &dst);

} // namespace Engine
