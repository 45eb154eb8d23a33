#include "glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace Glyphs {

namespace {

constexpr int glyphSize = 32;

QImage canvas()
{
    QImage image(glyphSize, glyphSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void prepare(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
}

QPen roundPen(const QColor &colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The lens and handle that the four view glyphs share; the lens is centred on (13, 13) so
// that its contents sit on whole pixels.
constexpr qreal lensCentre = 13.0;

void drawMagnifier(QPainter &painter, const QColor &colour)
{
    painter.setPen(QPen(colour, 2.25));
    painter.drawEllipse(QPointF(lensCentre, lensCentre), 9.6, 9.6);
    painter.setPen(roundPen(colour, 4.5));
    painter.drawLine(QPointF(20.9, 20.9), QPointF(27.5, 27.5));
}

} // namespace

QImage add(const QColor &colour)
{
    QImage image = canvas();
    QPainter painter(&image);
    prepare(painter);
    painter.setPen(roundPen(colour, 4.0));
    painter.drawLine(QPointF(7, 16), QPointF(25, 16));
    painter.drawLine(QPointF(16, 7), QPointF(16, 25));
    return image;
}

QImage remove(const QColor &colour)
{
    QImage image = canvas();
    QPainter painter(&image);
    prepare(painter);
    painter.setPen(roundPen(colour, 4.0));
    painter.drawLine(QPointF(7, 16), QPointF(25, 16));
    return image;
}

QImage clear(const QColor &colour)
{
    QImage image = canvas();
    QPainter painter(&image);
    prepare(painter);
    painter.setPen(roundPen(colour, 3.75));
    painter.drawLine(QPointF(9, 9), QPointF(23, 23));
    painter.drawLine(QPointF(23, 9), QPointF(9, 23));
    return image;
}

QImage save(const QColor &colour)
{
    QImage image = canvas();
    QPainter painter(&image);
    prepare(painter);

    // Body with the cut-off top right corner.
    QPainterPath body;
    body.moveTo(5, 5);
    body.lineTo(22, 5);
    body.lineTo(27, 10);
    body.lineTo(27, 27);
    body.lineTo(5, 27);
    body.closeSubpath();
    painter.setPen(roundPen(colour, 2.0));
    painter.drawPath(body);

    // The metal shutter at the top with its window, and the label at the bottom.
    painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPolyline(QPolygonF({QPointF(10, 5), QPointF(10, 12), QPointF(21, 12), QPointF(21, 5)}));
    painter.fillRect(QRectF(16, 6, 3, 4), colour);
    painter.drawPolyline(QPolygonF({QPointF(9, 27), QPointF(9, 18), QPointF(23, 18), QPointF(23, 27)}));
    return image;
}

QImage run(const QColor &colour)
{
    QImage image = canvas();
    QPainter painter(&image);
    prepare(painter);
    // Filled and outlined with round joins, which softens the three corners.
    const QPolygonF triangle({QPointF(11, 7), QPointF(26, 16), QPointF(11, 25)});
    painter.setPen(roundPen(colour, 2.5));
    painter.setBrush(colour);
    painter.drawPolygon(triangle);
    return image;
}

QImage runAll(const QColor &colour)
{
    QImage image = canvas();
    QPainter painter(&image);
    prepare(painter);
    // The Run triangle, smaller and to the left, before three lines of a list: run them all.
    const QPolygonF triangle({QPointF(5, 8), QPointF(17, 16), QPointF(5, 24)});
    painter.setPen(roundPen(colour, 2.5));
    painter.setBrush(colour);
    painter.drawPolygon(triangle);
    // Lines 4 pixels wide on whole-pixel centres cover whole pixels.
    painter.setPen(roundPen(colour, 4.0));
    for (const qreal y : {9.0, 16.0, 23.0})
        painter.drawLine(QPointF(23, y), QPointF(28, y));
    return image;
}

QImage crop(const QColor &colour)
{
    QImage image = canvas();
    QPainter painter(&image);
    prepare(painter);
    // Lines 3 pixels wide on half-pixel centres cover whole pixels.
    painter.setPen(QPen(colour, 3.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPolyline(QPolygonF({QPointF(9.5, 3), QPointF(9.5, 22.5), QPointF(29, 22.5)}));
    painter.drawPolyline(QPolygonF({QPointF(3, 9.5), QPointF(22.5, 9.5), QPointF(22.5, 29)}));
    return image;
}

QImage autoCrop(const QColor &colour)
{
    QImage image = canvas();
    QPainter painter(&image);
    prepare(painter);
    // The crop marks of the Crop glyph, a little smaller and lower left ...
    painter.setPen(QPen(colour, 3.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPolyline(QPolygonF({QPointF(8.5, 7), QPointF(8.5, 23.5), QPointF(25, 23.5)}));
    painter.drawPolyline(QPolygonF({QPointF(2, 12.5), QPointF(19.5, 12.5), QPointF(19.5, 30)}));

    // ... and a four-pointed sparkle in the free corner: the rectangle finds its own place.
    const QPointF centre(25.0, 7.0);
    const qreal reach = 6.5; // from the centre to each point
    const qreal waist = 0.6; // where the concave sides pull in
    QPainterPath sparkle;
    sparkle.moveTo(centre + QPointF(0, -reach));
    sparkle.quadTo(centre + QPointF(waist, -waist), centre + QPointF(reach, 0));
    sparkle.quadTo(centre + QPointF(waist, waist), centre + QPointF(0, reach));
    sparkle.quadTo(centre + QPointF(-waist, waist), centre + QPointF(-reach, 0));
    sparkle.quadTo(centre + QPointF(-waist, -waist), centre + QPointF(0, -reach));
    painter.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(colour);
    painter.drawPath(sparkle);
    return image;
}

QImage zoomIn(const QColor &colour)
{
    QImage image = canvas();
    QPainter painter(&image);
    prepare(painter);
    drawMagnifier(painter, colour);
    painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(8, lensCentre), QPointF(18, lensCentre));
    painter.drawLine(QPointF(lensCentre, 8), QPointF(lensCentre, 18));
    return image;
}

QImage normalView(const QColor &colour)
{
    QImage image = canvas();
    QPainter painter(&image);
    prepare(painter);
    drawMagnifier(painter, colour);

    // "1:1" drawn as strokes so that the picture does not depend on the fonts installed.
    painter.setPen(QPen(colour, 1.7, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    const auto one = [&painter](qreal x) {
        painter.drawPolyline(QPolygonF({QPointF(x - 2.0, 10.4), QPointF(x, 8.6), QPointF(x, 17.6)}));
    };
    one(9.9);
    one(18.1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(13.6, 11.3), 1.1, 1.1);
    painter.drawEllipse(QPointF(13.6, 16.1), 1.1, 1.1);
    return image;
}

QImage zoomOut(const QColor &colour)
{
    QImage image = canvas();
    QPainter painter(&image);
    prepare(painter);
    drawMagnifier(painter, colour);
    painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(8, lensCentre), QPointF(18, lensCentre));
    return image;
}

QImage zoomToFit(const QColor &colour)
{
    QImage image = canvas();
    QPainter painter(&image);
    prepare(painter);
    drawMagnifier(painter, colour);

    // Four corner brackets around the lens centre.
    painter.setPen(QPen(colour, 1.75, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    const qreal reach = 4.6;
    const qreal arm = 2.8;
    for (const int sx : {-1, 1}) {
        for (const int sy : {-1, 1}) {
            const QPointF corner(lensCentre + sx * reach, lensCentre + sy * reach);
            painter.drawPolyline(QPolygonF({corner - QPointF(sx * arm, 0), corner, corner - QPointF(0, sy * arm)}));
        }
    }
    return image;
}

QImage information(const QColor &colour)
{
    QImage image = canvas();
    QPainter painter(&image);
    prepare(painter);

    // An italic i: a slanted stem with a lead-in at the top and a curled foot.
    QPainterPath stem;
    stem.moveTo(13.2, 13.6);
    stem.quadTo(16.0, 12.2, 17.9, 12.6);
    stem.lineTo(14.2, 24.0);
    stem.quadTo(13.4, 27.0, 16.0, 26.2);
    stem.lineTo(18.2, 24.9);
    painter.setPen(roundPen(colour, 3.25));
    painter.drawPath(stem);

    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(19.6, 6.6), 2.6, 2.6);
    return image;
}

QImage help(const QColor &colour)
{
    QImage image = canvas();
    QPainter painter(&image);
    prepare(painter);

    QPainterPath hook;
    const QRectF bow(10.0, 4.5, 12.0, 12.0);
    hook.arcMoveTo(bow, 165.0);
    hook.arcTo(bow, 165.0, -225.0);
    hook.quadTo(16.0, 17.0, 16.0, 20.5);
    painter.setPen(roundPen(colour, 3.5));
    painter.drawPath(hook);

    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(16.0, 26.0), 2.4, 2.4);
    return image;
}

} // namespace Glyphs
