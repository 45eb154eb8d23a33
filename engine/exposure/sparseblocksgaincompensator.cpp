#include "engine/exposure/sparseblocksgaincompensator.h"

#include "engine/exposure/sparsegaincompensator.h"

#include <opencv2/imgproc.hpp>

namespace Engine {

SparseBlocksGainCompensator::SparseBlocksGainCompensator(int blockWidth, int blockHeight, int feeds, int denseUpTo)
    : cv::detail::BlocksGainCompensator(blockWidth, blockHeight, feeds)
    , denseUpTo_(denseUpTo)
{
}

void SparseBlocksGainCompensator::feed(const std::vector<cv::Point> &corners, const std::vector<cv::UMat> &images,
                                       const std::vector<std::pair<cv::UMat, uchar>> &masks)
{
    CV_Assert(corners.size() == images.size() && images.size() == masks.size());
    if (!getUpdateGain() && gainMaps_.size() == images.size())
        return;
    if (int(images.size()) > denseUpTo_) {
        feedSparse(corners, images, masks);
        return;
    }
    cv::detail::BlocksGainCompensator::feed(corners, images, masks);
    std::vector<cv::Mat> maps;
    cv::detail::BlocksGainCompensator::getMatGains(maps);
    gainMaps_.assign(maps.size(), cv::UMat());
    for (size_t i = 0; i < maps.size(); ++i)
        maps[i].copyTo(gainMaps_[i]);
}

void SparseBlocksGainCompensator::feedSparse(const std::vector<cv::Point> &corners,
                                             const std::vector<cv::UMat> &images,
                                             const std::vector<std::pair<cv::UMat, uchar>> &masks)
{
    // The library's blocks: each photo cut into as many blocks of about the block size as cover
    // it, all of one size but the last of a row or column.
    const cv::Size blockSize = getBlockSize();
    std::vector<cv::Size> blocksPerImage(images.size());
    std::vector<cv::Point> blockCorners;
    std::vector<cv::UMat> blockImages;
    std::vector<std::pair<cv::UMat, uchar>> blockMasks;
    for (size_t i = 0; i < images.size(); ++i) {
        const cv::Size blocks((images[i].cols + blockSize.width - 1) / blockSize.width,
                              (images[i].rows + blockSize.height - 1) / blockSize.height);
        const int width = (images[i].cols + blocks.width - 1) / blocks.width;
        const int height = (images[i].rows + blocks.height - 1) / blocks.height;
        blocksPerImage[i] = blocks;
        for (int by = 0; by < blocks.height; ++by) {
            for (int bx = 0; bx < blocks.width; ++bx) {
                const cv::Point tl(bx * width, by * height);
                const cv::Point br(std::min(tl.x + width, images[i].cols), std::min(tl.y + height, images[i].rows));
                blockCorners.push_back(corners[i] + tl);
                blockImages.push_back(images[i](cv::Rect(tl, br)));
                blockMasks.emplace_back(masks[i].first(cv::Rect(tl, br)), masks[i].second);
            }
        }
    }

    SparseGainCompensator compensator(getNrFeeds(), getSimilarityThreshold());
    compensator.feed(blockCorners, blockImages, blockMasks);
    const std::vector<double> &gains = compensator.gains();

    // Each photo's gains as a map of its blocks, smoothed as the library smooths them.
    cv::Mat_<float> kernel(1, 3);
    kernel << 0.25f, 0.5f, 0.25f;
    gainMaps_.assign(images.size(), cv::UMat());
    size_t block = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        cv::Mat_<float> map(blocksPerImage[i]);
        for (int by = 0; by < map.rows; ++by)
            for (int bx = 0; bx < map.cols; ++bx)
                map(by, bx) = float(gains[block++]);
        cv::UMat smoothed;
        map.copyTo(smoothed);
        for (int n = 0; n < getNrGainsFilteringIterations(); ++n) {
            cv::UMat filtered;
            cv::sepFilter2D(smoothed, filtered, CV_32F, kernel, kernel);
            cv::swap(smoothed, filtered);
        }
        gainMaps_[i] = smoothed;
    }
}

void SparseBlocksGainCompensator::apply(int index, cv::Point, cv::InputOutputArray image, cv::InputArray)
{
    // BlocksCompensator::apply on these gains: the map stretched over the picture, three
    // channels, the product rounded.
    CV_Assert(image.type() == CV_8UC3);
    cv::UMat gains;
    const cv::UMat &map = gainMaps_.at(size_t(index));
    if (map.size() == image.size())
        gains = map;
    else
        cv::resize(map, gains, image.size(), 0, 0, cv::INTER_LINEAR);
    if (gains.channels() != 3) {
        const std::vector<cv::UMat> channels{gains, gains, gains};
        cv::merge(channels, gains);
    }
    cv::multiply(image, gains, image, 1, image.type());
}

void SparseBlocksGainCompensator::getMatGains(std::vector<cv::Mat> &gains)
{
    gains.clear();
    for (const cv::UMat &map : gainMaps_) {
        cv::Mat copy;
        map.copyTo(copy);
        gains.push_back(copy);
    }
}

void SparseBlocksGainCompensator::setMatGains(std::vector<cv::Mat> &gains)
{
    gainMaps_.assign(gains.size(), cv::UMat());
    for (size_t i = 0; i < gains.size(); ++i)
        gains[i].copyTo(gainMaps_[i]);
}

} // namespace Engine
