#include "engine/registration/kdforest.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace Engine {

namespace {

// The library's choice: the sample for the mean and variance, and the dimensions to choose from.
constexpr int sampleSize = 101;
constexpr int candidateDimensions = 5;

// Eight floats handled as one value, a GCC and Clang extension.
typedef float Lanes __attribute__((vector_size(32)));

} // namespace

// Two versions are built and the processor decides which one runs. The fixed lanes and the fixed
// order of the last additions make both add in the same order.
__attribute__((target_clones("avx2", "default"))) float KdForest::squaredDistance(const float *a, const float *b,
                                                                                   int length)
{
    Lanes sum = {0, 0, 0, 0, 0, 0, 0, 0};
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        Lanes x;
        Lanes y;
        // Copying with memcpy allows rows that are not aligned to 32 bytes.
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        const Lanes d = x - y;
        sum += d * d;
    }
    // The values left over go to the lanes from 0 up: with length 10, elements 8 and 9 land in
    // lanes 0 and 1.
    for (int lane = 0; i < length; ++i, ++lane) {
        const float d = a[i] - b[i];
        sum[lane] += d * d;
    }
    return ((sum[0] + sum[1]) + (sum[2] + sum[3])) + ((sum[4] + sum[5]) + (sum[6] + sum[7]));
}

__attribute__((target_clones("avx2", "default"))) int32_t KdForest::squaredDistance(const uint8_t *a, const uint8_t *b,
                                                                                     int length)
{
    int32_t sum = 0;
    for (int i = 0; i < length; ++i) {
        // The difference lies within -255 to 255 and fits 16 bits; its square needs the wider
        // type.
        const int16_t d = int16_t(int16_t(a[i]) - int16_t(b[i]));
        sum += int32_t(d) * d;
    }
    return sum;
}

namespace {

// Whole numbers from 0 to 255 only, converted into out (a NaN fails every comparison).
bool asBytes(const float *values, int length, uint8_t *out)
{
    for (int i = 0; i < length; ++i) {
        const float v = values[i];
        // 17 passes, 17.5 and 256 do not. The range is tested first because converting a float too
        // large for int is undefined.
        if (!(v >= 0.f && v <= 255.f) || v != float(int(v)))
            return false;
        out[i] = uint8_t(v);
    }
    return true;
}

} // namespace

KdForest::KdForest(const cv::Mat &rows, int trees, uint64_t seed, Storage storage)
{
    CV_Assert(rows.type() == CV_32F && rows.rows > 0);
    // The splits and the byte copy are derived from these values, so the caller must leave the
    // matrix unchanged while the forest is in use.
    data = rows; // shared, not copied
    // Sums of squares of byte differences stay exact in a float up to 2^24: 258 dimensions.
    if (storage == Storage::BytesWherePossible && size_t(data.cols) * 255 * 255 < (size_t(1) << 24)) {
        bytes.resize(size_t(data.rows) * size_t(data.cols));
        for (int r = 0; r < data.rows; ++r) {
            // One row that does not fit drops the byte copy for all rows; find() takes an empty
            // bytes as the sign to use floats.
            if (!asBytes(data.ptr<float>(r), data.cols, bytes.data() + size_t(r) * size_t(data.cols))) {
                bytes.clear();
                bytes.shrink_to_fit();
                break;
            }
        }
    }
    // One generator serves the shuffles and the choices in meanSplit(), so equal rows and an equal
    // seed give the same forest.
    cv::RNG rng(seed);
    std::vector<int> order(size_t(data.rows));
    // A tree over n rows has n leaves and n - 1 inner nodes, so two per row is enough.
    nodes.reserve(size_t(2 * data.rows * trees));
    for (int t = 0; t < trees; ++t) {
        // A fresh random order of the rows for each tree, so the samples differ.
        std::iota(order.begin(), order.end(), 0);
        for (int i = data.rows - 1; i > 0; --i)
            std::swap(order[size_t(i)], order[size_t(rng.uniform(0, i + 1))]);
        roots.push_back(divide(order.data(), data.rows, rng));
    }
}

// Builds the subtree over count rows, reordering them in place, and returns its node number. The
// first child is built straight after its parent and so sits at the next number; only the second
// child's number has to be stored.
int KdForest::divide(int *rows, int count, cv::RNG &rng)
{
    const int at = int(nodes.size());
    // Every node starts as a leaf: second is -1 and feature holds a row number. An inner node
    // overwrites both below.
    nodes.push_back(Node{rows[0], 0.f, -1});
    if (count == 1)
        return at;

    int feature = 0;
    float split = 0;
    meanSplit(rows, count, feature, split, rng);

    // Rows below the split first, then those equal to it, then those above.
    const float *base = data.ptr<float>();
    const size_t step = data.step1();
    auto value = [&](int row) { return base[size_t(row) * step + size_t(feature)]; };
    int left = 0;
    int right = count - 1;
    for (;;) {
        while (left <= right && value(rows[left]) < split)
            ++left;
        while (left <= right && value(rows[right]) >= split)
            --right;
        if (left > right)
            break;
        std::swap(rows[left++], rows[right--]);
    }
    // The first pass leaves below rows under the split; the second moves those equal to it ahead
    // of the larger ones.
    const int below = left;
    right = count - 1;
    for (;;) {
        while (left <= right && value(rows[left]) <= split)
            ++left;
        while (left <= right && value(rows[right]) > split)
            --right;
        if (left > right)
            break;
        std::swap(rows[left++], rows[right--]);
    }
    const int notAbove = left;
    // The cut goes as near the middle as the split allows. Of 10 rows, below 3 and notAbove 6 cut
    // at 5, inside the equal ones; below 7 cuts at 7, and notAbove 2 cuts at 2. With the halving
    // that follows, neither side is ever empty, so the recursion ends.
    int first = below > count / 2 ? below : notAbove < count / 2 ? notAbove : count / 2;
    // All rows alike along the split: halve the list to keep the tree balanced.
    if (below == count || notAbove == 0)
        first = count / 2;

    nodes[size_t(at)].feature = feature;
    nodes[size_t(at)].split = split;
    divide(rows, first, rng);
    // Kept in a local so that nodes is indexed only after the recursion has finished adding to it.
    const int second = divide(rows + first, count - first, rng);
    nodes[size_t(at)].second = second;
    return at;
}

// Picks one of the dimensions that vary most, at random, and splits at its mean. Both figures come
// from the first 101 rows at most, which serve as a sample because the constructor shuffled the
// list.
void KdForest::meanSplit(const int *rows, int count, int &feature, float &split, cv::RNG &rng) const
{
    const int length = data.cols;
    const int sampled = std::min(sampleSize, count);
    std::vector<float> mean(size_t(length), 0.f);
    std::vector<float> variance(size_t(length), 0.f);
    for (int j = 0; j < sampled; ++j) {
        const float *v = data.ptr<float>(rows[j]);
        for (int k = 0; k < length; ++k)
            mean[size_t(k)] += v[k];
    }
    for (float &m : mean)
        m /= float(sampled);
    for (int j = 0; j < sampled; ++j) {
        const float *v = data.ptr<float>(rows[j]);
        for (int k = 0; k < length; ++k) {
            const float d = v[k] - mean[size_t(k)];
            // Left as a sum: the values are only compared with each other, over the same number of
            // rows.
            variance[size_t(k)] += d * d;
        }
    }

    // The dimensions of highest variance, largest first (ties keep the lower dimension).
    int top[candidateDimensions];
    int found = 0;
    for (int k = 0; k < length; ++k) {
        // top stays sorted, so its last entry is the weakest; a stronger dimension replaces it and
        // then moves forward to its place.
        if (found < candidateDimensions || variance[size_t(k)] > variance[size_t(top[found - 1])]) {
            if (found < candidateDimensions)
                top[found++] = k;
            else
                top[found - 1] = k;
            for (int j = found - 1; j > 0 && variance[size_t(top[j])] > variance[size_t(top[j - 1])]; --j)
                std::swap(top[j], top[j - 1]);
        }
    }
    // uniform() excludes its upper end, so the index stays below found. This draw is a second
    // source of difference between the trees.
    feature = top[rng.uniform(0, found)];
    split = mean[size_t(feature)];
}

// The range 0 to 0 skips no row. With a single row in the forest the second index stays -1.
KdForest::NearestTwo KdForest::nearestTwo(const float *query, int checks, Scratch &scratch,
                                          const uint8_t *queryBytes) const
{
    NearestTwo best;
    find<2>(query, 2, checks, scratch, queryBytes, 0, 0, best.index, best.squaredDistance);
    return best;
}

// Rows from skipBegin up to, not including, skipEnd are left out. Slots from k on keep index -1
// and an infinite distance.
KdForest::Nearest KdForest::nearest(const float *query, int k, int checks, Scratch &scratch, int skipBegin,
                                    int skipEnd, const uint8_t *queryBytes) const
{
    CV_Assert(k >= 1 && k <= maxNearest);
    Nearest best;
    find<maxNearest>(query, k, checks, scratch, queryBytes, skipBegin, skipEnd, best.index, best.squaredDistance);
    return best;
}

// Chooses the distance once per query and hands it to search() as a type, so no choice is left
// inside the loop.
template<int Capacity>
void KdForest::find(const float *query, int k, int checks, Scratch &scratch, const uint8_t *queryBytes,
                    int skipBegin, int skipEnd, int *indices, float *distances) const
{
    const int length = data.cols;
    if (!bytes.empty()) {
        // Bytes given by the caller must equal query, since the trees are walked with the floats
        // and the distances taken from the bytes.
        const uint8_t *q = queryBytes;
        if (!q) {
            scratch.queryBytes.resize(size_t(length));
            if (asBytes(query, length, scratch.queryBytes.data()))
                q = scratch.queryBytes.data();
        }
        // A query with fractions or values outside 0 to 255 falls through to the float distance.
        if (q) {
            const uint8_t *const stored = bytes.data();
            search<Capacity>(
                query, k, checks, scratch,
                [=](int row) { return float(squaredDistance(stored + size_t(row) * size_t(length), q, length)); },
                skipBegin, skipEnd, indices, distances);
            return;
        }
    }
    const float *const base = data.ptr<float>();
    const size_t step = data.step1();
    search<Capacity>(
        query, k, checks, scratch,
        [=](int row) { return squaredDistance(base + size_t(row) * step, query, length); }, skipBegin,
        skipEnd, indices, distances);
}

// One query's search: the k nearest rows so far (ordered by distance, then by row) and the
// branches not yet taken, nearest first.
template<typename Distance>
class KdForest::Search
{
public:
    Search(const KdForest &forest, const float *query, int k, int checks, Scratch &scratch, const Distance &distance,
           int skipBegin, int skipEnd, int *indices, float *distances)
        : tree(forest.nodes.data()), query(query), k(k), checks(checks), distance(distance), skipBegin(skipBegin),
          skipped(unsigned(skipEnd - skipBegin)), indices(indices), distances(distances), heap(scratch.heap)
    {
        if (scratch.visit.size() != size_t(forest.data.rows)) {
            scratch.visit.assign(size_t(forest.data.rows), 0);
            scratch.query = 0;
        }
        if (++scratch.query == 0) {
            std::fill(scratch.visit.begin(), scratch.visit.end(), 0);
            scratch.query = 1;
        }
        stamp = scratch.query;
        visit = scratch.visit.data();
        heap.clear();
    }

    // Enough rows compared, and k of them found.
    bool done() const { return checked >= checks && found == k; }

    // Down one branch to a leaf, noting the branches not taken.
    void descend(int node, float minSquaredDistance)
    {
        if (worst < minSquaredDistance)
            return;
        for (;;) {
            const Node &n = tree[node];
            if (n.second < 0) {
                compare(n.feature);
                return;
            }
            const float diff = query[n.feature] - n.split;
            const int near = diff < 0 ? node + 1 : n.second;
            const int far = diff < 0 ? n.second : node + 1;
            const float farDistance = minSquaredDistance + diff * diff;
            if (farDistance < worst) {
                heap.push_back({farDistance, far});
                std::push_heap(heap.begin(), heap.end(), closer);
            }
            node = near;
        }
    }

    // The nearest branch not taken, down to its leaf; false when none is left or enough are done.
    bool descendNext()
    {
        if (heap.empty() || (checked >= checks && found >= k))
            return false;
        std::pop_heap(heap.begin(), heap.end(), closer);
        const Scratch::Branch branch = heap.back();
        heap.pop_back();
        descend(branch.node, branch.minSquaredDistance);
        return true;
    }

private:
    static bool closer(const Scratch::Branch &a, const Scratch::Branch &b)
    {
        return a.minSquaredDistance > b.minSquaredDistance;
    }

    // A leaf's row: compared unless left out, already compared or no longer needed.
    void compare(int row)
    {
        if (unsigned(row - skipBegin) < skipped || visit[row] == stamp || (checked >= checks && found == k))
            return;
        visit[row] = stamp;
        ++checked;
        const float d = distance(row);
        if (d >= worst)
            return;
        int at = found < k ? found : k - 1;
        while (at > 0 && (d < distances[at - 1] || (d == distances[at - 1] && row < indices[at - 1]))) {
            distances[at] = distances[at - 1];
            indices[at] = indices[at - 1];
            --at;
        }
        distances[at] = d;
        indices[at] = row;
        if (found < k)
            ++found;
        if (found == k)
            worst = distances[k - 1];
    }

    const Node *const tree;
    const float *const query;
    const int k;
    const int checks;
    const Distance &distance;
    const int skipBegin;
    const unsigned skipped;
    int *const indices;
    float *const distances;
    std::vector<Scratch::Branch> &heap;
    uint32_t *visit = nullptr;
    uint32_t stamp = 0;
    // The k-th nearest so far, infinite until k rows were compared: nothing farther can enter,
    // and no branch farther needs visiting.
    float worst = std::numeric_limits<float>::infinity();
    int found = 0;
    int checked = 0;
};

template<int Capacity, typename Distance>
void KdForest::search(const float *query, int k, int checks, Scratch &scratch, const Distance &distance,
                      int skipBegin, int skipEnd, int *indices, float *distances) const
{
    for (int i = 0; i < Capacity; ++i) {
        indices[i] = -1;
        distances[i] = std::numeric_limits<float>::infinity();
    }
    Search<Distance> search(*this, query, k, checks, scratch, distance, skipBegin, skipEnd, indices, distances);
    for (const int root : roots) {
        search.descend(root, 0.f);
        if (search.done())
            break;
    }
    while (search.descendNext()) {
    }
}

} // namespace Engine
