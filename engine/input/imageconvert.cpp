#include "engine/input/imageconvert.h"

#include <QImage>
#include <QtGlobal>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace Engine {

namespace {

// A 32-bit pixel 0xAARRGGBB lies in memory as blue, green, red, alpha on little-endian
// machines, which is the library's BGRA layout; there a header over the scan lines lets
// cvtColor do the per-pixel work.
constexpr bool bgraInMemory = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;

} // namespace

void qImageToMat(const QImage &src, cv::Mat &dst)
{
    if (src.isNull()) {
        dst.release();
        return;
    }

    // Indexed, grey, mono, 16-bit and premultiplied pictures go through Qt's own conversion
    // to 32 bits; RGB32 and ARGB32 are read as they are.
    QImage converted;
    const QImage *image = &src;
    if (src.format() != QImage::Format_RGB32 && src.format() != QImage::Format_ARGB32) {
        converted = src.convertToFormat(QImage::Format_RGB32);
        image = &converted;
    }

    const int rows = image->height();
    const int cols = image->width();
    if (bgraInMemory) {
        const cv::Mat bgra(rows, cols, CV_8UC4, const_cast<uchar *>(image->constBits()),
                           static_cast<size_t>(image->bytesPerLine()));
        cv::cvtColor(bgra, dst, cv::COLOR_BGRA2BGR);
        return;
    }

    dst.create(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image->constScanLine(y));
        uchar *out = dst.ptr<uchar>(y);
        for (int x = 0; x < cols; ++x) {
            const QRgb p = line[x];
            out[3 * x] = static_cast<uchar>(p & 0xff);
            out[3 * x + 1] = static_cast<uchar>((p >> 8) & 0xff);
            out[3 * x + 2] = static_cast<uchar>((p >> 16) & 0xff);
        }
    }
}

namespace {

// A 64-bit pixel is red, green, blue and alpha, 16 bits each, in memory order on every machine.
void matToDeepQImage(const cv::Mat &src, QImage &dst)
{
    if (dst.format() != QImage::Format_RGBX64 || dst.width() != src.cols || dst.height() != src.rows)
        dst = QImage(src.cols, src.rows, QImage::Format_RGBX64);
    if (dst.isNull())
        return;
    cv::Mat rgba(src.rows, src.cols, CV_16UC4, dst.bits(), static_cast<size_t>(dst.bytesPerLine()));
    const uchar *const target = rgba.data;
    cv::cvtColor(src, rgba, cv::COLOR_BGR2RGBA); // alpha becomes 65535
    CV_Assert(rgba.data == target);
}

} // namespace

bool hasDeepChannels(const QImage &image)
{
    return isDeepFormat(image.format());
}

bool isDeepFormat(QImage::Format format)
{
    return format != QImage::Format_Invalid && QImage::toPixelFormat(format).bitsPerPixel() == 64;
}

void qImageToMat16(const QImage &src, cv::Mat &dst)
{
    if (src.isNull()) {
        dst.release();
        return;
    }
    // Qt widens 8-bit values exactly (v * 257) and unpremultiplies premultiplied ones.
    QImage converted;
    const QImage *image = &src;
    if (src.format() != QImage::Format_RGBX64 && src.format() != QImage::Format_RGBA64) {
        converted = src.convertToFormat(QImage::Format_RGBX64);
        image = &converted;
    }
    const cv::Mat rgba(image->height(), image->width(), CV_16UC4, const_cast<uchar *>(image->constBits()),
                       static_cast<size_t>(image->bytesPerLine()));
    cv::cvtColor(rgba, dst, cv::COLOR_RGBA2BGR);
}

void reduceToEightBits(const cv::Mat &src, cv::Mat &dst)
{
    if (src.depth() != CV_16U) {
        dst = src;
        return;
    }
    // v / 257 is never half way between two integers, so the rounding is exact.
    src.convertTo(dst, CV_8U, 1.0 / 257.0);
}

void matToQImage(const cv::Mat &src, QImage &dst)
{
    CV_Assert(src.type() == CV_8UC3 || src.type() == CV_16UC3);
    if (src.type() == CV_16UC3) {
        matToDeepQImage(src, dst);
        return;
    }

    if (dst.format() != QImage::Format_RGB32 || dst.width() != src.cols || dst.height() != src.rows)
        dst = QImage(src.cols, src.rows, QImage::Format_RGB32);
    if (dst.isNull())
        return;

    if (bgraInMemory) {
        cv::Mat bgra(src.rows, src.cols, CV_8UC4, dst.bits(), static_cast<size_t>(dst.bytesPerLine()));
        const uchar *const target = bgra.data;
        cv::cvtColor(src, bgra, cv::COLOR_BGR2BGRA); // alpha becomes 255
        CV_Assert(bgra.data == target);              // written in place, not reallocated
        return;
    }

    for (int y = 0; y < src.rows; ++y) {
        const uchar *in = src.ptr<uchar>(y);
        auto *line = reinterpret_cast<QRgb *>(dst.scanLine(y));
        for (int x = 0; x < src.cols; ++x)
            line[x] = 0xff000000u | uint(in[3 * x + 2]) << 16 | uint(in[3 * x + 1]) << 8 | in[3 * x];
    }
}

} // namespace Engine
