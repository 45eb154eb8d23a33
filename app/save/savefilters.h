#pragma once

#include "engine/imagefile/imagefile.h"

#include <QString>
#include <QStringList>

// The file types Save As offers. The texts are shown as they are (they are not translated); the
// written format follows the file name's suffix, never the chosen filter.
namespace SaveFilters {

QString jpeg();      // the filter that brings up the quality dialog
QStringList all();   // in the order the dialog lists them: JPEG, BMP, PNG, TIFF

// The filter string for the file dialog: every filter followed by ";;", the last one too.
QString filterString();

// The filter the dialog preselects for the current file path: the last filter whose text
// contains the path's lower-cased suffix, or JPEG when none does. An empty suffix (a folder, a
// name without a dot) selects PNG.
QString preselected(const QString &currentPath);

// The format of that filter: the one the window saves in unless the user chooses another.
const Engine::ImageFile::Format &preselectedFormat(const QString &currentPath);

// The suffix (without the dot) a panorama whose first photo is photoFile is saved with unless
// the user chooses another: its format's first ("jpg" for any JPEG) where the program writes the
// photo's format, fallback otherwise.
QString panoramaSuffix(const QString &photoFile, const QString &fallback);

// The suffix a name typed without one gets while filter is chosen: its format's first; empty for
// a filter of no format.
QString suffixOf(const QString &filter);

} // namespace SaveFilters
