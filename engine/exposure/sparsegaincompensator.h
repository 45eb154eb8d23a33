#pragma once

#include <opencv2/core.hpp>

#include <utility>
#include <vector>

namespace Engine {

// The gains cv::detail::GainCompensator finds, for many small images each of which overlaps only
// a few others (the blocks of a block compensator). The library visits every pair of images and
// keeps dense matrices of all of them, then solves the normal equations densely: memory grows
// with the square of the images and time with their cube. Here only the pairs whose rectangles
// overlap are visited (found on a grid of cells as large as the largest image), side by side on
// the library's threads, and the same equations, built from the same sums added in the same
// order, are solved as the sparse system they are. The normal equations are the library's to
// the bit; the gains differ from its only by the rounding of its single-precision dense solve.
//
// Everything GainCompensator::feed does is done alike: the similarity masks (a threshold below
// 1), built once from the images as given, and more than one feed, where each feed's gains are
// applied to the images before the next and the gains multiply up.
class SparseGainCompensator
{
public:
    SparseGainCompensator(int feeds, double similarityThreshold);

    void feed(const std::vector<cv::Point> &corners, const std::vector<cv::UMat> &images,
              const std::vector<std::pair<cv::UMat, uchar>> &masks);

    // One gain per image fed; 1 for an image that meets no other.
    const std::vector<double> &gains() const { return gains_; }

private:
    // Two images whose rectangles overlap (first <= second; an image with itself too), with what
    // the library sums over the pixels both cover.
    struct Pair
    {
        int first = 0;
        int second = 0;
        cv::Rect roi;          // in the images' common frame
        cv::Mat similarity;    // the similarity mask over roi, when there is one
        int covered = 0;       // pixels both masks cover (and the similarity mask keeps)
        double firstSum = 0;   // the first image's intensities over those pixels
        double secondSum = 0;  // the second's
    };

    void findPairs(const std::vector<cv::Point> &corners, const std::vector<cv::UMat> &images);
    void buildSimilarityMasks(const std::vector<cv::Point> &corners, const std::vector<cv::UMat> &images);
    void sumPairs(const std::vector<cv::Point> &corners, const std::vector<cv::UMat> &images,
                  const std::vector<std::pair<cv::UMat, uchar>> &masks);
    void sumPair(Pair &pair, const std::vector<cv::Point> &corners, const std::vector<cv::Mat> &images,
                 const std::vector<cv::Mat> &masks, const std::vector<uchar> &maskValues) const;
    // Each image's pairs, in the order of the other image as the library runs over a row, and
    // whether the image meets none (the library leaves it out of the system, with a gain of 1).
    void indexPairs(std::vector<std::vector<size_t>> &byImage, std::vector<bool> &skip) const;
    // The gains from the normal equations of the pairs' sums.
    std::vector<double> solve(size_t count) const;

    int feeds_;
    double similarityThreshold_;
    std::vector<Pair> pairs_; // ordered as the library visits them: by first, then second
    std::vector<double> gains_;
};

} // namespace Engine
