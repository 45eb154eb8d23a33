#pragma once

#include <QColor>
#include <QImage>

// The 32 x 32 command glyphs, drawn in one colour on a transparent ground so that the same
// drawing gives the normal (white) and the disabled (grey) picture.
namespace Glyphs {

QImage add(const QColor &colour);
QImage remove(const QColor &colour);
QImage clear(const QColor &colour);
QImage save(const QColor &colour);
QImage run(const QColor &colour);
QImage runAll(const QColor &colour);
QImage crop(const QColor &colour);
QImage autoCrop(const QColor &colour);
QImage zoomIn(const QColor &colour);
QImage normalView(const QColor &colour);
QImage zoomOut(const QColor &colour);
QImage zoomToFit(const QColor &colour);
QImage information(const QColor &colour);
QImage help(const QColor &colour);

} // namespace Glyphs
