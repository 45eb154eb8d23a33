#pragma once

namespace Engine {

// The error of one match between two photos of a flat subject, for any number type (automatic
// differentiation gives its derivatives): the first photo's key point carried into the panorama
// by its placement and back into the second photo by the inverse of that one's, less the second
// key point, in pixels of the second photo at the work scale. A placement's parameters are the
// library's affine adjusters' own: partial (a, b, tx, ty) for [a -b tx; b a ty], turning, scaling
// uniformly and moving; full (a, b, tx, c, d, ty) for [a b tx; c d ty].
namespace FlatResidual {

constexpr int partialSize = 4;
constexpr int fullSize = 6;

// The 2 x 3 map, row after row.
template<typename T>
void matrix(const T *parameters, bool full, T m[6])
{
    if (full) {
        for (int k = 0; k < fullSize; ++k)
            m[k] = parameters[k];
        return;
    }
    m[0] = parameters[0];
    m[1] = -parameters[1];
    m[2] = parameters[2];
    m[3] = parameters[1];
    m[4] = parameters[0];
    m[5] = parameters[3];
}

template<typename T>
void error(const T *first, const T *second, bool full, const double point1[2], const double point2[2], T out[2])
{
    T m1[6];
    T m2[6];
    matrix(first, full, m1);
    matrix(second, full, m2);
    const T x = m1[0] * point1[0] + m1[1] * point1[1] + m1[2] - m2[2];
    const T y = m1[3] * point1[0] + m1[4] * point1[1] + m1[5] - m2[5];
    const T determinant = m2[0] * m2[4] - m2[1] * m2[3];
    out[0] = T(point2[0]) - (m2[4] * x - m2[1] * y) / determinant;
    out[1] = T(point2[1]) - (m2[0] * y - m2[3] * x) / determinant;
}

} // namespace FlatResidual

} // namespace Engine
