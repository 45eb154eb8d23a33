#include "engine/surfaces.h"

#include <QtGlobal>

#include <opencv2/stitching.hpp>

namespace Engine {

namespace Surfaces {

namespace {

template <typename Warper>
cv::Ptr<cv::WarperCreator> create()
{
    return cv::makePtr<Warper>();
}

const std::array<Surface, 5> table = {{
    {"plane", QT_TRANSLATE_NOOP("StitcherDlg", "Plane"), &create<cv::PlaneWarper>, false},
    {"cylindrical", QT_TRANSLATE_NOOP("StitcherDlg", "Cylindrical"), &create<cv::CylindricalWarper>, false},
    {"spherical", QT_TRANSLATE_NOOP("StitcherDlg", "Spherical"), &create<cv::SphericalWarper>, true},
    {"fisheye", QT_TRANSLATE_NOOP("StitcherDlg", "Fisheye"), &create<cv::FisheyeWarper>, false},
    {"stereographic", QT_TRANSLATE_NOOP("StitcherDlg", "Stereographic"), &create<cv::StereographicWarper>, false},
}};

// The surface a new dialog and the command line start on.
const char defaultKey[] = "spherical";

} // namespace

const std::array<Surface, 5> &all()
{
    return table;
}

const Surface &defaultSurface()
{
    // The result is dereferenced unchecked, so defaultKey must stay a key of the table.
    static const Surface &surface = *find(QString::fromLatin1(defaultKey));
    return surface;
}

const Surface *find(const QString &key)
{
    for (const Surface &surface : table) {
        if (key == QLatin1String(surface.key))
            return &surface;
    }
    return nullptr;
}

QStringList keys()
{
    QStringList list;
    for (const Surface &surface : table)
        list << QString::fromLatin1(surface.key);
    return list;
}

} // namespace Surfaces

} // namespace Engine
