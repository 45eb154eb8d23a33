#pragma once

#include <ceres/rotation.h>

#include <cmath>

namespace Engine {

// The ray adjustment's error of one match, as the library's ray adjuster defines it: each key
// point (relative to its photo's centre) turned into the ray its camera sees it along (the
// rotation given as a Rodrigues vector, the focal length in pixels), the two rays made unit
// vectors, and their difference scaled by the geometric mean of the focal lengths, so that it is
// about a distance in pixels. Written for any number type, so that automatic differentiation
// gives its derivatives. Only the engine's sources include it (it includes Ceres).
namespace RayResidual {

template<typename T>
void unitRay(const T *rotation, const T &focal, const double centred[2], T ray[3])
{
    const T viewed[3] = {T(centred[0]) / focal, T(centred[1]) / focal, T(1)};
    ceres::AngleAxisRotatePoint(rotation, viewed, ray);
    using std::sqrt;
    const T length = sqrt(ray[0] * ray[0] + ray[1] * ray[1] + ray[2] * ray[2]);
    for (int k = 0; k < 3; ++k)
        ray[k] /= length;
}

template<typename T>
void difference(const T *rotation1, const T &focal1, const double centred1[2], const T *rotation2, const T &focal2,
                const double centred2[2], T out[3])
{
    T ray1[3];
    T ray2[3];
    unitRay(rotation1, focal1, centred1, ray1);
    unitRay(rotation2, focal2, centred2, ray2);
    using std::sqrt;
    const T scale = sqrt(focal1 * focal2);
    for (int k = 0; k < 3; ++k)
        out[k] = scale * (ray1[k] - ray2[k]);
}

} // namespace RayResidual

} // namespace Engine
