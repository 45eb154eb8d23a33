#include "engine/coveragemask.h"

#include <opencv2/core.hpp>

namespace CoverageMask {

QImage create(int width, int height)
{
    QImage mask(width, height, QImage::Format_Mono);
    if (mask.isNull())
        return mask;
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // A new QImage holds undefined pixels, and bands not yet written must read as empty.
    mask.fill(0);
    return mask;
}

QImage fromMat(const cv::Mat &mask)
{
    if (mask.empty() || mask.type() != CV_8UC1)
        return QImage();
    QImage bits = create(mask.cols, mask.rows);
    if (bits.isNull())
        return bits;

    const int fullBytes = mask.cols / 8;
    const int rest = mask.cols % 8;
    for (int y = 0; y < mask.rows; ++y) {
        const uchar *in = mask.ptr<uchar>(y);
        uchar *out = bits.scanLine(y);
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
    return bits;
}

} // namespace CoverageMask
