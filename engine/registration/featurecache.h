#pragma once

#include <opencv2/features2d.hpp>
#include <opencv2/stitching/detail/matchers.hpp>

#include <cstdint>
#include <vector>

namespace Engine {

class JobProgress;

// The features finder the stitcher is given: the configured finder's key points and
// descriptors, worked out once per photo.
//
// The stitcher asks for all photos' key points and then for their descriptors, which makes a
// finder such as SIFT build every photo's scale pyramid twice and works through the photos one
// after the other. Here each photo is described in one pass (the descriptors the finder's own
// description would give for those key points), the photos side by side, one per thread,
// and the result is kept: a photo given again with the same pixels (registration
// repeated with another draw) is not described again.
class FeatureCache : public cv::Feature2D
{
public:
    explicit FeatureCache(cv::Ptr<cv::Feature2D> finder);

    const cv::Ptr<cv::Feature2D> &finder() const { return wrapped; }

    // The photos last asked for, in order, as the stitcher's own features describe them.
    const std::vector<cv::detail::ImageFeatures> &photos() const { return current; }

    // At most this many photos described at once (each holds its scale pyramid meanwhile); by
    // default one per thread.
    void setSideBySide(int photos) { sideBySideLimit = photos; }
    // Whether the freed scale pyramids go back to the system after each photo (where
    // the budget has no room for them left resident), rather than once at the end.
    void setReleaseBetweenTurns(bool release) { releaseBetweenTurns = release; }

    // Where describing tells of each photo described (the finding features stage), checked
    // before each photo: a stop throws JobCancelled. None when null.
    void setProgress(JobProgress *progress) { progress_ = progress; }

    // How many photos were described so far (a photo given again is not counted again).
    int descriptions() const { return descriptionCount; }

    using cv::Feature2D::compute;
    using cv::Feature2D::detect;
    void detect(cv::InputArrayOfArrays images, std::vector<std::vector<cv::KeyPoint>> &keypoints,
                cv::InputArrayOfArrays masks = cv::noArray()) override;
    void compute(cv::InputArrayOfArrays images, std::vector<std::vector<cv::KeyPoint>> &keypoints,
                 cv::OutputArrayOfArrays descriptors) override;
    void detectAndCompute(cv::InputArray image, cv::InputArray mask, std::vector<cv::KeyPoint> &keypoints,
                          cv::OutputArray descriptors, bool useProvidedKeypoints) override;

    int descriptorSize() const override { return wrapped->descriptorSize(); }
    int descriptorType() const override { return wrapped->descriptorType(); }
    int defaultNorm() const override { return wrapped->defaultNorm(); }
    bool empty() const override { return wrapped->empty(); }
    cv::String getDefaultName() const override { return wrapped->getDefaultName(); }

    // A digest of a picture's pixels, its size and type.
    static uint64_t digest(const cv::Mat &image);

private:
    void describe(const cv::Mat &image, cv::detail::ImageFeatures &features) const;
    // Describes the pictures at the positions missing into current, side by side.
    void describeMissing(const std::vector<cv::Mat> &pictures, const std::vector<int> &missing);

    cv::Ptr<cv::Feature2D> wrapped;
    std::vector<cv::detail::ImageFeatures> current;
    std::vector<uint64_t> currentDigests; // of the pictures current describes
    int descriptionCount = 0;
    int sideBySideLimit = 0; // 0: one per thread
    bool releaseBetweenTurns = false;
    JobProgress *progress_ = nullptr;
};

} // namespace Engine
