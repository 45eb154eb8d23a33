#include "engine/registration/flatadjuster.h"

#include "engine/job/jobprogress.h"
#include "engine/registration/flaterrors.h"
#include "engine/registration/flatplacement.h"
#include "engine/registration/flatresidual.h"
#include "engine/stitcher/stitchersettings.h"

#include <algorithm>
#include <cmath>

namespace Engine {

// The library's affine adjuster of the given kind with its error mended: the first key point
// carried into the panorama by its placement and back by the inverse of the second's.
template<class Library>
class FlatAdjuster::Mended : public Library
{
private:
    void calcError(cv::Mat &err) override
    {
        const bool full = this->num_params_per_cam_ == FlatResidual::fullSize;
        err.create(this->total_num_matches_ * 2, 1, CV_64F);
        int row = 0;
        for (const std::pair<int, int> &edge : this->edges_) {
            const cv::detail::ImageFeatures &features1 = this->features_[edge.first];
            const cv::detail::ImageFeatures &features2 = this->features_[edge.second];
            const cv::detail::MatchesInfo &info = this->pairwise_matches_[edge.first * this->num_images_ + edge.second];
            const double *first = this->cam_params_.template ptr<double>() + edge.first * this->num_params_per_cam_;
            const double *second = this->cam_params_.template ptr<double>() + edge.second * this->num_params_per_cam_;
            for (size_t k = 0; k < info.matches.size(); ++k) {
                if (!info.inliers_mask[k])
                    continue;
                const cv::Point2f p1 = features1.keypoints[size_t(info.matches[k].queryIdx)].pt;
                const cv::Point2f p2 = features2.keypoints[size_t(info.matches[k].trainIdx)].pt;
                const double point1[2] = {p1.x, p1.y};
                const double point2[2] = {p2.x, p2.y};
                FlatResidual::error(first, second, full, point1, point2, err.ptr<double>(row));
                row += 2;
            }
        }
    }
};

FlatAdjuster::FlatAdjuster()
    : cv::detail::BundleAdjusterBase(FlatResidual::partialSize, 2)
{
}

void FlatAdjuster::setPolishing(bool polish)
{
    polishing = polish;
    sparsePartial.setPolishing(polish);
    sparseFull.setPolishing(polish);
}

void FlatAdjuster::setProgress(const JobProgress *progress)
{
    progress_ = progress;
    sparsePartial.setProgress(progress);
    sparseFull.setProgress(progress);
}

bool FlatAdjuster::fullFitsBetter(double partialSquares, double fullSquares, int residuals, int cameras,
                                  Choice *choice)
{
    const double n = std::max(residuals, 1);
    // Errors below a hundredth of a pixel are the key points' own rounding.
    const double least = n * 1e-4;
    const double extra = double(std::max(cameras - 1, 0));
    const double partial = n * std::log(std::max(partialSquares, least) / n)
                           + FlatResidual::partialSize * extra * std::log(n);
    const double full = n * std::log(std::max(fullSquares, least) / n) + FlatResidual::fullSize * extra * std::log(n);
    if (choice) {
        choice->partialCriterion = partial;
        choice->fullCriterion = full;
    }
    return full < partial;
}

void FlatAdjuster::configure(cv::detail::BundleAdjusterBase &adjuster)
{
    adjuster.setConfThresh(confThresh());
    adjuster.setRefinementMask(refinementMask());
    adjuster.setTermCriteria(termCriteria());
}

bool FlatAdjuster::adjustByLibrary(Model model, const std::vector<cv::detail::ImageFeatures> &features,
                                   const std::vector<cv::detail::MatchesInfo> &pairwise,
                                   std::vector<cv::detail::CameraParams> &cameras)
{
    // The library's adjusters read and write the placements themselves as R.
    std::vector<cv::detail::CameraParams> placed = cameras;
    for (cv::detail::CameraParams &camera : placed) {
        cv::Matx23d placement = FlatPlacement::of(camera);
        if (model == Model::Partial)
            placement = FlatPlacement::similar(placement);
        const cv::Matx33d R(placement(0, 0), placement(0, 1), placement(0, 2), placement(1, 0), placement(1, 1),
                            placement(1, 2), 0, 0, 1);
        cv::Mat(R).convertTo(camera.R, CV_32F);
    }
    Mended<cv::detail::BundleAdjusterAffinePartial> partial;
    Mended<cv::detail::BundleAdjusterAffine> full;
    cv::detail::BundleAdjusterBase &library = model == Model::Partial ? static_cast<cv::detail::BundleAdjusterBase &>(partial)
                                                                      : full;
    configure(library);
    const bool ok = library(features, pairwise, placed);
    checkCancelled(progress_);
    if (!ok)
        return false;
    for (size_t i = 0; i < cameras.size(); ++i) {
        cv::Mat R;
        placed[i].R.convertTo(R, CV_64F);
        if (!cv::checkRange(R))
            return false;
        cameras[i] = FlatPlacement::camera(cv::Matx23d(R.at<double>(0, 0), R.at<double>(0, 1), R.at<double>(0, 2),
                                                       R.at<double>(1, 0), R.at<double>(1, 1), R.at<double>(1, 2)));
    }
    return true;
}

bool FlatAdjuster::adjust(Model model, const std::vector<cv::detail::ImageFeatures> &features,
                          const std::vector<cv::detail::MatchesInfo> &pairwise,
                          std::vector<cv::detail::CameraParams> &cameras)
{
    if (int(features.size()) <= StitcherConfig::allPairsUpTo)
        return adjustByLibrary(model, features, pairwise, cameras);
    SparseFlatAdjuster &sparse = model == Model::Partial ? sparsePartial : sparseFull;
    configure(sparse);
    return sparse(features, pairwise, cameras);
}

bool FlatAdjuster::estimate(const std::vector<cv::detail::ImageFeatures> &features,
                            const std::vector<cv::detail::MatchesInfo> &pairwise_matches,
                            std::vector<cv::detail::CameraParams> &cameras)
{
    choice = Choice();
    if (!polishing)
        return adjust(Model::Partial, features, pairwise_matches, cameras);

    std::vector<cv::detail::CameraParams> partial = cameras;
    if (!adjust(Model::Partial, features, pairwise_matches, partial))
        return false;
    std::vector<cv::detail::CameraParams> full = partial;
    const bool fullAdjusted = adjust(Model::Full, features, pairwise_matches, full);
    cameras = partial;
    if (!fullAdjusted)
        return true;
    const FlatErrors partialErrors = FlatErrors::of(features, pairwise_matches, partial, confThresh());
    const FlatErrors fullErrors = FlatErrors::of(features, pairwise_matches, full, confThresh());
    choice.compared = true;
    choice.partialRms = partialErrors.rms();
    choice.fullRms = fullErrors.rms();
    if (fullFitsBetter(partialErrors.cappedSquares(errorCap), fullErrors.cappedSquares(errorCap),
                       2 * partialErrors.matches(), int(cameras.size()), &choice)) {
        choice.model = Model::Full;
        cameras = full;
    }
    return true;
}

} // namespace Engine
