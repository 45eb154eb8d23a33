#include "engine/registration/seededmatcher.h"

#include "engine/job/jobprogress.h"
#include "engine/registration/featurecache.h"
#include "engine/registration/kdforest.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace Engine {

namespace {

// Queries per slice of a search: small enough that the last slices leave no thread idle for
// long, large enough that handing them out costs nothing.
constexpr int sliceRows = 256;

// The library's search: four randomized trees, 32 rows compared per query.
constexpr int trees = 4;
constexpr int checks = 32;

using PhotoPair = std::pair<int, int>; // positions of the two photos

// The two nearest neighbours of each query row.
using NearestTwo = std::vector<KdForest::NearestTwo>;

struct PhotoIndex
{
    cv::Mat descriptors;
    std::unique_ptr<KdForest> forest;
};

} // namespace

struct SeededMatcher::State
{
    int draw = 0;
    std::map<int, PhotoIndex> indexes;                     // by photo position
    std::map<PhotoPair, NearestTwo> nearest;               // by (query photo, indexed photo)
    std::map<PhotoPair, cv::detail::MatchesInfo> matched;  // the draw's, by (first, second) of a pair

    void clear()
    {
        indexes.clear();
        nearest.clear();
        matched.clear();
    }
};

// The library's matching step of a pair, on the nearest neighbours found beforehand: the
// ratio test first photo to second, then the second's matches that are new, as the library's
// own step forms them.
class SeededMatcher::NearestTwoMatcher : public cv::detail::FeaturesMatcher
{
public:
    NearestTwoMatcher(float matchConfidence, std::shared_ptr<State> state)
        : cv::detail::FeaturesMatcher(true)
        , matchConfidence(matchConfidence)
        , state(std::move(state))
    {
    }

protected:
    void match(const cv::detail::ImageFeatures &features1, const cv::detail::ImageFeatures &features2,
               cv::detail::MatchesInfo &matchesInfo) override
    {
        matchesInfo.matches.clear();
        const NearestTwo &forward = state->nearest.at({features1.img_idx, features2.img_idx});
        const NearestTwo &backward = state->nearest.at({features2.img_idx, features1.img_idx});

        std::set<PhotoPair> found;
        for (int i = 0; i < int(forward.size()); ++i) {
            int train = -1;
            float distance = 0;
            if (passes(forward, i, train, distance)) {
                matchesInfo.matches.push_back(cv::DMatch(i, train, 0, distance));
                found.insert({i, train});
            }
        }
        for (int i = 0; i < int(backward.size()); ++i) {
            int train = -1;
            float distance = 0;
            if (passes(backward, i, train, distance) && !found.count({train, i}))
                matchesInfo.matches.push_back(cv::DMatch(train, i, distance));
        }
    }

private:
    // The ratio test of a query row; false too where fewer than two neighbours were found.
    bool passes(const NearestTwo &nearest, int row, int &train, float &distance) const
    {
        const KdForest::NearestTwo &n = nearest[size_t(row)];
        if (n.index[0] < 0 || n.index[1] < 0)
            return false;
        const float distance0 = std::sqrt(n.squaredDistance[0]);
        const float distance1 = std::sqrt(n.squaredDistance[1]);
        train = n.index[0];
        distance = distance0;
        return distance0 < (1.f - matchConfidence) * distance1;
    }

    const float matchConfidence;
    const std::shared_ptr<State> state;
};

// The library's affine step of a pair on the same nearest neighbours: its own search (and the
// match confidence it would be made with) is replaced by the seeded one.
class SeededMatcher::AffineStep : public cv::detail::AffineBestOf2NearestMatcher
{
public:
    AffineStep(int numMatchesThreshold, cv::Ptr<cv::detail::FeaturesMatcher> nearest)
        : cv::detail::AffineBestOf2NearestMatcher(true, false, 0.3f, numMatchesThreshold)
    {
        impl_ = std::move(nearest);
    }

    // The library's confidence weighs the inliers against every match of the pair (Brown and
    // Lowe weigh them against the features where the photos overlap). Text, print and other
    // repeated marks match much outside the overlap: a page's neighbouring parts with hundreds of
    // inliers fell below the threshold. The matches counted are those with both ends where the
    // pair's map lays the photos over each other.
    void matchPair(const cv::detail::ImageFeatures &features1, const cv::detail::ImageFeatures &features2,
                   cv::detail::MatchesInfo &matchesInfo)
    {
        match(features1, features2, matchesInfo);
        if (matchesInfo.H.empty() || matchesInfo.num_inliers == 0)
            return;
        const cv::Matx33d H = matchesInfo.H;
        if (std::abs(cv::determinant(H)) < 1e-12)
            return;
        const cv::Matx33d back = H.inv();
        const auto lands = [](const cv::Matx33d &map, cv::Point2f p, cv::Size size) {
            const double x = map(0, 0) * p.x + map(0, 1) * p.y + map(0, 2);
            const double y = map(1, 0) * p.x + map(1, 1) * p.y + map(1, 2);
            return x >= 0 && y >= 0 && x < size.width && y < size.height;
        };
        int overlapping = 0;
        for (const cv::DMatch &m : matchesInfo.matches) {
            if (lands(H, features1.keypoints[size_t(m.queryIdx)].pt, features2.img_size)
                && lands(back, features2.keypoints[size_t(m.trainIdx)].pt, features1.img_size))
                ++overlapping;
        }
        matchesInfo.confidence = matchesInfo.num_inliers / (8 + 0.3 * overlapping);
    }
};

SeededMatcher::SeededMatcher(float matchConfidence, int numMatchesThreshold1, int numMatchesThreshold2,
                             cv::Ptr<const FeatureCache> finder)
    : cv::detail::BestOf2NearestMatcher(false, matchConfidence, numMatchesThreshold1, numMatchesThreshold2)
    , finder(std::move(finder))
    , state(std::make_shared<State>())
{
    impl_ = cv::makePtr<NearestTwoMatcher>(matchConfidence, state);
    // The stitcher hands the pairs over one after the other; the work is spread here.
    is_thread_safe_ = false;
}

void SeededMatcher::setAffine(bool affineMaps)
{
    state->matched.clear();
    affine = affineMaps ? cv::makePtr<AffineStep>(num_matches_thresh1_, impl_) : cv::Ptr<AffineStep>();
}

void SeededMatcher::setDraw(int draw)
{
    state->clear();
    state->draw = draw;
}

int SeededMatcher::draw() const
{
    return state->draw;
}

uint64_t SeededMatcher::treeSeed(int photo, int draw)
{
    // splitmix64 of the draw in the high and the photo in the low half: neighbouring photos
    // and draws get unrelated, never-zero states.
    uint64_t z = (uint64_t(uint32_t(draw)) << 32 | uint32_t(photo)) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return z ? z : 0x9e3779b97f4a7c15ull;
}

void SeededMatcher::collectGarbage()
{
    state->clear();
}

void SeededMatcher::match(const cv::detail::ImageFeatures &features1, const cv::detail::ImageFeatures &features2,
                          cv::detail::MatchesInfo &matchesInfo)
{
    // A photo without key points matches nothing. The stitcher never asks for its pairs (nor
    // are they matched with the others); the library's own matcher, asked directly, throws.
    if (features1.keypoints.empty() || features2.keypoints.empty()) {
        matchesInfo = cv::detail::MatchesInfo();
        return;
    }

    const PhotoPair pair(features1.img_idx, features2.img_idx);
    auto done = state->matched.find(pair);
    if (done == state->matched.end()) {
        // All pairs at once when these are the photos the finder described last, so the
        // threads are shared out over the whole work; otherwise this pair alone.
        const std::vector<cv::detail::ImageFeatures> *all = finder ? &finder->photos() : nullptr;
        auto isDescribed = [all](const cv::detail::ImageFeatures &f) {
            return all && f.img_idx >= 0 && size_t(f.img_idx) < all->size()
                   && (*all)[size_t(f.img_idx)].descriptors.u == f.descriptors.u;
        };
        if (isDescribed(features1) && isDescribed(features2)) {
            std::vector<const cv::detail::ImageFeatures *> list;
            for (const cv::detail::ImageFeatures &f : *all)
                list.push_back(&f);
            std::vector<PhotoPair> pairs;
            for (size_t i = 0; i < all->size(); ++i) {
                for (size_t j = i + 1; j < all->size(); ++j) {
                    if (!(*all)[i].keypoints.empty() && !(*all)[j].keypoints.empty()
                        && !state->matched.count({int(i), int(j)}))
                        pairs.emplace_back(int(i), int(j));
                }
            }
            matchPairs(list, pairs);
        } else {
            std::vector<const cv::detail::ImageFeatures *> list(
                size_t(std::max(features1.img_idx, features2.img_idx) + 1), nullptr);
            list[size_t(features1.img_idx)] = &features1;
            list[size_t(features2.img_idx)] = &features2;
            matchPairs(list, {pair});
        }
        done = state->matched.find(pair);
    }
    if (done == state->matched.end()) {
        // Not matched after all (features that say they are the finder's photo but are not
        // as it described them): nothing found.
        matchesInfo = cv::detail::MatchesInfo();
        return;
    }
    matchesInfo = done->second;
}

void SeededMatcher::matchSet(const std::vector<cv::detail::ImageFeatures> &photos, const cv::Mat &mask,
                             std::vector<cv::detail::MatchesInfo> &pairwise)
{
    const int count = int(photos.size());
    CV_Assert(mask.empty() || (mask.type() == CV_8U && mask.rows == count && mask.cols == count));
    std::vector<const cv::detail::ImageFeatures *> list;
    std::vector<PhotoPair> pairs;
    for (int i = 0; i < count; ++i) {
        CV_Assert(photos[size_t(i)].img_idx == i);
        list.push_back(&photos[size_t(i)]);
        for (int j = i + 1; j < count; ++j) {
            if (!photos[size_t(i)].keypoints.empty() && !photos[size_t(j)].keypoints.empty()
                && (mask.empty() || mask.at<uchar>(i, j)) && !state->matched.count({i, j}))
                pairs.emplace_back(i, j);
        }
    }
    if (!pairs.empty())
        matchPairs(list, pairs);
    // The library's own loop hands every pair out (and forms its dual) from the kept matches.
    cv::detail::FeaturesMatcher::operator()(photos, pairwise, mask.getUMat(cv::ACCESS_READ));
}

void SeededMatcher::matchPairs(const std::vector<const cv::detail::ImageFeatures *> &photos,
                               const std::vector<PhotoPair> &pairs)
{
    // Searching and each pair's own matching take about as long as each other.
    if (progress_)
        progress_->begin(JobStage::Matching, 2 * int(pairs.size()));
    indexPhotos(photos, pairs);
    checkCancelled(progress_);
    searchNearest(pairs);
    if (progress_)
        progress_->advance(int(pairs.size()));
    matchEach(photos, pairs);
}

void SeededMatcher::indexPhotos(const std::vector<const cv::detail::ImageFeatures *> &photos,
                                const std::vector<PhotoPair> &pairs)
{
    // The photos' indexes, side by side, each from its own seed.
    std::vector<int> toIndex;
    for (const PhotoPair &pair : pairs) {
        for (int photo : {pair.first, pair.second}) {
            if (!state->indexes.count(photo) && std::find(toIndex.begin(), toIndex.end(), photo) == toIndex.end())
                toIndex.push_back(photo);
        }
    }
    std::vector<PhotoIndex *> indexesToBuild;
    for (int photo : toIndex)
        indexesToBuild.push_back(&state->indexes[photo]);
    const int draw = state->draw;
    cv::parallel_for_(
        cv::Range(0, int(toIndex.size())),
        [&](const cv::Range &range) {
            for (int k = range.start; k < range.end; ++k) {
                checkCancelled(progress_);
                const cv::detail::ImageFeatures &features = *photos[size_t(toIndex[size_t(k)])];
                PhotoIndex &slot = *indexesToBuild[size_t(k)];
                slot.descriptors = features.descriptors.getMat(cv::ACCESS_READ);
                slot.forest = std::make_unique<KdForest>(slot.descriptors, trees, treeSeed(features.img_idx, draw));
            }
        },
        double(toIndex.size()));
}

void SeededMatcher::searchNearest(const std::vector<PhotoPair> &pairs)
{
    // Every search of every pair, both ways, in slices of queries.
    struct Slice
    {
        const cv::Mat *queries;
        const KdForest *queryForest; // the queries' own forest, which may hold them as bytes
        const KdForest *forest;
        NearestTwo *out;
        int begin, end;
    };
    std::vector<cv::Mat> queries; // views of the descriptors, one per photo searched from
    std::map<int, size_t> queryOf;
    for (const PhotoPair &pair : pairs) {
        for (int photo : {pair.first, pair.second}) {
            if (!queryOf.count(photo)) {
                queryOf[photo] = queries.size();
                queries.push_back(state->indexes.at(photo).descriptors);
            }
        }
    }
    std::vector<Slice> slices;
    for (const PhotoPair &pair : pairs) {
        for (const PhotoPair &direction : {pair, PhotoPair(pair.second, pair.first)}) {
            const cv::Mat &rows = queries[queryOf.at(direction.first)];
            NearestTwo &out = state->nearest[direction];
            out.resize(size_t(rows.rows));
            for (int begin = 0; begin < rows.rows; begin += sliceRows)
                slices.push_back({&rows, state->indexes.at(direction.first).forest.get(),
                                  state->indexes.at(direction.second).forest.get(), &out, begin,
                                  std::min(rows.rows, begin + sliceRows)});
        }
    }
    cv::parallel_for_(
        cv::Range(0, int(slices.size())),
        [&](const cv::Range &range) {
            KdForest::Scratch scratch;
            for (int k = range.start; k < range.end; ++k) {
                checkCancelled(progress_);
                const Slice &slice = slices[size_t(k)];
                for (int row = slice.begin; row < slice.end; ++row)
                    (*slice.out)[size_t(row)] = slice.forest->nearestTwo(slice.queries->ptr<float>(row), checks,
                                                                         scratch, slice.queryForest->rowBytes(row));
            }
        },
        double(slices.size()));
}

void SeededMatcher::matchEach(const std::vector<const cv::detail::ImageFeatures *> &photos,
                              const std::vector<PhotoPair> &pairs)
{
    // Each pair's matches and homography, as the library finds them.
    std::vector<cv::detail::MatchesInfo *> results;
    for (const PhotoPair &pair : pairs)
        results.push_back(&state->matched[pair]);
    cv::parallel_for_(
        cv::Range(0, int(pairs.size())),
        [&](const cv::Range &range) {
            for (int k = range.start; k < range.end; ++k) {
                const PhotoPair &pair = pairs[size_t(k)];
                checkCancelled(progress_);
                if (affine)
                    affine->matchPair(*photos[size_t(pair.first)], *photos[size_t(pair.second)], *results[size_t(k)]);
                else
                    cv::detail::BestOf2NearestMatcher::match(*photos[size_t(pair.first)], *photos[size_t(pair.second)],
                                                             *results[size_t(k)]);
                if (progress_)
                    progress_->advance();
            }
        },
        double(pairs.size()));

    // The neighbours have served.
    for (const PhotoPair &pair : pairs) {
        state->nearest.erase(pair);
        state->nearest.erase({pair.second, pair.first});
    }
}

} // namespace Engine
