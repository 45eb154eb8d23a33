/*
 * Paints a square icon of two overlapping photo prints laced together, both showing parts of one
 * continuous landscape. draw() sets up a painter scaled from a fixed 128-unit canvas and calls the
 * helpers from back to front, so later shapes cover earlier ones. Each print is described by a
 * Print, whose transform places its outline, picture and shadow alike. The whole landscape is
 * painted anew for each print and clipped to the strip it shows, which requires the landscape to
 * come out the same both times.
 */
#include "appicon.h"
#include "noise.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace AppIcon {

namespace {

// Side of the design canvas. The shadow mask is also built at this size in pixels, whatever size
// is asked of draw().
constexpr int iconSize = 128;

// One landscape runs through both photographs, as in a panorama: world units, 114 x 48,
// of which each picture shows 64 x 48.
constexpr qreal worldWidth = 114.0;
constexpr qreal worldHeight = 48.0;
// Width of the strip one print shows. The two strips overlap by 2 * 64 - 114 = 14 units, from x =
// 50 to 64.
constexpr qreal worldShown = 64.0;

// Print size in canvas pixels and the white border around the picture.
constexpr qreal printWidth = 72.0;
constexpr qreal printHeight = 55.5;
// The border leaves a picture of 66 x 49.5, and 66 / 64 equals 49.5 / 48, so the landscape is
// scaled by 1.03125 both ways. Changing the print size, the border or the shown world alone would
// stretch it.
constexpr qreal printBorder = 3.0;
constexpr qreal curl = 15.0; // the front print's curled corner

struct Print
{
    // Middle of the print on the 128-unit canvas, and the point it is rotated about.
    QPointF centre;
    qreal angle = 0.0;     // degrees, clockwise on screen
    qreal worldLeft = 0.0; // the part of the landscape the picture shows
    bool curled = false;

    QTransform transform() const
    {
        // Qt applies the last added step to a point first: the print is turned about its own
        // origin and then moved. Swapping the calls would swing the centre around the canvas
        // corner.
        QTransform t;
        t.translate(centre.x(), centre.y());
        t.rotate(angle);
        return t;
    }
};

const Print backPrint{QPointF(41.0, 55.0), -6.0, 0.0, false};
// Shows the right end of the landscape: worldLeft is 114 - 64 = 50, so the picture ends exactly at
// the world's right edge.
const Print frontPrint{QPointF(87.0, 73.0), 4.0, worldWidth - worldShown, true};

QRectF printRect()
{
    // Centred on the origin, from (-36, -27.75) to (36, 27.75), so that the rotation in
    // Print::transform() turns the print about its middle.
    return QRectF(-printWidth / 2, -printHeight / 2, printWidth, printHeight);
}

// The print's outline in its own coordinates; the curled one lacks its bottom right corner.
QPainterPath printOutline(bool curled)
{
    const QRectF r = printRect();
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    if (curled) {
        // The cut runs from (36, 12.75) to (21, 27.75). drawPrint() starts and ends the flap at
        // these same two points, so both must use curl in the same way.
        path.lineTo(r.right(), r.bottom() - curl);
        path.lineTo(r.right() - curl, r.bottom());
    } else {
        path.lineTo(r.bottomRight());
    }
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    return path;
}

// Separable box blur of the alpha channel, three passes, for soft shadows.
QImage blurredAlpha(const QImage &source, int radius)
{
    // Takes only the alpha of the source and returns black pixels carrying the blurred alpha. With
    // radius 2 each pass spreads it by two pixels in each direction, so three passes reach six
    // pixels.
    const int w = source.width();
    const int h = source.height();
    std::vector<int> a(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a[size_t(y) * w + x] = qAlpha(source.pixel(x, y));

    // Holds the horizontal result for the vertical step. Blurring in place would read neighbours
    // that have already been averaged.
    std::vector<int> tmp(a.size());
    const int span = 2 * radius + 1;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                // Clamping repeats the edge pixel outside the image, so the divisor stays the full
                // span at the borders too. A lone alpha of 150 with radius 2 becomes 150 / 5 = 30
                // over five pixels here, and 6 over a 5 x 5 block after the vertical step.
                for (int k = -radius; k <= radius; ++k)
                    sum += a[size_t(y) * w + std::clamp(x + k, 0, w - 1)];
                tmp[size_t(y) * w + x] = sum / span;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                for (int k = -radius; k <= radius; ++k)
                    sum += tmp[size_t(std::clamp(y + k, 0, h - 1)) * w + x];
                a[size_t(y) * w + x] = sum / span;
            }
    }

    QImage shadow(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            shadow.setPixel(x, y, qRgba(0, 0, 0, a[size_t(y) * w + x]));
    return shadow;
}

void drawShadow(QPainter &painter, const Print &print)
{
    // The mask covers the whole canvas rather than just the print, so it needs no placing of its
    // own later on.
    QImage mask(iconSize, iconSize, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        // The inner block ends this painter before the mask is read for blurring.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        // Set before the print's transform, the offset acts in canvas directions: the shadow falls
        // right and down by the same amount for both prints, whatever their angle.
        p.translate(1.2, 2.4);
        p.setTransform(print.transform(), true);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawPath(printOutline(print.curled));
    }
    // Expects the painter in canvas units, before any print transform. Its scale enlarges or
    // shrinks the blurred mask, so the softness keeps its proportion to the icon.
    painter.drawImage(0, 0, blurredAlpha(mask, 2));
}

void drawMountains(QPainter &painter)
{
    // Far range, blue-grey with snow on the peaks.
    QPainterPath far;
    far.moveTo(0, 34);
    const QPointF farPeaks[] = {{0, 27}, {9, 20}, {16, 24}, {28, 13}, {40, 23}, {50, 18},
                                {58, 22}, {72, 11}, {86, 22}, {96, 16}, {106, 24}, {114, 19}};
    for (const QPointF &peak : farPeaks)
        far.lineTo(peak);
    far.lineTo(worldWidth, 34);
    far.closeSubpath();
    QLinearGradient farShade(0, 10, 0, 34);
    farShade.setColorAt(0.0, QColor(0x8A, 0x9B, 0xC0));
    farShade.setColorAt(1.0, QColor(0x6A, 0x80, 0xA8));
    painter.setPen(Qt::NoPen);
    painter.setBrush(farShade);
    painter.drawPath(far);

    // Snow caps: the part of the range above a line a little below each high peak.
    painter.save();
    // Only the part of each snow shape that lies inside the range is kept, so the shapes below can
    // be plain blocks reaching up to y = 0.
    painter.setClipPath(far, Qt::IntersectClip);
    painter.setBrush(QColor(0xF4, 0xF7, 0xFB));
    const struct { QPointF peak; qreal depth; } caps[] = {{{28, 13}, 4.5}, {{72, 11}, 5.0}, {{96, 16}, 3.0}, {{9, 20}, 2.2}};
    for (const auto &cap : caps) {
        QPainterPath snow;
        // Height of the jagged snow line. For the peak at y = 13 with depth 4.5 it lies around
        // 17.5, and the block spans nine units to either side.
        const qreal y = cap.peak.y() + cap.depth;
        snow.moveTo(cap.peak.x() - 9, y + 0.6);
        snow.lineTo(cap.peak.x() - 3, y - 0.4);
        snow.lineTo(cap.peak.x() - 1, y + 1.0);
        snow.lineTo(cap.peak.x() + 2, y - 0.2);
        snow.lineTo(cap.peak.x() + 9, y + 0.8);
        snow.lineTo(cap.peak.x() + 9, 0);
        snow.lineTo(cap.peak.x() - 9, 0);
        snow.closeSubpath();
        painter.drawPath(snow);
    }
    // Lifts the clip to the far range, which would otherwise cut the near hills as well.
    painter.restore();

    // Near hills, darker.
    QPainterPath near;
    near.moveTo(0, 36);
    near.cubicTo(10, 27, 22, 27, 34, 31);
    near.cubicTo(44, 34, 52, 25, 64, 27);
    near.cubicTo(76, 29, 84, 33, 96, 28);
    near.cubicTo(104, 25, 110, 27, worldWidth, 29);
    near.lineTo(worldWidth, 40);
    // The flat base at y = 40 is hidden later by the meadow, whose upper edge stays between 32 and
    // 36.
    near.lineTo(0, 40);
    near.closeSubpath();
    QLinearGradient nearShade(0, 25, 0, 38);
    nearShade.setColorAt(0.0, QColor(0x4F, 0x74, 0x8C));
    nearShade.setColorAt(1.0, QColor(0x3D, 0x5E, 0x6E));
    painter.setBrush(nearShade);
    painter.drawPath(near);
}

void drawMeadow(QPainter &painter)
{
    QPainterPath meadow;
    meadow.moveTo(0, 35);
    meadow.cubicTo(20, 32, 40, 36, 60, 34);
    meadow.cubicTo(80, 32, 96, 35, worldWidth, 33);
    meadow.lineTo(worldWidth, worldHeight);
    meadow.lineTo(0, worldHeight);
    meadow.closeSubpath();
    QLinearGradient grass(0, 32, 0, worldHeight);
    grass.setColorAt(0.0, QColor(0x8C, 0xCF, 0x4A));
    grass.setColorAt(1.0, QColor(0x3C, 0x8D, 0x2B));
    painter.setPen(Qt::NoPen);
    painter.setBrush(grass);
    painter.drawPath(meadow);

    // Flowers: seeded positions, more of them and larger towards the front.
    const QColor colours[] = {QColor(0xFF, 0x4D, 0x4D), QColor(0xFF, 0xE0, 0x3A), QColor(0xFF, 0xFF, 0xFF),
                              QColor(0xFF, 0x8A, 0xD8), QColor(0xB3, 0x7B, 0xFF)};
    // Created afresh with a fixed seed on each call, so both prints get the same flowers where
    // their strips overlap.
    Noise noise(0xF10E5ull);
    painter.save();
    painter.setClipPath(meadow, Qt::IntersectClip);
    for (int i = 0; i < 150; ++i) {
        // The order of the three draws per flower, depth, x and colour, is part of the picture:
        // adding or swapping one changes the flowers that follow.
        const qreal depth = noise.uniform();
        const qreal x = noise.uniform() * worldWidth;
        // The exponent below 1 moves flowers towards the front. A depth of 0.5 gives y = 36 +
        // 0.574 * 12, about 42.9, and a radius of 0.825.
        const qreal y = 36.0 + std::pow(depth, 0.8) * (worldHeight - 36.0);
        const qreal radius = 0.45 + 0.75 * depth;
        painter.setBrush(colours[noise.next() % 5]);
        painter.drawEllipse(QPointF(x, y), radius, radius);
    }
    painter.restore();
}

void drawSun(QPainter &painter)
{
    const QPointF centre(15, 10);
    QRadialGradient glow(centre, 13);
    glow.setColorAt(0.0, QColor(255, 250, 210, 200));
    glow.setColorAt(0.4, QColor(255, 240, 170, 80));
    // Fully transparent at radius 13, where the ellipse ends, so the glow has no visible rim.
    glow.setColorAt(1.0, QColor(255, 240, 170, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, 13, 13);

    QRadialGradient disc(centre - QPointF(1.2, 1.2), 6);
    disc.setColorAt(0.0, QColor(0xFF, 0xF6, 0xB0));
    disc.setColorAt(1.0, QColor(0xFF, 0xC8, 0x1E));
    painter.setBrush(disc);
    painter.drawEllipse(centre, 5.2, 5.2);
}

void drawBalloon(QPainter &painter)
{
    const QPointF top(80, 4.5);
    const qreal r = 6.6;
    const QPointF centre = top + QPointF(0, r);

    // Envelope: a round top narrowing to the mouth.
    QPainterPath envelope;
    envelope.moveTo(centre.x() - r, centre.y());
    // Starts at the left (180 degrees) and sweeps clockwise over the top to the right side, where
    // the next curve takes over.
    envelope.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 180, -180);
    envelope.cubicTo(centre.x() + r, centre.y() + 4.5, centre.x() + 2.4, centre.y() + 8.0, centre.x() + 1.7, centre.y() + 10.0);
    envelope.lineTo(centre.x() - 1.7, centre.y() + 10.0);
    envelope.cubicTo(centre.x() - 2.4, centre.y() + 8.0, centre.x() - r, centre.y() + 4.5, centre.x() - r, centre.y());
    envelope.closeSubpath();

    const QPointF basket = centre + QPointF(0, 13.6);
    // Lines from the mouth to the basket.
    painter.setPen(QPen(QColor(0x5A, 0x44, 0x30), 0.45));
    painter.drawLine(centre + QPointF(-1.6, 10.0), basket + QPointF(-1.3, -1.0));
    painter.drawLine(centre + QPointF(1.6, 10.0), basket + QPointF(1.3, -1.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x8B, 0x5A, 0x2B));
    painter.drawRoundedRect(QRectF(basket.x() - 1.6, basket.y() - 1.2, 3.2, 2.6), 0.5, 0.5);

    // Gores in alternating colours, then shading for roundness.
    painter.save();
    // The gores start above the envelope and run below its mouth; this clip trims them to its
    // outline.
    painter.setClipPath(envelope, Qt::IntersectClip);
    const QColor gores[] = {QColor(0xE5, 0x39, 0x35), QColor(0xFF, 0xC1, 0x07), QColor(0xE5, 0x39, 0x35),
                            QColor(0x1E, 0x88, 0xE5), QColor(0xE5, 0x39, 0x35), QColor(0xFF, 0xC1, 0x07),
                            QColor(0xE5, 0x39, 0x35)};
    const int count = int(std::size(gores));
    for (int i = 0; i < count; ++i) {
        // Gore boundaries bulge with the envelope: a sine spacing across its width.
        const qreal a0 = -M_PI / 2 + M_PI * i / count;
        const qreal a1 = -M_PI / 2 + M_PI * (i + 1) / count;
        const qreal x0 = centre.x() + r * std::sin(a0);
        const qreal x1 = centre.x() + r * std::sin(a1);
        QPainterPath gore;
        gore.moveTo(top.x(), top.y() - 1);
        gore.cubicTo(x0, top.y(), x0, centre.y() + 6, centre.x() + (x0 - centre.x()) * 0.25, centre.y() + 10.5);
        gore.lineTo(centre.x() + (x1 - centre.x()) * 0.25, centre.y() + 10.5);
        gore.cubicTo(x1, centre.y() + 6, x1, top.y(), top.x(), top.y() - 1);
        painter.setBrush(gores[i]);
        painter.drawPath(gore);
    }
    QRadialGradient shade(centre - QPointF(2.5, 2.5), 11);
    shade.setColorAt(0.0, QColor(255, 255, 255, 90));
    shade.setColorAt(0.45, QColor(255, 255, 255, 0));
    shade.setColorAt(1.0, QColor(0, 0, 0, 110));
    painter.setBrush(shade);
    painter.drawPath(envelope);
    painter.restore();
}

void drawTree(QPainter &painter)
{
    const QPointF foot(101, 41);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 50));
    painter.drawEllipse(foot + QPointF(2.5, 0.6), 7.0, 1.4);

    QPainterPath trunk;
    trunk.moveTo(foot + QPointF(-1.6, 0));
    trunk.lineTo(foot + QPointF(-0.9, -10));
    trunk.lineTo(foot + QPointF(0.9, -10));
    trunk.lineTo(foot + QPointF(1.6, 0));
    trunk.closeSubpath();
    painter.setBrush(QColor(0x6D, 0x45, 0x26));
    painter.drawPath(trunk);

    // Crown: overlapping leaf clusters, lit from the upper left like the sun.
    const struct { QPointF offset; qreal radius; } clusters[] = {
        {{-4.8, -13.5}, 4.6}, {{4.6, -13.8}, 4.8}, {{0.0, -19.5}, 5.6},
        {{-3.2, -22.8}, 4.0}, {{3.6, -22.0}, 4.2}, {{0.0, -14.0}, 5.0}};
    for (const auto &cluster : clusters) {
        const QPointF c = foot + cluster.offset;
        // The highlight sits up and to the left of the cluster's centre, so the lower right rim
        // reaches the darkest green and overlapping clusters stay distinct.
        QRadialGradient leaf(c - QPointF(1.6, 1.8), cluster.radius * 1.4);
        leaf.setColorAt(0.0, QColor(0x7C, 0xC5, 0x4A));
        leaf.setColorAt(0.6, QColor(0x3E, 0x95, 0x30));
        leaf.setColorAt(1.0, QColor(0x1F, 0x5E, 0x1E));
        painter.setBrush(leaf);
        painter.drawEllipse(c, cluster.radius, cluster.radius);
    }
}

void drawLandscape(QPainter &painter)
{
    QLinearGradient sky(0, 0, 0, 30);
    sky.setColorAt(0.0, QColor(0x2F, 0x7F, 0xD4));
    sky.setColorAt(1.0, QColor(0xB8, 0xDF, 0xF7));
    painter.fillRect(QRectF(0, 0, worldWidth, worldHeight), sky);
    // From far to near: the hills cover part of the sun's glow, the balloon floats before the
    // mountains, and the tree comes last to stand on the meadow.
    drawSun(painter);
    drawMountains(painter);
    drawBalloon(painter);
    drawMeadow(painter);
    drawTree(painter);
}

void drawPrint(QPainter &painter, const Print &print)
{
    painter.save();
    // Combining keeps the scale set by draw(); replacing the transform would lose it.
    painter.setTransform(print.transform(), true);
    const QPainterPath outline = printOutline(print.curled);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFA, 0xFA, 0xF7));
    painter.drawPath(outline);

    const QRectF picture = printRect().adjusted(printBorder, printBorder, -printBorder, -printBorder);
    painter.save();
    // The outline removes the picture where the corner is curled, and the rectangle then keeps it
    // off the white border. The clips inside the landscape must intersect with this one, or they
    // would paint outside the picture.
    painter.setClipPath(outline);
    painter.setClipRect(picture, Qt::IntersectClip);
    painter.translate(picture.topLeft());
    painter.scale(picture.width() / worldShown, picture.height() / worldHeight);
    // Applied after the scale, so the shift is in world units: for the front print, world x = 50
    // lands on the picture's left edge.
    painter.translate(-print.worldLeft, 0);
    drawLandscape(painter);
    painter.restore();

    // A fine line around the print keeps it apart from whatever lies below.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 70), 0.6));
    painter.drawPath(outline);

    if (print.curled) {
        const QRectF r = printRect();
        const QPointF onRight(r.right(), r.bottom() - curl);
        const QPointF onBottom(r.right() - curl, r.bottom());
        // Folding the corner flat along the cut would put it at (21, 12.75); the tip stops 1.5
        // short of that in both directions, so the flap looks raised.
        const QPointF tip(r.right() - curl + 1.5, r.bottom() - curl + 1.5);

        // The shadow the lifted flap casts on the picture.
        QPainterPath shadow;
        shadow.moveTo(onRight);
        // Ends 1.2 up and left of the tip, so a rim of shadow shows beyond the flap painted over
        // it.
        shadow.quadTo(tip + QPointF(4.0, 4.0) + QPointF(2.0, -1.0), tip + QPointF(-1.2, -1.2));
        shadow.quadTo(tip + QPointF(4.0, 4.0) + QPointF(-1.0, 2.0), onBottom);
        shadow.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 70));
        painter.drawPath(shadow);

        // The flap shows the back of the paper, its edges bowed as it rolls.
        QPainterPath flap;
        flap.moveTo(onRight);
        flap.quadTo(tip + QPointF(5.0, 2.5), tip);
        flap.quadTo(tip + QPointF(2.5, 5.0), onBottom);
        flap.closeSubpath();
        // Runs from the tip to the middle of the cut, darkening towards the fold.
        QLinearGradient paper(tip, (onRight + onBottom) / 2);
        paper.setColorAt(0.0, QColor(0xF6, 0xF6, 0xF2));
        paper.setColorAt(0.55, QColor(0xDD, 0xDD, 0xD8));
        paper.setColorAt(1.0, QColor(0xA8, 0xA8, 0xA2));
        painter.setBrush(paper);
        painter.setPen(QPen(QColor(0, 0, 0, 80), 0.5));
        painter.drawPath(flap);
    }
    painter.restore();
}

// The seam: eyelets punched near the front print's left edge and into the back print just
// beside it, laced criss-cross with a white rope.
void drawLacing(QPainter &painter)
{
    const QTransform front = frontPrint.transform();
    const qreal left = -printWidth / 2;
    const qreal rows[] = {-21.0, -12.0, -3.0, 6.0}; // where the two prints overlap
    std::vector<QPointF> inner;
    std::vector<QPointF> outer;
    for (const qreal y : rows) {
        // The holes are laid out in the front print's coordinates, 5.5 inside and 6 outside its
        // left edge, then mapped to the canvas. The outer column therefore follows the front
        // print's angle, although it sits on the back print.
        inner.push_back(front.map(QPointF(left + 5.5, y)));
        outer.push_back(front.map(QPointF(left - 6.0, y)));
    }

    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto *column : {&inner, &outer}) {
        for (const QPointF &hole : *column) {
            painter.setPen(QPen(QColor(0x9A, 0x9A, 0x9A), 0.9));
            painter.setBrush(QColor(0x22, 0x22, 0x22));
            painter.drawEllipse(hole, 1.4, 1.4);
        }
    }

    QPainterPath rope;
    // One straight bar joins the top pair, then each pair of neighbouring rows gets a cross: four
    // rows make three crosses. Both columns need equal length, as they are indexed together.
    rope.moveTo(outer.front());
    rope.lineTo(inner.front());
    for (size_t i = 0; i + 1 < inner.size(); ++i) {
        rope.moveTo(inner[i]);
        rope.lineTo(outer[i + 1]);
        rope.moveTo(outer[i]);
        rope.lineTo(inner[i + 1]);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 90), 2.4, Qt::SolidLine, Qt::RoundCap));
    // The wider dark stroke goes first and slightly lower, leaving a soft edge around the white
    // rope.
    painter.drawPath(rope.translated(0.3, 0.6));
    painter.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(rope);
}

} // namespace

QImage draw(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is designed on a 128 x 128 grid; other sizes scale the drawing itself.
    painter.scale(qreal(size) / iconSize, qreal(size) / iconSize);

    // The order matters: the front print's shadow has to fall on the finished back print, and the
    // lacing has to lie over both.
    drawShadow(painter, backPrint);
    drawPrint(painter, backPrint);
    drawShadow(painter, frontPrint);
    drawPrint(painter, frontPrint);
    drawLacing(painter);
    return image;
}

} // namespace AppIcon
