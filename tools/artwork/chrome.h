#pragma once

#include <QColor>
#include <QImage>

// The images the style sheet puts on widgets: menu-bar strip, button faces, slider knob,
// check mark, spin-box arrows and the dialog texture.
namespace Chrome {

QImage menuBarItem();
QImage button(const QColor &faceTop, const QColor &faceBottom);
QImage sliderHandle(bool hovered);
QImage checkboxIndicator();
QImage arrow(bool up);
QImage texture();

} // namespace Chrome
