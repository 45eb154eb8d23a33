// The camera adjustment's quality: the library's ray adjustment against the program's (the
// sparse robust one above eight photos, or wherever the photos' EXIF gives the focal length),
// on the same photos, in one process.
//
//   adjusterquality [--surface KEY] [--label NAME] FILE...
//
// Both sides register the photos as the job does (PhotoRegistration on the photos at the work
// scale, with the configured stitcher's stages and draws): the library side with the library's
// ray adjustment for every set and without the photos' focal lengths (the program as it was),
// the program's side as it is. The matching of a draw is the same on both sides. The errors of
// both sides' cameras are measured over the same inlier matches: those the library side's kept
// adjustment worked on, between photos both sides joined (RayErrors: the length of each match's
// ray difference, about pixels at the work scale). Prints one Markdown row: photos, for each side
// the photos joined, the median and root mean square error, registration's time and the
// panorama's size (planned, not composed), then whether the program's side is within 1 % of the
// library's in both errors, joined the same photos and gives a size within 1 %.
#include "engine/compose/compositioninput.h"
#include "engine/compose/compositionplan.h"
#include "engine/input/imageconvert.h"
#include "engine/input/photoreader.h"
#include "engine/metadata/photometadata.h"
#include "engine/process/processsetup.h"
#include "engine/registration/photoregistration.h"
#include "engine/registration/rayadjuster.h"
#include "engine/registration/rayerrors.h"
#include "engine/registration/seededmatcher.h"
#include "engine/stitcher/stitcherconfig.h"
#include "engine/stitcher/surfaces.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTextStream>

#include <opencv2/stitching.hpp>

#include <cfloat>
#include <cmath>
#include <map>
#include <set>
#include <vector>

using namespace Engine;

namespace {

// What one adjustment was given and gave.
struct Adjustment
{
    int draw = 0;
    std::vector<cv::detail::ImageFeatures> features;
    std::vector<cv::detail::MatchesInfo> pairwise;
    std::vector<int> photos; // img_idx of each
};

// The configured adjuster, noting each successful adjustment.
class RecordingAdjuster : public cv::detail::BundleAdjusterBase
{
public:
    RecordingAdjuster(cv::Ptr<cv::detail::BundleAdjusterBase> inner, cv::Ptr<SeededMatcher> matcher)
        : cv::detail::BundleAdjusterBase(4, 3)
        , inner(std::move(inner))
        , matcher(std::move(matcher))
    {
    }

    std::vector<Adjustment> made;

private:
    bool estimate(const std::vector<cv::detail::ImageFeatures> &features,
                  const std::vector<cv::detail::MatchesInfo> &pairwise,
                  std::vector<cv::detail::CameraParams> &cameras) override
    {
        inner->setConfThresh(confThresh());
        inner->setRefinementMask(refinementMask());
        inner->setTermCriteria(termCriteria());
        const bool ok = (*inner)(features, pairwise, cameras);
        if (ok) {
            Adjustment adjustment{matcher ? matcher->draw() : 0, features, pairwise, {}};
            for (const cv::detail::ImageFeatures &photo : features)
                adjustment.photos.push_back(photo.img_idx);
            made.push_back(std::move(adjustment));
        }
        return ok;
    }
    void setUpInitialCameraParams(const std::vector<cv::detail::CameraParams> &) override {}
    void obtainRefinedCameraParams(std::vector<cv::detail::CameraParams> &) const override {}
    void calcError(cv::Mat &) override {}
    void calcJacobian(cv::Mat &) override {}

    cv::Ptr<cv::detail::BundleAdjusterBase> inner;
    cv::Ptr<SeededMatcher> matcher;
};

struct Side
{
    PhotoRegistration::Group group;
    std::vector<Adjustment> adjustments;
    double ms = 0; // registration's time
    QSize panorama;
};

// The photos' focal lengths and lenses as the job finds them.
void knownCameras(const QStringList &files, const std::vector<cv::Size> &sizes, PhotoRegistration::Options &options)
{
    QStringList keys;
    for (int i = 0; i < files.size(); ++i) {
        const CameraFocal focal = PhotoMetadata::fromFile(files[i], QColorSpace()).focal;
        const QSize size(sizes[size_t(i)].width, sizes[size_t(i)].height);
        const QString key = focal.lensKey(size);
        if (!key.isEmpty() && !keys.contains(key))
            keys << key;
        options.focalLengths.push_back(focal.pixels(size));
        options.lenses.push_back(key.isEmpty() ? -1 : int(keys.indexOf(key)));
    }
}

Side registered(const std::vector<cv::Mat> &photos, const QStringList &files, const QString &surface, bool library)
{
    const cv::Ptr<cv::Stitcher> stitcher = StitcherConfig::createStitcher(surface);
    const cv::Ptr<SeededMatcher> matcher = stitcher->featuresMatcher().dynamicCast<SeededMatcher>();
    cv::Ptr<RecordingAdjuster> recorder;
    std::vector<cv::Size> sizes;
    for (const cv::Mat &photo : photos)
        sizes.push_back(photo.size());
    PhotoRegistration::Options options;
    if (library) {
        const cv::Ptr<cv::detail::BundleAdjusterBase> configured = stitcher->bundleAdjuster();
        recorder = cv::makePtr<RecordingAdjuster>(cv::makePtr<RayAdjuster>(), matcher);
        recorder->setRefinementMask(configured->refinementMask());
        recorder->setTermCriteria(configured->termCriteria());
        stitcher->setBundleAdjuster(recorder);
    } else {
        knownCameras(files, sizes, options);
    }
    const double workScale = PhotoRegistration::workScale(sizes);
    std::vector<cv::Mat> work;
    for (const cv::Mat &photo : photos)
        work.push_back(PhotoRegistration::atWorkScale(photo, workScale));
    Side side;
    QElapsedTimer timer;
    timer.start();
    const PhotoRegistration::Result result = PhotoRegistration(stitcher).run(work, workScale, options);
    side.ms = timer.nsecsElapsed() / 1e6;
    if (result.groups.empty() || result.groups.front().status != cv::Stitcher::OK)
        return side;
    side.group = result.groups.front();
    if (recorder)
        side.adjustments = recorder->made;
    const cv::Size first = sizes[size_t(side.group.photos.front())];
    const CompositionInput input = CompositionInput::fromValues(
        side.group.cameras, side.group.photos, sizes, workScale,
        CompositionInput::scaleForResolution(StitcherConfig::seamEstimationResolution, first),
        *Surfaces::find(surface));
    side.panorama = CompositionPlan::of(input).size();
    return side;
}

// The errors of cameras (of the photos of group, in its order) over the matches of adjustment
// between photos that have cameras.
RayErrors errorsOn(const Adjustment &adjustment, const PhotoRegistration::Group &group)
{
    std::map<int, size_t> cameraOf;
    for (size_t i = 0; i < group.photos.size(); ++i)
        cameraOf[group.photos[i]] = i;
    std::vector<size_t> kept; // positions in adjustment of the photos with cameras
    for (size_t i = 0; i < adjustment.photos.size(); ++i) {
        if (cameraOf.count(adjustment.photos[i]))
            kept.push_back(i);
    }
    std::vector<cv::detail::ImageFeatures> features;
    std::vector<cv::detail::MatchesInfo> pairwise;
    std::vector<cv::detail::CameraParams> cameras;
    const size_t n = adjustment.photos.size();
    for (const size_t i : kept) {
        features.push_back(adjustment.features[i]);
        cameras.push_back(group.cameras[cameraOf[adjustment.photos[i]]]);
        for (const size_t j : kept)
            pairwise.push_back(adjustment.pairwise[i * n + j]);
    }
    return RayErrors::of(features, pairwise, cameras, StitcherConfig::confidenceThreshold);
}

QString num(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString sizeText(const Side &side)
{
    return side.panorama.isValid() ? QStringLiteral("%1 x %2").arg(side.panorama.width()).arg(side.panorama.height())
                                   : QStringLiteral("-");
}

bool withinOnePercent(int a, int b)
{
    return std::abs(a - b) <= 0.01 * b;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ProcessSetup::apply();
    QStringList args = QCoreApplication::arguments().mid(1);
    QString surface = QString::fromLatin1(Surfaces::defaultSurface().key);
    QString label;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--surface"))
            surface = args.value(++i);
        else if (args[i] == QLatin1String("--label"))
            label = args.value(++i);
        else
            files << args[i];
    }
    std::vector<cv::Mat> photos;
    for (const QString &file : files) {
        const PhotoReader::Result read = PhotoReader::read(file);
        if (!read.succeeded()) {
            QTextStream(stderr) << "cannot read " << file << '\n';
            return 2;
        }
        cv::Mat mat;
        qImageToMat(read.image, mat);
        photos.push_back(mat);
    }

    const Side library = registered(photos, files, surface, true);
    const Side program = registered(photos, files, surface, false);
    QTextStream out(stdout);
    out << "| " << (label.isEmpty() ? QStringLiteral("%1 photos").arg(files.size()) : label) << " | " << files.size()
        << " | ";
    if (library.group.photos.empty() || program.group.photos.empty()) {
        // Where one side failed, what the other joined.
        const Side &joined = library.group.photos.empty() ? program : library;
        out << (library.group.photos.empty() ? "failed | | | " : "") << joined.group.photos.size() << " | | | "
            << num(joined.ms / 1000, 2) << " | " << sizeText(joined)
            << (library.group.photos.empty() ? " | | " : " | failed | | | | | | ")
            << (joined.group.photos.empty() ? "neither side joined" : "one side failed") << " |\n";
        return 0;
    }
    const Adjustment *kept = nullptr;
    for (const Adjustment &adjustment : library.adjustments) {
        if (adjustment.draw == library.group.draw && adjustment.photos == library.group.photos)
            kept = &adjustment;
    }
    if (!kept) {
        out << "no adjustment recorded |\n";
        return 1;
    }
    const RayErrors theirs = errorsOn(*kept, library.group);
    const RayErrors ours = errorsOn(*kept, program.group);
    const bool samePhotos = library.group.photos == program.group.photos;
    const bool sameSize = withinOnePercent(program.panorama.width(), library.panorama.width())
                          && withinOnePercent(program.panorama.height(), library.panorama.height());
    const bool within = ours.median() <= 1.01 * theirs.median() && ours.rms() <= 1.01 * theirs.rms();
    out << library.group.photos.size() << " | " << num(theirs.median(), 3) << " | " << num(theirs.rms(), 3) << " | "
        << num(library.ms / 1000, 2) << " | " << sizeText(library) << " | " << program.group.photos.size() << " | "
        << num(ours.median(), 3) << " | " << num(ours.rms(), 3) << " | " << num(program.ms / 1000, 2) << " | "
        << sizeText(program) << " | " << ours.matches() << " | "
        << (within ? "yes" : "**no**") << ", " << (samePhotos ? "same photos" : "**other photos**") << ", "
        << (sameSize ? "size within 1 %" : "**size off**") << " |\n";
    return 0;
}
