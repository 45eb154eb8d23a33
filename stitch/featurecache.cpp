/*
 * Stands in front of another finder and answers repeated requests from memory. detect() stores key
 * points and photo sizes and drops the old descriptors; the next compute() for those photos fills
 * the descriptors in. Without a preceding detect(), compute() goes to the finder uncached.
 */
#include "stitch/featurecache.h"

#include <utility>

FeatureCache::FeatureCache(cv::Ptr<cv::Feature2D> finder)
    : finder(std::move(finder))
{
}

// Compares the number and sizes of the photos, not their pixels, so a cache must serve one set of
// photos.
bool FeatureCache::holds(cv::InputArrayOfArrays images) const
{
    const size_t count = images.total();
    if (count != sizes.size())
        return false;
    for (size_t i = 0; i < count; ++i) {
        if (images.size(int(i)) != sizes[i])
            return false;
    }
    return true;
}

void FeatureCache::detect(cv::InputArrayOfArrays images, std::vector<std::vector<cv::KeyPoint>> &keypoints,
                          cv::InputArrayOfArrays masks)
{
    if (!holds(images) || !masks.empty()) {
        // The finder's own detection followed by its own description, as the stitcher asks
        // for them, so the features are exactly the configured finder's.
        sizes.clear();
        cachedDescriptors.clear();
        finder->detect(images, cachedKeypoints, masks);
        for (size_t i = 0; i < images.total(); ++i)
            sizes.push_back(images.size(int(i)));
        ++computationCount;
    }
    keypoints = cachedKeypoints;
}

void FeatureCache::compute(cv::InputArrayOfArrays images, std::vector<std::vector<cv::KeyPoint>> &keypoints,
                           cv::OutputArrayOfArrays descriptors)
{
    if (!holds(images))
        return finder->compute(images, keypoints, descriptors);
    // Describing may remove key points, so the finder works on the cached list itself: key point i
    // keeps matching descriptor row i.
    if (cachedDescriptors.empty())
        finder->compute(images, cachedKeypoints, cachedDescriptors);
    keypoints = cachedKeypoints;
    if (descriptors.isUMatVector()) {
        *static_cast<std::vector<cv::UMat> *>(descriptors.getObj()) = cachedDescriptors;
        return;
    }
    descriptors.create(int(cachedDescriptors.size()), 1, 0, -1, true);
    for (size_t i = 0; i < cachedDescriptors.size(); ++i)
        cachedDescriptors[i].copyTo(descriptors.getMatRef(int(i)));
}
