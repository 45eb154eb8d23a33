#pragma once

#include "engine/registration/photoregistration.h"

#include <QVector>

#include <opencv2/core.hpp>

#include <vector>

namespace Engine {

// What a stitch's registration found, kept so that the same photos can be composed again onto
// another surface without being described, matched and adjusted again (runRecomposeJob): the
// photos that join with their cameras, and the draws it took. Registration does not depend on
// the surface, only composing does, except that a flat subject's photos are registered as
// placements (Surface::flat) and the others' as turning cameras.
struct KeptRegistration
{
    PhotoRegistration::Group group; // the photos composed, with their cameras
    double workScale = 1;           // the scale registration worked at
    std::vector<cv::Size> sizes;    // every photo's full size, as the job was given them
    QVector<int> drawStatuses;      // each draw's status, in order
    int drawsTried = 0;
    bool flat = false;              // the cameras are placements of a flat subject
};

} // namespace Engine
