#include "scene/LakeGlyph.h"

#include "scene/LakePaint.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>
#include <numbers>

namespace {

QPainterPath glyphPath(LakeGlyph::Shape shape, QRectF box)
{
    const double s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    if (shape == LakeGlyph::Sparkle) {
        // A four-pointed star with concave sides.
        QPainterPath star;
        const double r = s / 2;
        const double k = 0.12 * s;
        star.moveTo(c.x(), c.y() - r);
        star.quadTo(c.x() + k, c.y() - k, c.x() + r, c.y());
        star.quadTo(c.x() + k, c.y() + k, c.x(), c.y() + r);
        star.quadTo(c.x() - k, c.y() + k, c.x() - r, c.y());
        star.quadTo(c.x() - k, c.y() - k, c.x(), c.y() - r);
        star.closeSubpath();
        return star;
    }
    // Three thin waves, one above the other.
    QPainterPath lines;
    const double w = 0.8 * s;
    const double left = c.x() - w / 2;
    for (int row = -1; row <= 1; ++row) {
        const double y = c.y() + row * 0.22 * s;
        const double amp = 0.06 * s;
        lines.moveTo(left, y);
        for (int i = 1; i <= 48; ++i) {
            const double t = i / 48.0;
            lines.lineTo(left + w * t, y - amp * std::sin(2 * std::numbers::pi * 2 * t));
        }
    }
    QPainterPathStroker stroker;
    stroker.setWidth(0.035 * s);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(lines).simplified();
}

} // namespace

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
    const QPainterPath path = glyphPath(shape, box);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (contour > 0) {
        QPainterPath coverage;
        for (QPointF shift : {QPointF(0.6, 0), QPointF(-0.6, 0), QPointF(0, 0.6), QPointF(0, -0.6)})
            coverage = coverage.united(path.translated(shift));
        p.fillPath(coverage, LakePaint::withOpacity(edge, std::min(contour, 1.0)));
    }
    p.fillPath(path, color);
    p.restore();
}
