#pragma once

#include "engine/registration/drawattempt.h"

#include <opencv2/core.hpp>
#include <opencv2/stitching.hpp>

#include <functional>
#include <vector>

namespace Engine {

class JobProgress;

// Registration as a stage of its own: the photos, already at the work scale, become groups of
// photos that join one another, each with its cameras, ready for the stitcher's
// setTransform() and composePanorama() on the full-size photos (wherever those are kept).
//
// It is the stitcher's own registration, stage for stage (its features finder, matcher,
// estimator, bundle adjustment and wave correction, its confidence threshold and its rule for
// the largest group), with the matching done once per draw for the whole set: every group's
// cameras come from the set's matches, and no photo is described twice.
//
// Sets of more than StitcherConfig::allPairsUpTo photos have only their candidate pairs
// matched (CandidatePairs), which grow with the photos rather than with their pairs. No join
// rests on the pass alone: a photo that joins no other through them, and (for the largest
// group) every photo outside it, is matched with every photo, and a group whose registration
// fails has all its pairs matched and is registered again, all before another draw is tried.
// For every group, smaller sets start from the candidates too, and every pair within each group
// is then matched: each group is registered from the very matches every pair matched would give
// it, without the pairs between groups that the candidates leave out.
class PhotoRegistration
{
public:
    // Which groups are registered.
    enum class Scope {
        // The largest group only, as the stitcher keeps it, the draws applied to the whole set:
        // a draw that fails or leaves photos out is followed by the next (but not one that left
        // out the same photos as the draw before), and the draw that joined the most photos is
        // kept (the single panorama).
        LargestGroup,
        // Every group of two or more photos that the first draw's matches join, each with draws
        // of its own: a group whose registration fails or leaves photos out is registered
        // again from the next draw's matches of its own photos (until two draws in a row join
        // the same photos), and keeps the draw that joined the most of them. One draw's
        // matching serves every group.
        EveryGroup,
    };

    struct Options
    {
        Scope scope = Scope::LargestGroup;
        // Match every pair of photos, whatever their number (the reference the candidate pairs
        // are checked against).
        bool allPairs = false;
        // Given the candidate pairs before they are matched (CV_8U, photos x photos,
        // symmetric); the tests take pairs out.
        std::function<void(cv::Mat &)> adjustCandidates;
        // Told when a registration draw is followed by another.
        std::function<void(const DrawAttempt &)> anotherDraw;
        // Of each photo, where known (its EXIF): the focal length in pixels of the photo at full
        // size, upright (0 unknown), and its lens, a camera and zoom setting (-1 unknown): the
        // photos of one lens share one focal length. Empty when nothing is known.
        std::vector<double> focalLengths;
        std::vector<int> lenses;
        // Where registration tells its stages (finding features, matching, adjusting cameras)
        // through the stitcher's own stages, which check it: a stop throws JobCancelled. None
        // when null.
        JobProgress *progress = nullptr;
    };

    // Photos that join one another, registered.
    struct Group
    {
        std::vector<int> photos; // positions in the whole set, ascending
        // One per photo, in order, as cv::Stitcher::cameras() gives them after
        // estimateTransform(): at the work scale, R in CV_32F, wave-corrected where the
        // stitcher is set so. Empty unless status is OK.
        std::vector<cv::detail::CameraParams> cameras;
        int status = cv::Stitcher::ERR_NEED_MORE_IMGS; // cv::Stitcher::Status of the kept draw
        int draw = -1;      // the draw the cameras come from (0 the first); -1 when none succeeded
        int drawsTried = 0;
        std::vector<int> drawStatuses; // EveryGroup: the status of each draw tried, in order
    };

    struct Result
    {
        // cv::Stitcher::Status: OK when some group is registered; otherwise why the largest
        // group is not (ERR_NEED_MORE_IMGS where no two photos join).
        int status = cv::Stitcher::ERR_NEED_MORE_IMGS;
        double workScale = 1; // of the photos registered (full size to work scale)
        // Largest first. LargestGroup: the largest group alone, registered or not. EveryGroup:
        // every group of two or more photos, registered or not.
        std::vector<Group> groups;
        // Positions of the photos in no group, ascending: photos that joined no other, and
        // those that the kept draw of their group left out (LargestGroup: every photo outside
        // the largest group).
        std::vector<int> unjoined;
        int drawsTried = 0; // the most draws any group took
        int candidatePairs = 0; // pairs the candidate pass chose; 0 where every pair was matched
        int matchedPairs = 0;   // pairs matched in the end (each draw matches them again)
    };

    // stitcher: configured as StitcherConfig sets it up; its registration stages are used
    // (and its features finder keeps what it describes).
    explicit PhotoRegistration(cv::Ptr<cv::Stitcher> stitcher);

    // photos: blue-green-red, at the work scale (atWorkScale()), with optional 8-bit masks of
    // where features may be found. Never throws for lack of matches (the result says so); the
    // library's exceptions pass.
    Result run(const std::vector<cv::Mat> &photos, double workScale, const Options &options,
               const std::vector<cv::Mat> &masks = std::vector<cv::Mat>());

    // The scale the stitcher registers photos of these sizes at, from the largest of them: at
    // most StitcherConfig::registrationResolution megapixels, never enlarged.
    static double workScale(const std::vector<cv::Size> &sizes);
    // The photo at the work scale, as the stitcher makes it (the photo itself at scale 1).
    static cv::Mat atWorkScale(const cv::Mat &photo, double workScale);

    // The groups of photos that pairs of at least the confidence threshold join, every one
    // (single photos too), largest first; of groups of one size, the one the stitcher keeps
    // as its largest (cv::detail::leaveBiggestComponent) comes first. pairwise: photos x photos
    // entries, as a features matcher gives them.
    static std::vector<std::vector<int>> groupsOf(const std::vector<cv::detail::MatchesInfo> &pairwise, int photos,
                                                  double confidenceThreshold);

private:
    struct Matching;
    struct Attempts;

    void match(Matching &matching, const cv::Mat &pairs) const;
    // Matches the set's pairs to be matched and finds its groups, widening to every pair of the
    // photos that join none (and, for largestOnly, of every photo outside the largest group)
    // until no such photo is left to widen.
    std::vector<std::vector<int>> matchWidening(Matching &matching, bool largestOnly) const;
    // The groups among the given photos, as groupsOf() finds them among all.
    std::vector<std::vector<int>> groupsAmong(const std::vector<int> &photos, const Matching &matching) const;
    Group registerGroup(const std::vector<int> &photos, const Matching &matching, int draw) const;
    // The pairs to match first: every pair, or the candidates (CandidatePairs).
    void choosePairs(Matching &matching, const Options &options, Result &result) const;
    // The result's status (OK where a group registered, the first group's otherwise) and its
    // photos in no group, once the groups are found.
    static void summarise(int count, Result &result);
    // Gives the stitcher's stages (features finder, matcher, adjuster) the progress to tell.
    void setStagesProgress(JobProgress *progress) const;
    // Fill result's groups and draws tried.
    void registerLargest(Matching &matching, const Options &options, Result &result) const;
    void registerEvery(Matching &matching, const Options &options, Result &result) const;
    // registerEvery()'s steps: the groups of the first draw, each registered, widening to every
    // pair of the photos of groups that fail; the pending groups again from draw's matches of
    // their own photos; the groups kept into result, with those the photos left out make.
    std::vector<Attempts> firstDraw(Matching &matching) const;
    void drawAgain(Matching &matching, const Options &options, int draw, const std::vector<Attempts *> &pending) const;
    void collectGroups(const Matching &matching, std::vector<Attempts> &attempts, Result &result) const;

    cv::Ptr<cv::Stitcher> stitcher;
    JobProgress *progress_ = nullptr;
};

} // namespace Engine
