#include "engine/stitcher/surfaces.h"

#include "engine/stitcher/flatwarper.h"

#include <QtGlobal>

#include <opencv2/core/utility.hpp>
#include <opencv2/stitching.hpp>

namespace Engine {

namespace Surfaces {

namespace {

template <typename Warper>
cv::Ptr<cv::WarperCreator> create()
{
    return cv::makePtr<Warper>();
}

// The loop of the library's RotationWarperBase::buildMaps over rect alone, with the projector
// its warper holds (the plane's with no translation, as its warper's rotation-only calls), rows
// shared among the library's threads.
template <typename Projector>
void buildMaps(float scale, const cv::Mat &K, const cv::Mat &R, const cv::Rect &rect, cv::Mat &xmap, cv::Mat &ymap)
{
    Projector projector;
    projector.scale = scale;
    projector.setCameraParams(K, R);
    xmap.create(rect.size(), CV_32F);
    ymap.create(rect.size(), CV_32F);
    cv::parallel_for_(cv::Range(0, rect.height), [&](const cv::Range &rows) {
        Projector local = projector;
        for (int r = rows.start; r < rows.end; ++r) {
            float *xs = xmap.ptr<float>(r);
            float *ys = ymap.ptr<float>(r);
            const float v = static_cast<float>(rect.y + r);
            for (int c = 0; c < rect.width; ++c)
                local.mapBackward(static_cast<float>(rect.x + c), v, xs[c], ys[c]);
        }
    });
}

// The one place a surface is added: the dialog, the command line, the job and the composers
// read it from here. Made on first use, so that nothing depends on the order of static
// initialisation.
const std::vector<Surface> &table()
{
    static const std::vector<Surface> surfaces = {
        {"plane", QT_TRANSLATE_NOOP("StitcherDlg", "Plane"), &create<cv::PlaneWarper>,
         &buildMaps<cv::detail::PlaneProjector>, false},
        {"cylindrical", QT_TRANSLATE_NOOP("StitcherDlg", "Cylindrical"), &create<cv::CylindricalWarper>,
         &buildMaps<cv::detail::CylindricalProjector>, false},
        {"spherical", QT_TRANSLATE_NOOP("StitcherDlg", "Spherical"), &create<cv::SphericalWarper>,
         &buildMaps<cv::detail::SphericalProjector>, true},
        {"fisheye", QT_TRANSLATE_NOOP("StitcherDlg", "Fisheye"), &create<cv::FisheyeWarper>,
         &buildMaps<cv::detail::FisheyeProjector>, false},
        {"stereographic", QT_TRANSLATE_NOOP("StitcherDlg", "Stereographic"), &create<cv::StereographicWarper>,
         &buildMaps<cv::detail::StereographicProjector>, false},
        {"flat", QT_TRANSLATE_NOOP("StitcherDlg", "Flat (scans, maps, aerial)"), &create<FlatWarper>,
         &buildMaps<FlatProjector>, false, true},
    };
    return surfaces;
}

// The surface a new dialog and the command line start on.
const char defaultKey[] = "spherical";

} // namespace

const std::vector<Surface> &all()
{
    return table();
}

const Surface &defaultSurface()
{
    static const Surface &surface = *find(QString::fromLatin1(defaultKey));
    return surface;
}

const Surface *find(const QString &key)
{
    for (const Surface &surface : table()) {
        if (key == QLatin1String(surface.key))
            return &surface;
    }
    return nullptr;
}

QStringList keys()
{
    QStringList list;
    for (const Surface &surface : table())
        list << QString::fromLatin1(surface.key);
    return list;
}

} // namespace Surfaces

} // namespace Engine
