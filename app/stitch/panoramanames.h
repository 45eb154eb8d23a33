#pragma once

#include <QString>

// The names Stitch All gives the panoramas it saves into a folder.
namespace PanoramaNames {

// A name in folder for the panorama whose first photo is firstPhoto, with the given suffix
// (without the dot): the photo's name with "-panorama" added ("IMG_0001-panorama.png"), and a
// number after that ("IMG_0001-panorama-2.png", ...) while the name is taken. A name is taken by
// anything in the folder, a folder or a link to nothing too, so nothing there is ever replaced.
QString freeName(const QString &folder, const QString &firstPhoto, const QString &suffix);

} // namespace PanoramaNames
