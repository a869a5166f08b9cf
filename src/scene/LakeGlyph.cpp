/*
 * Builds small symbols as filled outlines and paints them in one colour, with an optional contour
 * behind. path turns lines into areas by stroking them, so the result can be united, cut, shifted
 * and filled like any other shape. The item's setters store a value, request a repaint and share
 * one change signal; paint passes the stored values to the static paintGlyph, which works with any
 * painter and box.
 */
#include "scene/LakeGlyph.h"

#include "scene/LakePaint.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>
#include <numbers>

QPainterPath LakeGlyph::path(Shape shape, QRectF box)
{
    // The shorter side sets the scale, so a glyph keeps its proportions and sits centred in a box
    // that is not square.
    const double s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    if (shape == LakeGlyph::Sparkle) {
        // A four-pointed star with concave sides.
        QPainterPath star;
        const double r = s / 2;
        // The control points lie close to the centre and pull each side inwards; a smaller factor
        // makes the points thinner. With s = 100 the points reach 50 from the centre and the
        // control points are offset by 12 each way.
        const double k = 0.12 * s;
        star.moveTo(c.x(), c.y() - r);
        star.quadTo(c.x() + k, c.y() - k, c.x() + r, c.y());
        star.quadTo(c.x() + k, c.y() + k, c.x(), c.y() + r);
        star.quadTo(c.x() - k, c.y() + k, c.x() - r, c.y());
        star.quadTo(c.x() - k, c.y() - k, c.x(), c.y() - r);
        star.closeSubpath();
        return star;
    }
    // Design coordinates in a 24 x 24 square, centred in the box.
    const double u = s / 24;
    // Design point (12, 12) falls on the box centre. In a 48 x 48 box at the origin u is 2, so
    // (5.5, 9.5) becomes (11, 19).
    const auto at = [&](double x, double y) {
        return QPointF(c.x() + (x - 12) * u, c.y() + (y - 12) * u);
    };
    // Turns open lines into a closed area and merges the parts that overlap. The width is in box
    // units, so callers scale it by u or s themselves.
    const auto stroked = [](const QPainterPath &path, double width) {
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        return stroker.createStroke(path).simplified();
    };
    if (shape == LakeGlyph::Bird) {
        // A small songbird perched facing right: round body, head, beak, tail and a wing line.
        QPainterPath bird;
        bird.addEllipse(QRectF(at(5.5, 9.5), at(17, 17.5)));
        bird.addEllipse(QRectF(at(13.5, 5.5), at(19.5, 11.5)));
        QPainterPath beak;
        beak.moveTo(at(19, 7.6));
        beak.lineTo(at(22.6, 8.8));
        beak.lineTo(at(19, 10));
        beak.closeSubpath();
        QPainterPath tail;
        tail.moveTo(at(7, 12));
        tail.lineTo(at(1.2, 10.2));
        tail.lineTo(at(2.4, 12.6));
        tail.lineTo(at(7.2, 15.6));
        tail.closeSubpath();
        QPainterPath legs;
        legs.moveTo(at(10, 17));
        legs.lineTo(at(9.4, 20.5));
        legs.moveTo(at(13, 17));
        legs.lineTo(at(13.4, 20.5));
        legs.moveTo(at(6.5, 20.6));
        legs.lineTo(at(17.5, 20.6));
        // The legs are bare lines without an area, so they are stroked before joining the union.
        // This local shape hides the parameter of the same name.
        QPainterPath shape = bird.united(beak).united(tail).united(stroked(legs, 1.3 * u));
        // The eye and the wing are cut out of the silhouette.
        QPainterPath eye;
        eye.addEllipse(at(16.9, 8), 0.9 * u, 0.9 * u);
        QPainterPath wing;
        wing.moveTo(at(8.2, 12.6));
        wing.quadTo(at(11.5, 15.6), at(14.8, 13.2));
        // The cuts come last, because a part united afterwards could fill them in again.
        return shape.subtracted(eye).subtracted(stroked(wing, 1.1 * u));
    }
    if (shape == LakeGlyph::Cricket) {
        // A cricket in side view, in lines: body, head with an eye, long antennae, bent legs.
        QPainterPath lines;
        lines.addEllipse(QRectF(at(5, 10), at(17, 15.5)));
        lines.addEllipse(QRectF(at(16, 9.2), at(20.6, 13.6)));
        lines.moveTo(at(19.4, 9.8));
        lines.cubicTo(at(20.5, 6), at(18.5, 3.5), at(14, 2.6));
        lines.moveTo(at(20.2, 10.6));
        lines.cubicTo(at(22.6, 7.6), at(22.8, 5), at(21.8, 2.4));
        lines.moveTo(at(7.5, 14.5));
        lines.lineTo(at(4.6, 19.2));
        lines.lineTo(at(2, 20.6));
        lines.moveTo(at(9, 13.2));
        lines.lineTo(at(6.4, 7.4));
        lines.lineTo(at(2.4, 18.8));
        lines.moveTo(at(12, 15.4));
        lines.lineTo(at(11.2, 20.4));
        lines.moveTo(at(15, 15.2));
        lines.lineTo(at(16.4, 20.2));
        // Body and head are stroked too, so they stay hollow rings. The width is 0.07 * s, or 1.68
        // design units.
        const QPainterPath outline = stroked(lines, 1.4 * s / 20);
        QPainterPath eye;
        eye.addEllipse(at(18.8, 11), 0.75 * u, 0.75 * u);
        // The eye is a solid dot inside the hollow head, added rather than cut out as in the bird.
        return outline.united(eye);
    }
    // Three waves, one above the other: thin for the logo, bolder as a small symbol.
    QPainterPath lines;
    // Shapes not handled above end up here. With s = 100 the waves are 80 wide, 22 apart and swing
    // 6 up and down; all three are in phase, so the vertical distance between them stays constant.
    const double w = 0.8 * s;
    const double left = c.x() - w / 2;
    for (int row = -1; row <= 1; ++row) {
        const double y = c.y() + row * 0.22 * s;
        const double amp = 0.06 * s;
        lines.moveTo(left, y);
        for (int i = 1; i <= 48; ++i) {
            const double t = i / 48.0;
            // Each row holds two full periods in 48 straight pieces, 24 to a period. Subtracting
            // the sine makes a wave rise first, as y grows downwards.
            lines.lineTo(left + w * t, y - amp * std::sin(2 * std::numbers::pi * 2 * t));
        }
    }
    // With s = 100 the lines are 9 or 3.5 thick, both well below the row distance of 22, so the
    // waves stay separate.
    return stroked(lines, (shape == LakeGlyph::SmallWaves ? 0.09 : 0.035) * s);
}

LakeGlyph::LakeGlyph(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void LakeGlyph::setShape(Shape shape)
{
    if (shape == m_shape)
        return;
    m_shape = shape;
    update();
    Q_EMIT changed();
}

void LakeGlyph::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT changed();
}

void LakeGlyph::setContour(double contour)
{
    if (contour == m_contour)
        return;
    m_contour = contour;
    update();
    Q_EMIT changed();
}

void LakeGlyph::setEdge(const QColor &edge)
{
    if (edge == m_edge)
        return;
    m_edge = edge;
    update();
    Q_EMIT changed();
}

void LakeGlyph::paint(QPainter *painter)
{
    ++m_paintCount;
    paintGlyph(*painter, m_shape, QRectF(0, 0, width(), height()), m_color, m_contour, m_edge);
    Q_EMIT painted();
}

void LakeGlyph::paintGlyph(QPainter &p, Shape shape, QRectF box, const QColor &color,
                           double contour, const QColor &edge)
{
    const QPainterPath path = LakeGlyph::path(shape, box);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (contour > 0) {
        // The four shifted copies are merged before filling, so a translucent edge has the same
        // strength where they overlap. The contour reaches 0.6 past the shape and can leave the
        // box, as with the sparkle, whose points touch its border.
        QPainterPath coverage;
        for (QPointF shift : {QPointF(0.6, 0), QPointF(-0.6, 0), QPointF(0, 0.6), QPointF(0, -0.6)})
            coverage = coverage.united(path.translated(shift));
        p.fillPath(coverage, LakePaint::withOpacity(edge, std::min(contour, 1.0)));
    }
    // Filled after the contour, so that only the rim outside the shape shows around an opaque
    // colour.
    p.fillPath(path, color);
    p.restore();
}
