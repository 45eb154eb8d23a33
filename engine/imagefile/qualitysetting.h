#pragma once

#include <QString>

class QSettings;

namespace Engine {

// The stored JPEG quality: one integer percent in the program's own settings group. The main
// window and the command-line tools read and write it through these functions only, so the
// group and key names live in one place.
namespace QualitySetting {

// The JPEG quality in percent: the quality dialog's range and the command line's, and the
// quality used when nothing is stored yet.
constexpr int minQuality = 10;
constexpr int maxQuality = 100;
constexpr int defaultQuality = 80;

QString group();
QString key();
QString keyPath(); // group/key, as QSettings::value() takes it at top level

// The stored value converted to int: defaultQuality when absent, 0 when it is not a number.
// Values outside minQuality..maxQuality are returned unchanged; the quality dialog's slider
// clamps them for display.
int read(QSettings &settings);
void write(QSettings &settings, int quality);

} // namespace QualitySetting

} // namespace Engine
