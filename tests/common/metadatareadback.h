#pragma once

#include "engine/input/imageconvert.h"
#include "engine/metadata/panoramametadata.h"
#include "engine/stitcher/stitcherconfig.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointF>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <opencv2/stitching.hpp>
#include <opencv2/stitching/detail/warpers.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Reading a written panorama's metadata back with exiftool, the reader the tests trust, and
// holding it to what the panorama should carry.
namespace MetadataReadBack {

// What exiftool reads from each file: "Group:Tag" (the group of the file's structure, as IFD0,
// ExifIFD, GPS, ICC_Profile, XMP-GPano) to the value, numbers as numbers.
inline QVector<QJsonObject> exiftool(const QStringList &files)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), QStringList{QStringLiteral("-j"), QStringLiteral("-G1"),
                                                           QStringLiteral("-n")} + files);
    if (!process.waitForFinished(60000))
        return {};
    QVector<QJsonObject> objects;
    const QJsonArray array = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    for (const QJsonValue &value : array)
        objects << value.toObject();
    return objects;
}

// The software every panorama with EXIF names.
inline QString software()
{
    return QStringLiteral("Vistamosaicer " VISTAMOSAICER_PROJECT_VERSION);
}

// The groups exiftool may name in a panorama's file; a thumbnail (IFD1), a maker note or a
// maker's preview has a group of its own and fails the check.
inline bool isExpectedGroup(const QString &group)
{
    static const QStringList groups = {
        QStringLiteral("SourceFile"), QStringLiteral("ExifTool"),    QStringLiteral("System"),
        QStringLiteral("File"),       QStringLiteral("JFIF"),        QStringLiteral("PNG"),
        QStringLiteral("IFD0"),       QStringLiteral("ExifIFD"),     QStringLiteral("GPS"),
        QStringLiteral("InteropIFD"), QStringLiteral("ICC_Profile"), QStringLiteral("ICC-header"),
        QStringLiteral("ICC-view"),   QStringLiteral("ICC-meas"),    QStringLiteral("XMP-x"),
        QStringLiteral("XMP-GPano"),  QStringLiteral("Composite"),   QStringLiteral("PNG-pHYs"),
    };
    return groups.contains(group);
}

inline bool sameValue(const QJsonValue &a, const QJsonValue &b)
{
    if (a.isDouble() && b.isDouble())
        return std::abs(a.toDouble() - b.toDouble()) <= 1e-6 * std::max(1.0, std::abs(a.toDouble()));
    return a == b;
}

// What a panorama's file should carry.
struct Expected
{
    QJsonObject firstPhoto;  // exiftool's reading of the first photo: its profile is the panorama's
    QJsonObject joinedPhoto; // and of the first joined photo: its EXIF is the panorama's
    QStringList sameAsPhoto; // tags the panorama has as the first joined photo has them
    QVariantMap tags;        // tags the panorama has with these values; an invalid value: absent
    bool exif = false;       // whether the panorama has EXIF at all
    // Where the picture lies on the sphere, as the geometry says: the surface's scale and the
    // picture's top-left pixel on the surface (crop included); no photo-sphere tags without.
    Engine::PanoramaMetadata::Sphere sphere;
};

// Empty when file (exiftool's reading of a panorama of size picture) carries what expected
// says, within a pixel for the photo-sphere numbers; else the first thing that differs.
inline QString mismatch(const QJsonObject &file, const Expected &expected, const QSize &picture)
{
    const auto value = [&](const QString &tag) { return file.value(tag); };
    const QString warning = value(QStringLiteral("ExifTool:Warning")).toString();
    if (!warning.isEmpty())
        return QStringLiteral("exiftool warns: ") + warning;
    const QString profile = QStringLiteral("ICC_Profile:ProfileDescription");
    if (value(profile) != expected.firstPhoto.value(profile))
        return QStringLiteral("profile \"%1\", not \"%2\"")
            .arg(value(profile).toString(), expected.firstPhoto.value(profile).toString());
    for (auto tag = file.begin(); tag != file.end(); ++tag) {
        if (!isExpectedGroup(tag.key().section(QLatin1Char(':'), 0, 0)) || tag.key().contains(QLatin1String("MakerNote")))
            return QStringLiteral("unexpected ") + tag.key();
    }

    for (const QString &tag : expected.sameAsPhoto) {
        if (!expected.joinedPhoto.contains(tag))
            return QStringLiteral("the photo has no ") + tag;
        if (!sameValue(value(tag), expected.joinedPhoto.value(tag)))
            return QStringLiteral("%1 = %2, the photo's %3")
                .arg(tag, value(tag).toVariant().toString(), expected.joinedPhoto.value(tag).toVariant().toString());
    }
    for (auto tag = expected.tags.begin(); tag != expected.tags.end(); ++tag) {
        if (value(tag.key()).toVariant() != tag.value())
            return QStringLiteral("%1 = %2, not %3")
                .arg(tag.key(), value(tag.key()).toVariant().toString(), tag.value().toString());
    }
    if (expected.exif) {
        if (value(QStringLiteral("IFD0:Software")).toString() != software())
            return QStringLiteral("Software ") + value(QStringLiteral("IFD0:Software")).toString();
        if (value(QStringLiteral("IFD0:Orientation")).toInt(1) != 1)
            return QStringLiteral("not upright");
        if (value(QStringLiteral("ExifIFD:ExifImageWidth")).toInt() != picture.width()
            || value(QStringLiteral("ExifIFD:ExifImageHeight")).toInt() != picture.height())
            return QStringLiteral("EXIF size %1 x %2")
                .arg(value(QStringLiteral("ExifIFD:ExifImageWidth")).toInt())
                .arg(value(QStringLiteral("ExifIFD:ExifImageHeight")).toInt());
    } else {
        for (const char *tag : {"IFD0:Make", "IFD0:Software", "ExifIFD:ExifImageWidth", "ExifIFD:ExposureTime",
                                "GPS:GPSLatitude"}) {
            if (file.contains(QLatin1String(tag)))
                return QStringLiteral("EXIF where the photo had none: ") + QLatin1String(tag);
        }
    }

    const auto gpano = [&](const char *tag) { return value(QStringLiteral("XMP-GPano:") + QLatin1String(tag)); };
    if (!expected.sphere.isValid())
        return file.contains(QStringLiteral("XMP-GPano:ProjectionType")) ? QStringLiteral("photo-sphere tags off the sphere")
                                                                         : QString();
    constexpr double pi = 3.14159265358979323846;
    const double scale = expected.sphere.scale;
    const QPointF corner = expected.sphere.corner;
    // The whole sphere is 2 pi scale by pi scale; the picture lies pi scale + corner from its
    // left edge and corner from its top.
    const struct
    {
        const char *tag;
        double expected;
    } numbers[] = {
        {"FullPanoWidthPixels", 2 * pi * scale},
        {"FullPanoHeightPixels", pi * scale},
        {"CroppedAreaImageWidthPixels", double(picture.width())},
        {"CroppedAreaImageHeightPixels", double(picture.height())},
        {"CroppedAreaLeftPixels", pi * scale + corner.x()},
        {"CroppedAreaTopPixels", corner.y()},
    };
    if (gpano("ProjectionType").toString() != QLatin1String("equirectangular"))
        return QStringLiteral("ProjectionType ") + gpano("ProjectionType").toString();
    if (gpano("UsePanoramaViewer").toVariant().toString().toLower() != QLatin1String("true"))
        return QStringLiteral("UsePanoramaViewer ") + gpano("UsePanoramaViewer").toVariant().toString();
    for (const auto &number : numbers) {
        if (!gpano(number.tag).isDouble() || std::abs(gpano(number.tag).toDouble() - number.expected) > 1)
            return QStringLiteral("%1 = %2, not %3")
                .arg(QLatin1String(number.tag), gpano(number.tag).toVariant().toString())
                .arg(number.expected);
    }
    return QString();
}

// Where the panorama of photos (in the job's order, every one joined in the first registration
// draw) on the spherical surface lies on the sphere, worked out from the cameras the engine's
// stitcher registers with the library's own spherical warper: composed at full resolution, the
// surface's scale is the median focal length over the work scale, and the panorama's top-left
// pixel is the top-left corner of the photos' warped rectangles. Invalid when they do not register.
inline Engine::PanoramaMetadata::Sphere sphereOf(const QVector<QImage> &photos)
{
    std::vector<cv::Mat> images(size_t(photos.size()));
    for (int i = 0; i < photos.size(); ++i)
        Engine::qImageToMat(photos[i], images[size_t(i)]);
    const cv::Ptr<cv::Stitcher> stitcher = Engine::StitcherConfig::createStitcher(QStringLiteral("spherical"));
    if (!stitcher || stitcher->estimateTransform(images) != cv::Stitcher::OK
        || stitcher->component().size() != images.size())
        return {};
    const std::vector<cv::detail::CameraParams> cameras = stitcher->cameras();
    std::vector<double> focals;
    for (const cv::detail::CameraParams &camera : cameras)
        focals.push_back(camera.focal);
    std::sort(focals.begin(), focals.end());
    const size_t middle = focals.size() / 2;
    const double median = focals.size() % 2 ? focals[middle] : (focals[middle - 1] + focals[middle]) / 2;
    const double toFull = 1 / stitcher->workScale();
    const double scale = median * toFull;
    cv::detail::SphericalWarper warper(static_cast<float>(scale));
    int left = std::numeric_limits<int>::max();
    int top = std::numeric_limits<int>::max();
    for (size_t i = 0; i < cameras.size(); ++i) {
        cv::detail::CameraParams camera = cameras[i];
        camera.focal *= toFull;
        camera.ppx *= toFull;
        camera.ppy *= toFull;
        cv::Mat K;
        camera.K().convertTo(K, CV_32F);
        const cv::Rect roi = warper.warpRoi(images[size_t(stitcher->component()[i])].size(), K, camera.R);
        left = std::min(left, roi.x);
        top = std::min(top, roi.y);
    }
    return Engine::PanoramaMetadata::Sphere{scale, QPointF(left, top)};
}

} // namespace MetadataReadBack
