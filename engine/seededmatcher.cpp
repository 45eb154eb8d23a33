#include "engine/seededmatcher.h"

#include <opencv2/core.hpp>

SeededMatcher::SeededMatcher(float matchConfidence, int numMatchesThreshold1, int numMatchesThreshold2)
    : cv::detail::BestOf2NearestMatcher(false, matchConfidence, numMatchesThreshold1, numMatchesThreshold2)
{
}

void SeededMatcher::match(const cv::detail::ImageFeatures &features1, const cv::detail::ImageFeatures &features2,
                          cv::detail::MatchesInfo &matchesInfo)
{
    // The thread's generator is put back afterwards: the thread may be a pool thread that
    // other work shares. The seed is the state a fresh generator starts from.
    cv::RNG &rng = cv::theRNG();
    const cv::RNG saved = rng;
    rng = cv::RNG();
    try {
        cv::detail::BestOf2NearestMatcher::match(features1, features2, matchesInfo);
    } catch (...) {
        rng = saved;
        throw;
    }
    rng = saved;
}
