/*
 * Measures where a stitch spends its time by replacing the stages of a cv::Stitcher with wrappers
 * that forward to the originals. wrapStages installs the wrappers; a forwarded call that is timed
 * runs inside a Span, which adds its milliseconds to a field of the shared StageTimes, while the
 * estimator's wrapper only notes a time in estimationStart. timeStitch and timeRegistration reset
 * that variable, run the stitcher and derive the camera time from it. The totals are plain doubles
 * and estimationStart is per thread, so wrap and run on the same thread.
 */
#include "stagetimers.h"

#include "harness.h"

#include <memory>
#include <utility>

namespace PerfBench {

namespace {

using Clock = std::chrono::steady_clock;

// Adds the time from its making to its end to a stage's total.
class Span
{
public:
    explicit Span(double &total)
        : total(total)
    {
    }
    // Adding in the destructor also counts a call that returns a value or throws. Two Spans open
    // at once on the same total would count their common time twice.
    ~Span() { total += std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

private:
    double &total;
    const Clock::time_point start = Clock::now();
};

// Only the overloads for lists of images are forwarded and timed. Overriding them would hide the
// single-image overloads, hence the using lines; those run the base class's own code, which knows
// nothing of inner.
class TimedFeatures : public cv::Feature2D
{
public:
    TimedFeatures(cv::Ptr<cv::Feature2D> inner, StageTimes *times)
        : inner(std::move(inner))
        , times(times)
    {
    }
    using cv::Feature2D::compute;
    using cv::Feature2D::detect;
    void detect(cv::InputArrayOfArrays images, std::vector<std::vector<cv::KeyPoint>> &keypoints,
                cv::InputArrayOfArrays masks) override
    {
        Span span(times->features);
        inner->detect(images, keypoints, masks);
    }
    void compute(cv::InputArrayOfArrays images, std::vector<std::vector<cv::KeyPoint>> &keypoints,
                 cv::OutputArrayOfArrays descriptors) override
    {
        Span span(times->features);
        inner->compute(images, keypoints, descriptors);
    }
    int descriptorSize() const override { return inner->descriptorSize(); }
    int descriptorType() const override { return inner->descriptorType(); }
    int defaultNorm() const override { return inner->defaultNorm(); }

private:
    cv::Ptr<cv::Feature2D> inner;
    StageTimes *times;
};

// Marks the start of camera estimation (the end of matching).
class TimedEstimator : public cv::detail::Estimator
{
public:
    TimedEstimator(cv::Ptr<cv::detail::Estimator> inner, Clock::time_point *start)
        : inner(std::move(inner))
        , start(start)
    {
    }

protected:
    // Adds to no total, because the stage lasts beyond this call: it ends with the registration. A
    // later estimate overwrites the time of an earlier one.
    bool estimate(const std::vector<cv::detail::ImageFeatures> &features,
                  const std::vector<cv::detail::MatchesInfo> &pairwise,
                  std::vector<cv::detail::CameraParams> &cameras) override
    {
        *start = Clock::now();
        // estimate() is protected in cv::detail::Estimator and cannot be called on another object
        // from here; the public call operator leads to it.
        return (*inner)(features, pairwise, cameras);
    }

private:
    cv::Ptr<cv::detail::Estimator> inner;
    Clock::time_point *start;
};

// Both working out the gains (feed) and applying them to an image (apply) count as exposure. The
// feed overload with plain masks comes from the base class, which adds a mask value to each and
// calls the virtual feed below, so it is timed too.
class TimedCompensator : public cv::detail::ExposureCompensator
{
public:
    TimedCompensator(cv::Ptr<cv::detail::ExposureCompensator> inner, StageTimes *times)
        : inner(std::move(inner))
        , times(times)
    {
    }
    using cv::detail::ExposureCompensator::feed;
    void feed(const std::vector<cv::Point> &corners, const std::vector<cv::UMat> &images,
              const std::vector<std::pair<cv::UMat, uchar>> &masks) override
    {
        Span span(times->exposure);
        inner->feed(corners, images, masks);
    }
    void apply(int index, cv::Point corner, cv::InputOutputArray image, cv::InputArray mask) override
    {
        Span span(times->exposure);
        inner->apply(index, corner, image, mask);
    }

private:
    cv::Ptr<cv::detail::ExposureCompensator> inner;
    StageTimes *times;
};

// The masks are handed on by reference, so inner changes the caller's own.
class TimedSeamFinder : public cv::detail::SeamFinder
{
public:
    TimedSeamFinder(cv::Ptr<cv::detail::SeamFinder> inner, StageTimes *times)
        : inner(std::move(inner))
        , times(times)
    {
    }
    void find(const std::vector<cv::UMat> &src, const std::vector<cv::Point> &corners,
              std::vector<cv::UMat> &masks) override
    {
        Span span(times->seams);
        inner->find(src, corners, masks);
    }

private:
    cv::Ptr<cv::detail::SeamFinder> inner;
    StageTimes *times;
};

// Both prepare overloads are forwarded, so inner decides how to get from corners and sizes to a
// region. If its prepare calls its own other overload, that call does not come back through this
// wrapper, and the time is counted once.
class TimedBlender : public cv::detail::Blender
{
public:
    TimedBlender(cv::Ptr<cv::detail::Blender> inner, StageTimes *times)
        : inner(std::move(inner))
        , times(times)
    {
    }
    void prepare(const std::vector<cv::Point> &corners, const std::vector<cv::Size> &sizes) override
    {
        Span span(times->blending);
        inner->prepare(corners, sizes);
    }
    void prepare(cv::Rect roi) override
    {
        Span span(times->blending);
        inner->prepare(roi);
    }
    void feed(cv::InputArray image, cv::InputArray mask, cv::Point tl) override
    {
        Span span(times->blending);
        inner->feed(image, mask, tl);
    }
    void blend(cv::InputOutputArray dst, cv::InputOutputArray dstMask) override
    {
        Span span(times->blending);
        inner->blend(dst, dstMask);
    }

private:
    cv::Ptr<cv::detail::Blender> inner;
    StageTimes *times;
};

// Only warp() is timed. Time spent in the other forwarded calls during composePanorama stays in
// the composition total and so shows up in composeOther().
class TimedWarper : public cv::detail::RotationWarper
{
public:
    TimedWarper(cv::Ptr<cv::detail::RotationWarper> inner, StageTimes *times)
        : inner(std::move(inner))
        , times(times)
    {
    }
    cv::Point2f warpPoint(const cv::Point2f &pt, cv::InputArray K, cv::InputArray R) override
    {
        return inner->warpPoint(pt, K, R);
    }
    cv::Point2f warpPointBackward(const cv::Point2f &pt, cv::InputArray K, cv::InputArray R) override
    {
        return inner->warpPointBackward(pt, K, R);
    }
    cv::Rect buildMaps(cv::Size size, cv::InputArray K, cv::InputArray R, cv::OutputArray xmap,
                       cv::OutputArray ymap) override
    {
        return inner->buildMaps(size, K, R, xmap, ymap);
    }
    cv::Point warp(cv::InputArray src, cv::InputArray K, cv::InputArray R, int interpolation, int border,
                   cv::OutputArray dst) override
    {
        Span span(times->warping);
        return inner->warp(src, K, R, interpolation, border, dst);
    }
    void warpBackward(cv::InputArray src, cv::InputArray K, cv::InputArray R, int interpolation, int border,
                      cv::Size size, cv::OutputArray dst) override
    {
        inner->warpBackward(src, K, R, interpolation, border, size, dst);
    }
    cv::Rect warpRoi(cv::Size size, cv::InputArray K, cv::InputArray R) override { return inner->warpRoi(size, K, R); }
    float getScale() const override { return inner->getScale(); }
    void setScale(float scale) override { inner->setScale(scale); }

private:
    cv::Ptr<cv::detail::RotationWarper> inner;
    StageTimes *times;
};

// The stitcher asks for a warper by scale, so the creator is wrapped and each warper it makes gets
// a wrapper of its own; all of them add to the same warping total.
class TimedWarperCreator : public cv::WarperCreator
{
public:
    TimedWarperCreator(cv::Ptr<cv::WarperCreator> inner, StageTimes *times)
        : inner(std::move(inner))
        , times(times)
    {
    }
    cv::Ptr<cv::detail::RotationWarper> create(float scale) const override
    {
        return cv::makePtr<TimedWarper>(inner->create(scale), times);
    }

private:
    cv::Ptr<cv::WarperCreator> inner;
    StageTimes *times;
};

// Where TimedEstimator notes the start of camera estimation, per StageTimes.
thread_local Clock::time_point estimationStart;

} // namespace

// Wraps whatever stages are set at this moment, so configure the stitcher first: a stage set
// afterwards replaces its wrapper and is no longer timed. A second call would wrap the wrappers
// and count their calls twice. Matching gets no wrapper; StageTimes::matching() derives it.
void wrapStages(cv::Stitcher &stitcher, StageTimes &times)
{
    stitcher.setFeaturesFinder(cv::makePtr<TimedFeatures>(stitcher.featuresFinder(), &times));
    // This is the address of the calling thread's estimationStart. timeStitch and timeRegistration
    // read their own thread's copy, so they must run on this thread to see the time noted.
    stitcher.setEstimator(cv::makePtr<TimedEstimator>(stitcher.estimator(), &estimationStart));
    stitcher.setExposureCompensator(cv::makePtr<TimedCompensator>(stitcher.exposureCompensator(), &times));
    stitcher.setSeamFinder(cv::makePtr<TimedSeamFinder>(stitcher.seamFinder(), &times));
    stitcher.setBlender(cv::makePtr<TimedBlender>(stitcher.blender(), &times));
    stitcher.setWarper(cv::makePtr<TimedWarperCreator>(stitcher.warper(), &times));
}

// The times are added to what StageTimes already holds, so several runs with one object give sums;
// only the peak memory is overwritten.
cv::Stitcher::Status timeStitch(cv::Stitcher &stitcher, const std::vector<cv::Mat> &images, cv::Mat &pano,
                                StageTimes &times)
{
    cv::Stitcher::Status status;
    {
        const Clock::time_point start = Clock::now();
        estimationStart = start;
        status = stitcher.estimateTransform(images);
        const Clock::time_point end = Clock::now();
        times.registration += std::chrono::duration<double, std::milli>(end - start).count();
        // Still equal to start means that the estimator was never reached, for example because too
        // few photos matched; cameras then stays as it was and the time falls to matching().
        if (estimationStart != start)
            times.cameras += std::chrono::duration<double, std::milli>(end - estimationStart).count();
        // Read before composing, since the peak never falls and would otherwise include the
        // composition's memory. It also covers whatever the process did before this call.
        times.registrationPeakKiB = statusKiB("VmHWM");
    }
    if (status != cv::Stitcher::OK)
        return status;
    // Encloses the Spans of the compensator, seam finder, warper and blender, so their totals are
    // parts of this one. With 900 ms here and 700 ms in those four, composeOther() gives 200.
    Span span(times.composition);
    return stitcher.composePanorama(pano);
}

Engine::PhotoRegistration::Result timeRegistration(const cv::Ptr<cv::Stitcher> &stitcher,
                                                   const std::vector<cv::Mat> &photos, double workScale,
                                                   const Engine::PhotoRegistration::Options &options,
                                                   StageTimes &times)
{
    const Clock::time_point start = Clock::now();
    estimationStart = start;
    Engine::PhotoRegistration::Result result = Engine::PhotoRegistration(stitcher).run(photos, workScale, options);
    const Clock::time_point end = Clock::now();
    times.registration += std::chrono::duration<double, std::milli>(end - start).count();
    // With an estimate at 800 ms of a 1000 ms run, cameras gains 200; if features took 300,
    // matching() gives 500. When cameras are estimated more than once, only the last estimate
    // counts here, and the earlier ones end up in matching().
    if (estimationStart != start)
        times.cameras += std::chrono::duration<double, std::milli>(end - estimationStart).count();
    times.registrationPeakKiB = statusKiB("VmHWM");
    return result;
}

} // namespace PerfBench
