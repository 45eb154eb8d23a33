#include "engine/input/photoformats.h"

#include <QFileInfo>

#include <cstring>

namespace Engine {

namespace PhotoFormats {

namespace {

// The brands of an ISO media file (its "ftyp" box) that HEIF images carry; Canon's CR3 shares
// the container under a brand of its own and goes to LibRaw.
bool isHeifBrand(const QByteArray &brand)
{
    static const char *const brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"};
    for (const char *known : brands) {
        if (brand == known)
            return true;
    }
    return false;
}

// The signatures of RAW formats that are not TIFF's: Olympus, Panasonic, Fujifilm, Canon's
// CRW and CR3, Minolta, Sigma.
bool hasRawSignature(const QByteArray &head)
{
    return head.startsWith("IIRO") || head.startsWith("IIRS") || head.startsWith("MMOR") || head.startsWith(QByteArray("IIU\0", 4))
           || head.startsWith("FUJIFILM") || head.mid(6, 8) == "HEAPCCDR" || head.mid(4, 8) == "ftypcrx "
           || head.startsWith(QByteArray("\0MRM", 4)) || head.startsWith("FOVb");
}

} // namespace

const std::vector<Format> &formats()
{
    static const std::vector<Format> table = {
        {Decoder::Qt, "JPEG", {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
        {Decoder::Qt, "PNG", {QStringLiteral("png")}},
        {Decoder::Qt, "BMP", {QStringLiteral("bmp")}},
        {Decoder::Tiff, "TIFF", {QStringLiteral("tif"), QStringLiteral("tiff")}},
        {Decoder::Heif, "HEIF", {QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("hif")}},
        // The formats LibRaw develops that cameras write today, and Adobe's DNG.
        {Decoder::Raw,
         "camera RAW",
         {QStringLiteral("dng"), QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("crw"),
          QStringLiteral("nef"), QStringLiteral("nrw"), QStringLiteral("arw"), QStringLiteral("srf"),
          QStringLiteral("sr2"), QStringLiteral("raf"), QStringLiteral("orf"), QStringLiteral("rw2"),
          QStringLiteral("rwl"), QStringLiteral("pef"), QStringLiteral("srw"), QStringLiteral("x3f"),
          QStringLiteral("3fr"), QStringLiteral("fff"), QStringLiteral("iiq"), QStringLiteral("mef"),
          QStringLiteral("mos"), QStringLiteral("mrw"), QStringLiteral("erf"), QStringLiteral("kdc"),
          QStringLiteral("dcr"), QStringLiteral("gpr")}},
    };
    return table;
}

QStringList suffixes()
{
    QStringList all;
    for (const Format &format : formats())
        all << format.suffixes;
    return all;
}

QString dialogFilter()
{
    QStringList patterns;
    for (const QString &suffix : suffixes())
        patterns << QStringLiteral("*.") + suffix;
    for (const QString &suffix : suffixes())
        patterns << QStringLiteral("*.") + suffix.toUpper();
    return patterns.join(QLatin1Char(' '));
}

bool isPhotoName(const QString &fileName)
{
    return suffixes().contains(QFileInfo(fileName).suffix().toLower());
}

QString namesInWords()
{
    QStringList names;
    for (const Format &format : formats())
        names << QString::fromLatin1(format.name);
    return names.join(QStringLiteral(", "));
}

Decoder decoderFor(const QByteArray &head)
{
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))
        || head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4)))
        return Decoder::Tiff;
    if (head.mid(4, 4) == "ftyp" && isHeifBrand(head.mid(8, 4)))
        return Decoder::Heif;
    if (hasRawSignature(head))
        return Decoder::Raw;
    return Decoder::Qt;
}

} // namespace PhotoFormats

} // namespace Engine
