#include "engine/registration/cameraadjuster.h"

#include "engine/stitcher/stitchersettings.h"

#include <algorithm>

namespace Engine {

CameraAdjuster::CameraAdjuster()
    : cv::detail::BundleAdjusterBase(4, 3)
{
}

void CameraAdjuster::setProgress(const JobProgress *progress)
{
    library.setProgress(progress);
    sparse.setProgress(progress);
}

void CameraAdjuster::setPolishing(bool polish)
{
    polishing = polish;
    sparse.setPolishing(polish);
}

void CameraAdjuster::setLenses(const std::vector<int> &photoLenses)
{
    lenses = photoLenses;
    sparse.setLenses(photoLenses);
}

bool CameraAdjuster::lensKnown(const std::vector<cv::detail::ImageFeatures> &features) const
{
    return std::any_of(features.begin(), features.end(), [&](const cv::detail::ImageFeatures &photo) {
        return photo.img_idx >= 0 && size_t(photo.img_idx) < lenses.size() && lenses[size_t(photo.img_idx)] >= 0;
    });
}

void CameraAdjuster::configure(cv::detail::BundleAdjusterBase &adjuster)
{
    adjuster.setConfThresh(confThresh());
    adjuster.setRefinementMask(refinementMask());
    adjuster.setTermCriteria(termCriteria());
}

bool CameraAdjuster::estimate(const std::vector<cv::detail::ImageFeatures> &features,
                              const std::vector<cv::detail::MatchesInfo> &pairwise_matches,
                              std::vector<cv::detail::CameraParams> &cameras)
{
    sparseLast = false;
    if (!polishing && int(features.size()) <= StitcherConfig::allPairsUpTo && !lensKnown(features)) {
        std::vector<cv::detail::CameraParams> adjusted = cameras;
        configure(library);
        if (library(features, pairwise_matches, adjusted)) {
            cameras = adjusted;
            return true;
        }
    }
    sparseLast = true;
    configure(sparse);
    return sparse(features, pairwise_matches, cameras);
}

} // namespace Engine
