#pragma once

#include "engine/registration/sparseflatadjuster.h"

#include <opencv2/stitching/detail/motion_estimators.hpp>

#include <vector>

namespace Engine {

class JobProgress;

// The bundle adjustment of photos of a flat subject, the flat surface's: each photo's placement
// (FlatPlacement) adjusted to the reprojection error of every inlier match (FlatResidual). Sets
// of up to StitcherConfig::allPairsUpTo photos by the library's affine adjusters
// (BundleAdjusterAffinePartial and BundleAdjusterAffine, their parameters and Levenberg-Marquardt
// loop) with the error mended: the library composes the two placements of a pair on the wrong
// side, which is exact only while the photos merely move. Larger sets by SparseFlatAdjuster.
//
// Placements are partial affine (turned, scaled uniformly, moved) until polishing
// (setPolishing), which the registration asks for once every pair is reconciled: then both models
// are adjusted from the partial placements and the full affine is kept where it fits measurably
// better (fullFitsBetter), as for a scanner whose two directions differ in scale or a subject
// photographed a little from the side.
class FlatAdjuster : public cv::detail::BundleAdjusterBase
{
public:
    enum class Model { Partial, Full };

    // What the last polishing compared.
    struct Choice
    {
        Model model = Model::Partial;
        bool compared = false; // both models were adjusted
        double partialRms = 0; // pixels, over the inlier matches
        double fullRms = 0;
        double partialCriterion = 0; // fullFitsBetter's
        double fullCriterion = 0;
    };

    // A squared error counts at most this long (pixels) in the comparison.
    static constexpr double errorCap = 10;

    FlatAdjuster();

    // The next adjustments polish placements whose pairs are all reconciled, and choose the model.
    void setPolishing(bool polish);
    // Checked at every iteration of the sparse adjustment and after the library's: a stop throws
    // JobCancelled. None when null.
    void setProgress(const JobProgress *progress);

    const Choice &lastChoice() const { return choice; }

    // Whether the full affine fits measurably better: its Bayesian information criterion, over
    // the squared errors (each capped at errorCap) of residuals error components with the
    // parameters of cameras - 1 placements (the first is fixed), below the partial one's. The
    // extra parameters pay ln(residuals) each, so a partial subject keeps the partial model
    // whatever little the full one gains on its noise.
    static bool fullFitsBetter(double partialSquares, double fullSquares, int residuals, int cameras,
                               Choice *choice = nullptr);

private:
    template<class Library>
    class Mended;

    bool estimate(const std::vector<cv::detail::ImageFeatures> &features,
                  const std::vector<cv::detail::MatchesInfo> &pairwise_matches,
                  std::vector<cv::detail::CameraParams> &cameras) override;
    // Never called: the chosen adjuster does the work.
    void setUpInitialCameraParams(const std::vector<cv::detail::CameraParams> &) override {}
    void obtainRefinedCameraParams(std::vector<cv::detail::CameraParams> &) const override {}
    void calcError(cv::Mat &) override {}
    void calcJacobian(cv::Mat &) override {}

    bool adjust(Model model, const std::vector<cv::detail::ImageFeatures> &features,
                const std::vector<cv::detail::MatchesInfo> &pairwise, std::vector<cv::detail::CameraParams> &cameras);
    bool adjustByLibrary(Model model, const std::vector<cv::detail::ImageFeatures> &features,
                         const std::vector<cv::detail::MatchesInfo> &pairwise,
                         std::vector<cv::detail::CameraParams> &cameras);
    void configure(cv::detail::BundleAdjusterBase &adjuster);

    SparseFlatAdjuster sparsePartial{false};
    SparseFlatAdjuster sparseFull{true};
    bool polishing = false;
    const JobProgress *progress_ = nullptr;
    Choice choice;
};

} // namespace Engine
