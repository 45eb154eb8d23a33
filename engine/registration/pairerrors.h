#pragma once

#include <vector>

namespace Engine {

// How well cameras explain the matches of the pairs an adjustment works on: for each pair, the
// length of each inlier match's error, in about pixels at the scale the features were found at.
// RayErrors and FlatErrors measure them for their cameras.
struct PairErrors
{
    struct Pair
    {
        int first = 0; // photo positions among the features given, first < second
        int second = 0;
        std::vector<double> lengths; // one per inlier match, in the order of the matches
        double median() const;
    };

    std::vector<Pair> pairs; // in the order the adjusters take the pairs (first, then second)

    int matches() const;
    double median() const; // of every match's error
    double rms() const;    // the root of the mean squared error over every match
};

} // namespace Engine
