#pragma once

#include "engine/registration/photoregistration.h"

#include <opencv2/stitching.hpp>

#include <atomic>
#include <chrono>

// Clocks on the stitcher's stages, put in through its extension points: each stage is wrapped
// in a stand-in that times the calls it passes on. The pipeline runs in this order: features,
// matching, camera estimation and adjustment (estimateTransform); then seam-scale warping,
// exposure gains, seams, and per photo the full-size warp and the blender's feed, and the
// blend (composePanorama).
namespace PerfBench {

struct StageTimes
{
    double features = 0;   // the finder's calls
    double cameras = 0;    // estimator start to the end of estimateTransform
    double registration = 0; // the whole of estimateTransform
    double exposure = 0;   // the compensator's gains
    double seams = 0;      // the seam finder
    double warping = 0;    // every warp (seam scale and full size)
    double blending = 0;   // the blender's feed and blend
    double composition = 0; // the whole of composePanorama
    long long registrationPeakKiB = 0; // the process's peak resident memory after registration

    double matching() const { return registration - features - cameras; }
    double composeOther() const { return composition - exposure - seams - warping - blending; }
};

// Wraps every stage of stitcher in a timing stand-in that adds to times; times must outlive
// the stitcher's use. Call estimateTransform and composePanorama through timeStitch.
void wrapStages(cv::Stitcher &stitcher, StageTimes &times);

// The stitch in its two halves, timed; the stitcher's status.
cv::Stitcher::Status timeStitch(cv::Stitcher &stitcher, const std::vector<cv::Mat> &images, cv::Mat &pano,
                                StageTimes &times);

// The registration stage on its own (PhotoRegistration, as the job runs it) with stitcher's
// stages, wrapped beforehand: its features, the cameras (from the last camera estimate to the
// end) and the whole into times, and the peak memory after it.
Engine::PhotoRegistration::Result timeRegistration(const cv::Ptr<cv::Stitcher> &stitcher,
                                                   const std::vector<cv::Mat> &photos, double workScale,
                                                   const Engine::PhotoRegistration::Options &options,
                                                   StageTimes &times);

} // namespace PerfBench
