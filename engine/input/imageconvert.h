#pragma once

#include <QImage>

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

// Fills dst with src, a CV_8UC3 matrix (blue, green, red), as opaque Format_RGB32 pixels, or a
// CV_16UC3 one as opaque Format_RGBX64 pixels. dst is (re)allocated unless it already is an
// image of that format and src's size; if that allocation fails (too large for a QImage) dst is
// left null.
void matToQImage(const cv::Mat &src, QImage &dst);

// Whether the picture has more than 8 bits a channel (Qt's 64-bit formats: a 16-bit PNG, TIFF,
// a HEIF of 10 or 12 bits, a developed RAW), and whether a picture of the format would.
bool hasDeepChannels(const QImage &image);
bool isDeepFormat(QImage::Format format);

// Fills dst with src as a 16-bit three-channel matrix (blue, green, red) of src's size: 16-bit
// pictures as they are, 8-bit ones widened (each value times 257, so 255 becomes 65535). Alpha
// is dropped as qImageToMat() drops it. A null image gives an empty matrix.
void qImageToMat16(const QImage &src, cv::Mat &dst);

// src (CV_16U, any channels) brought to 8 bits with correct rounding: the nearest 8-bit value,
// round(v * 255 / 65535). Where it already is 8-bit, dst shares it.
void reduceToEightBits(const cv::Mat &src, cv::Mat &dst);

} // namespace Engine
