#pragma once

#include <QString>

#include <opencv2/core.hpp>

namespace Engine {

// Where composing gets the photos' pixels from once they are registered. Composing asks for
// the photos one rectangle at a time, so a provider may hold every photo in memory, read them
// again from their files or keep them in a spill file: it need never hold a whole photo for a
// rectangle of it.
//
// Photos are numbered as they were given to registration. Pixels are CV_8UC3 in blue-green-red
// order, or CV_16UC3 where the set has more than 8 bits a channel (every photo of a provider is
// of one depth: depth()). A mask is CV_8U, 255 (any value but 0) where the pixel is part of the photo and 0
// where it is not (a transparent pixel); a photo without a mask is all part of it. An empty
// result means the provider failed: errorString() says why.
//
// pixels() and mask() may be called from several threads at once (bands composed side by side),
// and so may scaledPixels() and scaledMask() (photos scaled for the seams side by side).
class PhotoProvider
{
public:
    virtual ~PhotoProvider() = default;

    // The photo's full size.
    virtual cv::Size size(int photo) const = 0;
    virtual bool hasMask(int photo) const = 0;

    // The full-size pixels of rect (inside the photo). The result may share memory with the
    // provider; composing only reads it.
    virtual cv::Mat pixels(int photo, const cv::Rect &rect) = 0;
    // The mask over rect (inside the photo), as pixels(); empty when the photo has no mask.
    virtual cv::Mat mask(int photo, const cv::Rect &rect) = 0;

    // CV_8U, or CV_16U where the photos have 16 bits a channel.
    virtual int depth() const { return CV_8U; }

    // The whole photo scaled by factor as the stitcher scales it for the seam search:
    // cv::resize(photo, result, cv::Size(), factor, factor, cv::INTER_LINEAR_EXACT). Always
    // 8-bit: a 16-bit photo's seams are found on its 8-bit copy (reduceToEightBits()), scaled.
    virtual cv::Mat scaledPixels(int photo, double factor) = 0;
    // The mask scaled by factor with cv::INTER_NEAREST; empty when the photo has no mask. The
    // default scales the whole full-size mask.
    virtual cv::Mat scaledMask(int photo, double factor);

    // Why the last call that returned nothing failed, for the user.
    virtual QString errorString() const { return {}; }
};

} // namespace Engine
