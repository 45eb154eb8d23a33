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

} // namespace SaveFilters
