#include "chrome.h"
#include "noise.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Chrome {

namespace {

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QImage menuBarItem()
{
    // The sheet takes only the bottom 4 rows as the item's bottom border and stretches the rest
    // over the item; left clear, that part lets the item's own #343434 background show.
    QImage image = canvas(300, 10);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 6, 300, 3), QColor(0x2B, 0x2B, 0x2B));
    painter.fillRect(QRect(0, 9, 300, 1), QColor(0x20, 0x20, 0x20));

    // The pointer stands on the bottom edge inside the 4-pixel slice the sheet uses.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xD3, 0xD3, 0xD3));
    painter.drawPolygon(QPolygonF({QPointF(28, 10), QPointF(39, 10), QPointF(33.5, 6)}));
    return image;
}

QImage button(const QColor &faceTop, const QColor &faceBottom)
{
    QImage image = canvas(113, 31);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // The corners stay within the 3-pixel slices of the border image.
    const QRectF outer = QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor(0x14, 0x14, 0x14), 1.0));
    QLinearGradient face(0, 1, 0, 30);
    face.setColorAt(0.0, faceTop);
    face.setColorAt(1.0, faceBottom);
    painter.setBrush(face);
    painter.drawRoundedRect(outer, 3.0, 3.0);

    // A light edge just inside the outline, strongest along the top.
    QLinearGradient edge(0, 1, 0, 30);
    edge.setColorAt(0.0, QColor(255, 255, 255, 70));
    edge.setColorAt(0.5, QColor(255, 255, 255, 22));
    edge.setColorAt(1.0, QColor(255, 255, 255, 14));
    painter.setPen(QPen(QBrush(edge), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outer.adjusted(1, 1, -1, -1), 2.0, 2.0);
    return image;
}

QImage sliderHandle(bool hovered)
{
    QImage image = canvas(18, 18);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(9, 9);

    // Knob: dark rim, a lit ring shaded from top to bottom, a darker sunken centre.
    QLinearGradient ring(0, 1, 0, 17);
    ring.setColorAt(0.0, hovered ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xD8, 0xD8, 0xD8));
    ring.setColorAt(1.0, hovered ? QColor(0xBE, 0xBE, 0xBE) : QColor(0x98, 0x98, 0x98));
    painter.setPen(QPen(QColor(0x1A, 0x1A, 0x1A), 1.0));
    painter.setBrush(ring);
    painter.drawEllipse(centre, 8.5, 8.5);

    QRadialGradient pit(centre, 4.0, centre + QPointF(0, 1.2));
    pit.setColorAt(0.0, hovered ? QColor(0x70, 0x70, 0x70) : QColor(0x5A, 0x5A, 0x5A));
    pit.setColorAt(1.0, hovered ? QColor(0x50, 0x50, 0x50) : QColor(0x42, 0x42, 0x42));
    painter.setPen(QPen(QColor(0, 0, 0, 90), 0.8));
    painter.setBrush(pit);
    painter.drawEllipse(centre, 3.8, 3.8);
    return image;
}

QImage checkboxIndicator()
{
    QImage image = canvas(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(3.6, 8.4), QPointF(6.6, 11.4), QPointF(12.4, 4.6)}));
    return image;
}

QImage arrow(bool up)
{
    // Drawn pixel by pixel: a 7 x 4 triangle is crisper as whole pixels, with a faint step
    // at each edge to soften the staircase.
    QImage image = canvas(7, 7);
    const QColor grey(0xD3, 0xD3, 0xD3);
    QColor edge = grey;
    edge.setAlpha(70);
    for (int row = 0; row < 4; ++row) {
        const int y = up ? 5 - row : 2 + row; // the base sits on row 5 (up) or row 2 (down)
        for (int x = row; x < 7 - row; ++x)
            image.setPixelColor(x, y, grey);
        if (row > 0) {
            image.setPixelColor(row - 1, y, edge);
            image.setPixelColor(7 - row, y, edge);
        }
    }
    return image;
}

QImage texture()
{
    // Fine grain only, smoothed with wrap-around so that the tile repeats without a seam.
    constexpr int side = 400;
    Noise noise(0x5EEDC0A1ull);
    std::vector<double> grain(side * side);
    for (double &value : grain)
        value = noise.gaussian();

    const auto at = [&grain](int x, int y) {
        return grain[((y + side) % side) * side + (x + side) % side];
    };
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const double soft = (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) / 4.0;
            const double value = 45.0 + 2.2 * at(x, y) + 1.6 * soft;
            const int level = std::clamp(int(std::lround(value)), 0, 255);
            line[x] = qRgb(level, level, level);
        }
    }
    return image;
}

} // namespace Chrome
