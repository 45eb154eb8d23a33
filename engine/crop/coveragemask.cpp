#include "engine/crop/coveragemask.h"

#include <opencv2/core.hpp>

namespace Engine {

namespace CoverageMask {

QImage create(int width, int height)
{
    QImage mask(width, height, QImage::Format_Mono);
    if (mask.isNull())
        return mask;
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mask.fill(0);
    return mask;
}

QImage fromMat(const cv::Mat &mask)
{
    if (mask.empty() || mask.type() != CV_8UC1)
        return QImage();
    QImage bits = create(mask.cols, mask.rows);
    if (bits.isNull() || !setRows(bits, 0, mask))
        return QImage();
    return bits;
}

bool setRows(QImage &mask, int top, const cv::Mat &rows)
{
    if (rows.type() != CV_8UC1 || rows.cols != mask.width() || top < 0 || top + rows.rows > mask.height()
        || mask.format() != QImage::Format_Mono)
        return false;
    const int fullBytes = rows.cols / 8;
    const int rest = rows.cols % 8;
    for (int y = 0; y < rows.rows; ++y) {
        const uchar *in = rows.ptr<uchar>(y);
        uchar *out = mask.scanLine(top + y);
        // The most significant bit is the leftmost pixel (Format_Mono).
        for (int b = 0; b < fullBytes; ++b, in += 8) {
            out[b] = uchar((in[0] ? 0x80 : 0) | (in[1] ? 0x40 : 0) | (in[2] ? 0x20 : 0) | (in[3] ? 0x10 : 0)
                           | (in[4] ? 0x08 : 0) | (in[5] ? 0x04 : 0) | (in[6] ? 0x02 : 0) | (in[7] ? 0x01 : 0));
        }
        if (rest) {
            uchar last = 0;
            for (int k = 0; k < rest; ++k) {
                if (in[k])
                    last |= uchar(0x80 >> k);
            }
            out[fullBytes] = last;
        }
    }
    return true;
}

QImage cut(const QImage &mask, const QRect &rect)
{
    const QRect kept = rect & mask.rect();
    if (kept.isEmpty() || mask.format() != QImage::Format_Mono)
        return QImage();
    QImage piece = create(kept.width(), kept.height());
    if (piece.isNull())
        return piece;

    const int firstByte = kept.left() / 8;
    const int shift = kept.left() % 8;
    const int outBytes = (kept.width() + 7) / 8;
    const int inBytes = (mask.width() + 7) / 8;
    const int rest = kept.width() % 8;
    for (int y = 0; y < kept.height(); ++y) {
        const uchar *in = mask.constScanLine(kept.top() + y) + firstByte;
        uchar *out = piece.scanLine(y);
        const int available = inBytes - firstByte; // bytes of this row from the first one on
        for (int b = 0; b < outBytes; ++b) {
            const unsigned high = unsigned(in[b]) << shift;
            const unsigned low = shift && b + 1 < available ? unsigned(in[b + 1]) >> (8 - shift) : 0;
            out[b] = uchar(high | low);
        }
        // Pixels past the piece's width stay clear.
        if (rest)
            out[outBytes - 1] &= uchar(0xFF << (8 - rest));
    }
    return piece;
}

} // namespace CoverageMask

} // namespace Engine
