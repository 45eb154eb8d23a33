#include "stitch/seededmatcher.h"

#include <opencv2/core.hpp>
#include <opencv2/flann.hpp>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

// Finds the descriptor matches of a pair as the library's own step does (two nearest
// neighbours in the other photo's randomized k-d trees, 4 trees, 32 checks; the ratio test;
// first photo to second, then the second's matches that are new), but searches one index per
// photo and draw, built when a pair first needs it. Safe to call from several threads.
class SeededMatcher::PhotoIndexMatcher : public cv::detail::FeaturesMatcher
{
public:
    explicit PhotoIndexMatcher(float matchConfidence)
        : cv::detail::FeaturesMatcher(true)
        , matchConfidence(matchConfidence)
    {
    }

    void setDraw(int newDraw)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        currentDraw = newDraw;
        indexes.clear();
    }

    int draw() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return currentDraw;
    }

    void collectGarbage() override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        indexes.clear();
    }

protected:
    void match(const cv::detail::ImageFeatures &features1, const cv::detail::ImageFeatures &features2,
               cv::detail::MatchesInfo &matchesInfo) override
    {
        CV_Assert(features1.descriptors.type() == features2.descriptors.type());
        CV_Assert(features2.descriptors.depth() == CV_32F);

        matchesInfo.matches.clear();
        const std::shared_ptr<PhotoIndex> index1 = indexOf(features1);
        const std::shared_ptr<PhotoIndex> index2 = indexOf(features2);

        std::set<std::pair<int, int>> found;
        // First to second.
        {
            const NearestTwo nearest = index2->search(features1.descriptors.getMat(cv::ACCESS_READ));
            for (int i = 0; i < nearest.indices.rows; ++i) {
                float distance0 = 0;
                float distance1 = 0;
                int train = -1;
                if (!nearest.bestOfTwo(i, train, distance0, distance1))
                    continue;
                if (distance0 < (1.f - matchConfidence) * distance1) {
                    matchesInfo.matches.push_back(cv::DMatch(i, train, 0, distance0));
                    found.insert(std::make_pair(i, train));
                }
            }
        }
        // Second to first, where the pair was not found already.
        {
            const NearestTwo nearest = index1->search(features2.descriptors.getMat(cv::ACCESS_READ));
            for (int i = 0; i < nearest.indices.rows; ++i) {
                float distance0 = 0;
                float distance1 = 0;
                int train = -1;
                if (!nearest.bestOfTwo(i, train, distance0, distance1))
                    continue;
                if (distance0 < (1.f - matchConfidence) * distance1 && !found.count(std::make_pair(train, i)))
                    matchesInfo.matches.push_back(cv::DMatch(train, i, distance0));
            }
        }
    }

private:
    // The two nearest neighbours of each query row, as squared distances.
    struct NearestTwo
    {
        cv::Mat indices;
        cv::Mat squaredDistances;

        // False where fewer than two neighbours were found (a photo with one key point).
        bool bestOfTwo(int row, int &train, float &distance0, float &distance1) const
        {
            const int *index = indices.ptr<int>(row);
            if (index[0] < 0 || index[1] < 0)
                return false;
            const float *squared = squaredDistances.ptr<float>(row);
            train = index[0];
            distance0 = std::sqrt(squared[0]);
            distance1 = std::sqrt(squared[1]);
            return true;
        }
    };

    struct PhotoIndex
    {
        std::once_flag built;
        cv::Mat descriptors; // the index refers to these rows; kept alive with it
        std::unique_ptr<cv::flann::Index> index;

        NearestTwo search(const cv::Mat &queries) const
        {
            NearestTwo nearest;
            nearest.indices.create(queries.rows, 2, CV_32S);
            nearest.squaredDistances.create(queries.rows, 2, CV_32F);
            if (queries.rows > 0)
                index->knnSearch(queries, nearest.indices, nearest.squaredDistances, 2, cv::flann::SearchParams());
            return nearest;
        }
    };

    std::shared_ptr<PhotoIndex> indexOf(const cv::detail::ImageFeatures &features)
    {
        std::shared_ptr<PhotoIndex> entry;
        int drawNow = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            std::shared_ptr<PhotoIndex> &slot = indexes[features.img_idx];
            if (!slot)
                slot = std::make_shared<PhotoIndex>();
            entry = slot;
            drawNow = currentDraw;
        }
        std::call_once(entry->built, [&] {
            entry->descriptors = features.descriptors.getMat(cv::ACCESS_READ).clone();
            // The trees draw from the thread's generator; this thread may be a pool thread
            // that other work shares, so its state is put back afterwards.
            cv::RNG &rng = cv::theRNG();
            const cv::RNG saved = rng;
            rng = cv::RNG(treeSeed(features.img_idx, drawNow));
            try {
                entry->index = std::make_unique<cv::flann::Index>(entry->descriptors, cv::flann::KDTreeIndexParams());
            } catch (...) {
                rng = saved;
                throw;
            }
            rng = saved;
        });
        return entry;
    }

    const float matchConfidence;
    mutable std::mutex mutex;
    int currentDraw = 0;
    std::map<int, std::shared_ptr<PhotoIndex>> indexes; // by the photo's position
};

SeededMatcher::SeededMatcher(float matchConfidence, int numMatchesThreshold1, int numMatchesThreshold2)
    : cv::detail::BestOf2NearestMatcher(false, matchConfidence, numMatchesThreshold1, numMatchesThreshold2)
    , photoIndexMatcher(cv::makePtr<PhotoIndexMatcher>(matchConfidence))
{
    impl_ = photoIndexMatcher;
    is_thread_safe_ = true;
}

void SeededMatcher::setDraw(int draw)
{
    photoIndexMatcher->setDraw(draw);
}

int SeededMatcher::draw() const
{
    return photoIndexMatcher->draw();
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
    photoIndexMatcher->collectGarbage();
}
