#include "engine/stitcher/stitcherconfig.h"

#include "engine/compose/overlapseamfinder.h"
#include "engine/exposure/sparseblocksgaincompensator.h"
#include "engine/input/photolimits.h"
#include "engine/registration/featurecache.h"
#include "engine/registration/cameraadjuster.h"
#include "engine/registration/flatadjuster.h"
#include "engine/registration/flatestimator.h"
#include "engine/registration/rayadjuster.h"
#include "engine/registration/seededmatcher.h"
#include "engine/stitcher/surfaces.h"

#include <opencv2/features2d.hpp>
#include <opencv2/stitching.hpp>

#include <cfloat>

namespace Engine {

namespace StitcherConfig {

// The smallest photo keeps at least a pixel a side at the seam search's scale of the largest.
static_assert(double(PhotoLimits::minSide) * PhotoLimits::minSide * seamEstimationResolution * 1e6
                  >= double(PhotoLimits::maxPixels),
              "a photo of PhotoLimits::minSide would vanish at the seam scale");

namespace {

// All parameters refined, until 1000 iterations or no change.
cv::Ptr<cv::detail::BundleAdjusterBase> adjusted(cv::Ptr<cv::detail::BundleAdjusterBase> adjuster)
{
    adjuster->setConfThresh(confidenceThreshold);
    adjuster->setRefinementMask(cv::Mat::ones(3, 3, CV_8U));
    adjuster->setTermCriteria(cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 1000, DBL_EPSILON));
    return adjuster;
}

// Gains per 32 x 32 block, computed once from all images and smoothed twice, with every
// overlapping pixel taking part: the classic block gain compensation.
cv::Ptr<cv::detail::BlocksGainCompensator> configured(cv::Ptr<cv::detail::BlocksGainCompensator> compensator)
{
    compensator->setNrGainsFilteringIterations(2);
    compensator->setSimilarityThreshold(1.0);
    compensator->setUpdateGain(true);
    return compensator;
}

} // namespace

cv::Ptr<cv::detail::ExposureCompensator> createExposureCompensator()
{
    // The library's equations, solved sparsely above the small sets, which keep its own solve.
    return configured(cv::makePtr<SparseBlocksGainCompensator>(32, 32, 1, allPairsUpTo));
}

cv::Ptr<cv::detail::SeamFinder> createSeamFinder()
{
    return cv::makePtr<OverlapSeamFinder>(seamTerminalCost, seamBadRegionPenalty);
}

cv::Ptr<cv::Stitcher> createStitcher(const QString &surfaceKey)
{
    const Surface *surface = Surfaces::find(surfaceKey);
    return surface ? createStitcher(*surface) : cv::Ptr<cv::Stitcher>();
}

cv::Ptr<cv::Stitcher> createPlainStitcher(const QString &surfaceKey)
{
    const Surface *surface = Surfaces::find(surfaceKey);
    return surface ? createPlainStitcher(*surface) : cv::Ptr<cv::Stitcher>();
}

cv::Ptr<cv::Stitcher> createStitcher(const Surface &surface)
{
    cv::Ptr<cv::Stitcher> stitcher = cv::Stitcher::create(cv::Stitcher::PANORAMA);

    // Registration runs at 1.3 megapixels, seams at 0.1; the panorama is composed from the
    // sources at their own resolution.
    stitcher->setRegistrationResol(registrationResolution);
    stitcher->setSeamEstimationResol(seamEstimationResolution);
    stitcher->setCompositingResol(cv::Stitcher::ORIG_RESOL);
    stitcher->setPanoConfidenceThresh(confidenceThreshold);
    stitcher->setInterpolationFlags(cv::INTER_LINEAR);

    // SURF lives in the non-free contrib module, which Debian's OpenCV does not ship. SIFT is
    // its nearest equivalent: scale-invariant key points with floating-point descriptors, so
    // the same best-of-two-nearest matcher applies. Its parameters are the published ones
    // (SURF's Hessian threshold and octave counts have no SIFT counterpart). Each photo is
    // described once, all photos side by side (FeatureCache).
    const auto features = cv::makePtr<FeatureCache>(cv::SIFT::create(0, 3, 0.04, 10, 1.6));
    stitcher->setFeaturesFinder(features);

    // Best of two nearest on the CPU, match confidence 0.3, at least 6 matches for both
    // homography estimates; seeded, so that the same photographs always give the same panorama,
    // and the pairs matched together on all threads. The stitcher's matching mask stays empty:
    // registration (PhotoRegistration) gives the matcher the pairs to match, every pair of a set
    // of up to allPairsUpTo photos and the candidate pairs of a larger one (CandidatePairs).
    stitcher->setFeaturesMatcher(
        cv::makePtr<SeededMatcher>(matchConfidence, matchesThreshold, matchesThreshold, features));
    stitcher->setMatchingMask(cv::UMat());

    // Initial camera guesses from the pairwise homographies, then refined by ray bundle
    // adjustment of all parameters: the library's (computed faster to the same values) until
    // 1000 iterations or no change for small sets of unknown lenses, the sparse robust one
    // for the others (CameraAdjuster).
    stitcher->setEstimator(cv::makePtr<cv::detail::HomographyBasedEstimator>(false));
    stitcher->setBundleAdjuster(adjusted(cv::makePtr<CameraAdjuster>()));

    stitcher->setWaveCorrection(true);
    stitcher->setWaveCorrectKind(cv::detail::WAVE_CORRECT_HORIZ);

    // A flat subject under a moving camera: each photo an affine map of the panorama (the
    // library's scans mode, its composition mended), nothing to level.
    if (surface.flat) {
        stitcher->featuresMatcher().dynamicCast<SeededMatcher>()->setAffine(true);
        stitcher->setEstimator(cv::makePtr<FlatEstimator>(confidenceThreshold));
        stitcher->setBundleAdjuster(adjusted(cv::makePtr<FlatAdjuster>()));
        stitcher->setWaveCorrection(false);
    }

    stitcher->setWarper(surface.createWarper());

    stitcher->setExposureCompensator(createExposureCompensator());
    stitcher->setSeamFinder(createSeamFinder());
    stitcher->setBlender(cv::makePtr<cv::detail::MultiBandBlender>(false, blendBands, blendWeightType));

    return stitcher;
}

cv::Ptr<cv::Stitcher> createPlainStitcher(const Surface &surface)
{
    cv::Ptr<cv::Stitcher> stitcher = createStitcher(surface);
    const auto features = stitcher->featuresFinder().dynamicCast<FeatureCache>();
    stitcher->setFeaturesFinder(features->finder());
    stitcher->setFeaturesMatcher(
        cv::makePtr<cv::detail::BestOf2NearestMatcher>(false, matchConfidence, matchesThreshold, matchesThreshold));
    stitcher->setBundleAdjuster(adjusted(cv::makePtr<cv::detail::BundleAdjusterRay>()));
    stitcher->setExposureCompensator(configured(cv::makePtr<cv::detail::BlocksGainCompensator>(32, 32, 1)));
    stitcher->setSeamFinder(cv::makePtr<cv::detail::GraphCutSeamFinder>(cv::detail::GraphCutSeamFinderBase::COST_COLOR,
                                                                         seamTerminalCost, seamBadRegionPenalty));
    // The library's scans mode as it comes: partial affine matching, estimate and adjustment,
    // and its affine warper.
    if (surface.flat) {
        stitcher->setFeaturesMatcher(cv::makePtr<cv::detail::AffineBestOf2NearestMatcher>(false, false, matchConfidence,
                                                                                         matchesThreshold));
        stitcher->setEstimator(cv::makePtr<cv::detail::AffineBasedEstimator>());
        stitcher->setBundleAdjuster(adjusted(cv::makePtr<cv::detail::BundleAdjusterAffinePartial>()));
        stitcher->setWarper(cv::makePtr<cv::AffineWarper>());
    }
    return stitcher;
}

} // namespace StitcherConfig

} // namespace Engine
