#include "engine/metadata/colourplan.h"

#include <array>

namespace Engine {

ColourPlan ColourPlan::of(const QVector<QColorSpace> &photoSpaces)
{
    ColourPlan plan;
    if (photoSpaces.isEmpty())
        return plan;
    plan.space = isRgb(photoSpaces.first()) ? photoSpaces.first() : QColorSpace();
    for (int i = 1; i < photoSpaces.size(); ++i) {
        if (!sameSpace(photoSpaces.at(i), plan.space))
            plan.converted.append(i);
    }
    return plan;
}

QColorSpace ColourPlan::effective(const QColorSpace &space)
{
    return isRgb(space) ? space : QColorSpace(QColorSpace::SRgb);
}

bool ColourPlan::isRgb(const QColorSpace &space)
{
    if (!space.isValid())
        return false;
    // The profile header's data colour space, at byte 16: "RGB ", "GRAY", "CMYK", ...
    const QByteArray profile = space.iccProfile();
    return profile.size() < 20 || profile.mid(16, 4) == "RGB ";
}

bool ColourPlan::sameSpace(const QColorSpace &a, const QColorSpace &b)
{
    return effective(a) == effective(b);
}

QImage ColourPlan::convert(const QImage &photo, const QColorSpace &from, const QColorSpace &to)
{
    if (photo.isNull() || sameSpace(from, to))
        return photo;
    // The conversion works on 32-bit pixels and, in 16-bit precision, on 64-bit ones in every
    // toolkit version; others are brought to those.
    QImage converted;
    const bool deep = photo.depth() == 64;
    switch (photo.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
        converted = photo; // detached by the conversion
        break;
    default:
        converted = photo.convertToFormat(deep ? (photo.hasAlphaChannel() ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                               : (photo.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32));
        break;
    }
    converted.setColorSpace(effective(from));
    converted.convertToColorSpace(effective(to));
    return converted;
}

QString ColourPlan::name(const QColorSpace &space)
{
    struct Named
    {
        QColorSpace::NamedColorSpace space;
        const char *name;
    };
    static const std::array<Named, 5> names = {{
        {QColorSpace::SRgb, "sRGB"},
        {QColorSpace::SRgbLinear, "linear sRGB"},
        {QColorSpace::DisplayP3, "Display P3"},
        {QColorSpace::AdobeRgb, "Adobe RGB"},
        {QColorSpace::ProPhotoRgb, "ProPhoto RGB"},
    }};
    const QColorSpace seen = effective(space);
    for (const Named &named : names) {
        if (seen == QColorSpace(named.space))
            return QString::fromLatin1(named.name);
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Reached only when no named space matched.
    if (!seen.description().isEmpty())
        return seen.description();
#endif
    return QStringLiteral("a custom profile");
}

} // namespace Engine
