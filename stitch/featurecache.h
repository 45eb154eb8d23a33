#pragma once

#include <opencv2/features2d.hpp>

#include <vector>

// The features finder of one stitching job: the configured finder's key points and
// descriptors, computed on the first registration and handed out again, unchanged, when the
// job registers the same photos once more with another draw.
class FeatureCache : public cv::Feature2D
{
public:
    explicit FeatureCache(cv::Ptr<cv::Feature2D> finder);

    // How often the photos' features were computed (once per job, unless the photos change).
    int computations() const { return computationCount; }

    using cv::Feature2D::compute;
    using cv::Feature2D::detect;
    void detect(cv::InputArrayOfArrays images, std::vector<std::vector<cv::KeyPoint>> &keypoints,
                cv::InputArrayOfArrays masks) override;
    void compute(cv::InputArrayOfArrays images, std::vector<std::vector<cv::KeyPoint>> &keypoints,
                 cv::OutputArrayOfArrays descriptors) override;

    int descriptorSize() const override { return finder->descriptorSize(); }
    int descriptorType() const override { return finder->descriptorType(); }
    int defaultNorm() const override { return finder->defaultNorm(); }
    bool empty() const override { return finder->empty(); }
    cv::String getDefaultName() const override { return finder->getDefaultName(); }

private:
    bool holds(cv::InputArrayOfArrays images) const;

    cv::Ptr<cv::Feature2D> finder;
    std::vector<cv::Size> sizes; // of the photos the cache holds features of
    std::vector<std::vector<cv::KeyPoint>> cachedKeypoints;
    std::vector<cv::UMat> cachedDescriptors;
    int computationCount = 0;
};
