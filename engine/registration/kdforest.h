#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace Engine {

// Randomized k-d trees over the rows of a float matrix, for approximate nearest-neighbour
// search: the scheme of the library's FLANN index (each tree splits at the mean of one of the
// five dimensions of highest variance, chosen at random, down to single rows; a search descends
// every tree and then visits the closest branches left over, best first, until it has compared
// the given number of rows), laid out for speed: the nodes of all trees in one array, the
// distances computed on eight lanes at a time with the same result on every processor, and the
// two nearest kept in place. The trees depend on the rows and the seed alone; a search on the
// trees and the query alone, so searches may run on any thread, in any order.
//
// SIFT's descriptors are whole numbers from 0 to 255 held as floats. Where every row is, the
// forest also keeps the rows as bytes and compares a query that is too in integers: a quarter
// of the memory to read, and the same distances, since every float sum of such squares below
// 2^24 is exact.
class KdForest
{
public:
    // The two nearest rows found for a query: index -1 (and an infinite distance) where the
    // forest holds fewer rows. Distances are squared.
    struct NearestTwo
    {
        int index[2] = {-1, -1};
        float squaredDistance[2];
    };

    // What one thread needs to search; reused from query to query.
    class Scratch
    {
        friend class KdForest;
        struct Branch
        {
            float minSquaredDistance;
            int node;
        };
        std::vector<Branch> heap;
        std::vector<uint32_t> visit; // the query each row was last compared for
        std::vector<uint8_t> queryBytes;
        uint32_t query = 0;
    };

    // How the rows are compared: as bytes where they allow it, or always as floats.
    enum class Storage { BytesWherePossible, Floats };

    // rows: CV_32F, one point per row (at least one row). The matrix is shared, not copied:
    // its rows must not change while the forest is used.
    KdForest(const cv::Mat &rows, int trees, uint64_t seed, Storage storage = Storage::BytesWherePossible);

    int size() const { return data.rows; }
    bool comparesBytes() const { return !bytes.empty(); }

    // The bytes of a row where the forest compares bytes, else null: a query from another forest's
    // rows, handed to nearestTwo() as queryBytes, needs no conversion of its own.
    const uint8_t *rowBytes(int row) const
    {
        return bytes.empty() ? nullptr : bytes.data() + size_t(row) * size_t(data.cols);
    }

    // Compares at most checks rows (fewer where every branch left is farther than the second
    // nearest found). queryBytes, when given, is the query as bytes (rowBytes() of its forest).
    NearestTwo nearestTwo(const float *query, int checks, Scratch &scratch, const uint8_t *queryBytes = nullptr) const;

    // The k nearest rows found (k from 1 to maxNearest), nearest first, leaving out the rows from
    // skipBegin up to skipEnd (a query's own rows in an index of several photos' rows): index -1
    // (and an infinite distance) past the rows there are. The search of nearestTwo(), which
    // it equals for k = 2 and nothing left out.
    static constexpr int maxNearest = 8;
    struct Nearest
    {
        int index[maxNearest];
        float squaredDistance[maxNearest];
    };
    Nearest nearest(const float *query, int k, int checks, Scratch &scratch, int skipBegin = 0, int skipEnd = 0,
                    const uint8_t *queryBytes = nullptr) const;

    // The squared Euclidean distance, summed on eight lanes (dimension i on lane i mod 8) and
    // the lanes added pairwise: the same value wherever it is computed.
    static float squaredDistance(const float *a, const float *b, int length);
    // The same for bytes, exact.
    static int32_t squaredDistance(const uint8_t *a, const uint8_t *b, int length);

private:
    struct Node
    {
        int feature; // the dimension split on; for a leaf, the row it holds
        float split;
        int second; // the child beyond the split (the first follows the node); -1 for a leaf
    };

    int divide(int *rows, int count, cv::RNG &rng);
    void meanSplit(const int *rows, int count, int &feature, float &split, cv::RNG &rng) const;
    // The k nearest (at most Capacity) into index and squaredDistance.
    template<int Capacity>
    void find(const float *query, int k, int checks, Scratch &scratch, const uint8_t *queryBytes, int skipBegin,
              int skipEnd, int *indices, float *distances) const;
    template<typename Distance>
    class Search;
    template<int Capacity, typename Distance>
    void search(const float *query, int k, int checks, Scratch &scratch, const Distance &distance, int skipBegin,
                int skipEnd, int *indices, float *distances) const;

    cv::Mat data;
    std::vector<uint8_t> bytes; // the rows as bytes, row after row; empty where they are not
    std::vector<Node> nodes;
    std::vector<int> roots;
};

} // namespace Engine
