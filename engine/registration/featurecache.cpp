#include "engine/registration/featurecache.h"

#include "engine/job/jobprogress.h"
#include "engine/process/allocatortuning.h"
#include "engine/process/sidebyside.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace Engine {

namespace {

// SIFT marks a key point of the doubled first octave with octave -1 in its low byte.
bool fromDoubledOctave(const cv::KeyPoint &keypoint)
{
    const int octave = keypoint.octave & 255;
    return octave >= 128;
}

} // namespace

FeatureCache::FeatureCache(cv::Ptr<cv::Feature2D> finder)
    : wrapped(std::move(finder))
{
}

uint64_t FeatureCache::digest(const cv::Mat &image)
{
    // FNV-1a over 64-bit words, seeded with the shape.
    uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](uint64_t word) {
        hash ^= word;
        hash *= 0x100000001b3ull;
    };
    mix(uint64_t(image.rows) << 32 | uint32_t(image.cols));
    mix(uint64_t(image.type()));
    const size_t rowBytes = image.cols * image.elemSize();
    for (int y = 0; y < image.rows; ++y) {
        const uchar *row = image.ptr(y);
        size_t x = 0;
        for (; x + 8 <= rowBytes; x += 8) {
            uint64_t word;
            std::memcpy(&word, row + x, 8);
            mix(word);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, row + x, rowBytes - x);
        mix(tail);
    }
    return hash;
}

void FeatureCache::describe(const cv::Mat &image, cv::detail::ImageFeatures &features) const
{
    features.img_size = image.size();
    cv::Mat descriptors;
    wrapped->detectAndCompute(image, cv::noArray(), features.keypoints, descriptors, false);
    // Describing given key points starts the pyramid at the doubled octave only when a key
    // point comes from it; otherwise the finder's description of these key points differs
    // from the one-pass one, and the finder's own is taken.
    if (!features.keypoints.empty()
        && std::none_of(features.keypoints.begin(), features.keypoints.end(), fromDoubledOctave))
        wrapped->compute(image, features.keypoints, descriptors);
    features.descriptors = descriptors.getUMat(cv::ACCESS_READ).clone();
}

void FeatureCache::detect(cv::InputArrayOfArrays images, std::vector<std::vector<cv::KeyPoint>> &keypoints,
                          cv::InputArrayOfArrays masks)
{
    if (!masks.empty()) {
        // Masked detection is not what the stitcher is set up for; the finder does it alone.
        current.clear();
        currentDigests.clear();
        wrapped->detect(images, keypoints, masks);
        return;
    }

    const int count = int(images.total());
    std::vector<cv::Mat> pictures(static_cast<size_t>(count));
    std::vector<uint64_t> digests(static_cast<size_t>(count));
    const std::vector<cv::detail::ImageFeatures> previous = std::move(current);
    current.assign(size_t(count), cv::detail::ImageFeatures());
    std::vector<int> missing;
    for (int i = 0; i < count; ++i) {
        // The stitcher's pictures stay alive while these views of them are used.
        pictures[size_t(i)] = images.isUMatVector() ? images.getUMat(i).getMat(cv::ACCESS_READ) : images.getMat(i);
        digests[size_t(i)] = digest(pictures[size_t(i)]);
        const auto known = std::find(currentDigests.begin(), currentDigests.end(), digests[size_t(i)]);
        const size_t at = size_t(known - currentDigests.begin());
        if (known != currentDigests.end() && previous[at].img_size == pictures[size_t(i)].size())
            current[size_t(i)] = previous[at];
        else
            missing.push_back(i);
    }

    describeMissing(pictures, missing);
    currentDigests = digests;
    descriptionCount += int(missing.size());

    keypoints.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        current[size_t(i)].img_idx = i;
        keypoints[size_t(i)] = current[size_t(i)].keypoints;
    }
}

void FeatureCache::describeMissing(const std::vector<cv::Mat> &pictures, const std::vector<int> &missing)
{
    // Whole photos side by side, one per thread (or fewer where the side-by-side limit says so),
    // each thread in a heap of its own that its next photo's pyramid reuses. Where the budget has
    // no room for freed pyramids left resident, they are given back after every photo.
    int places = std::max(1, cv::getNumThreads());
    if (sideBySideLimit > 0)
        places = std::min(places, sideBySideLimit);
    // Each place takes the next photo as soon as its last is described, so that no place waits
    // for the slowest photo of a turn; a single place describes on all threads (the finder's own
    // loops), and so does a place while no other runs a loop of the library's on them.
    std::mutex releasing;
    runSideBySide(int(missing.size()), places, [&](int k) {
        checkCancelled(progress_);
        const int i = missing[size_t(k)];
        describe(pictures[size_t(i)], current[size_t(i)]);
        if (releaseBetweenTurns) {
            std::lock_guard<std::mutex> lock(releasing);
            releaseFreedMemory();
        }
        if (progress_)
            progress_->advance();
        return true;
    });
    releaseFreedMemory();
}

void FeatureCache::compute(cv::InputArrayOfArrays images, std::vector<std::vector<cv::KeyPoint>> &keypoints,
                           cv::OutputArrayOfArrays descriptors)
{
    // The descriptors worked out with the key points, as long as these are the photos and key
    // points detect() gave.
    bool same = images.total() == current.size() && keypoints.size() == current.size();
    for (size_t i = 0; same && i < current.size(); ++i)
        same = images.size(int(i)) == current[i].img_size && keypoints[i].size() == current[i].keypoints.size();
    if (!same) {
        current.clear();
        currentDigests.clear();
        wrapped->compute(images, keypoints, descriptors);
        return;
    }

    if (descriptors.isUMatVector()) {
        auto &out = *static_cast<std::vector<cv::UMat> *>(descriptors.getObj());
        out.resize(current.size());
        for (size_t i = 0; i < current.size(); ++i)
            out[i] = current[i].descriptors;
        return;
    }
    descriptors.create(int(current.size()), 1, 0, -1, true);
    for (size_t i = 0; i < current.size(); ++i)
        current[i].descriptors.copyTo(descriptors.getMatRef(int(i)));
}

void FeatureCache::detectAndCompute(cv::InputArray image, cv::InputArray mask, std::vector<cv::KeyPoint> &keypoints,
                                    cv::OutputArray descriptors, bool useProvidedKeypoints)
{
    wrapped->detectAndCompute(image, mask, keypoints, descriptors, useProvidedKeypoints);
}

} // namespace Engine
