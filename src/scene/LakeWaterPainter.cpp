/*
 * Paints rain, river and tone ripples over a view. The painters ask the visual-state functions
 * where things are at a given time, take their colours from LakeWaterPalette or from the caller,
 * and turn both into strokes and fills. Nothing is kept between calls, so a frame depends on the
 * arguments alone. The painter's state is saved at the start and restored at the end, so pens,
 * brushes and transforms do not leak to the caller.
 */
#include "scene/LakeWaterPainter.h"

#include "scene/LakePaint.h"
#include "scene/LakeWaterPalette.h"
#include "scene/RainVisualState.h"
#include "scene/RippleVisualState.h"
#include "scene/RiverVisualState.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>

using LakePaint::withOpacity;

namespace {

// Joins neighbouring points, so n points give n - 1 lines; an empty or single-point polygon gives
// none.
QList<QLineF> segments(const QPolygonF &line)
{
    QList<QLineF> lines;
    lines.reserve(line.size());
    for (qsizetype i = 1; i < line.size(); ++i)
        lines.append(QLineF(line[i - 1], line[i]));
    return lines;
}

} // namespace

void LakeWaterPainter::paintRain(QPainter &p, QSizeF size, double time, double lightPosition,
                                 double intensity, bool reduceMotion)
{
    const LakeWaterPalette water(lightPosition);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(QPointF(0, 0), size), QColor::fromRgbF(0.2f, 0.4f, 0.58f, 0.06f));

    // The streaks carry an opacity of either 0.18 or 0.6, so two paths and two strokes cover them
    // all. The pens below repeat these numbers: a third opacity in particles() would still be
    // drawn as one of the two.
    QPainterPath faint;
    QPainterPath bright;
    for (const RainParticle &s : RainVisualState::particles(size, time, reduceMotion)) {
        QPainterPath &path = s.opacity < 0.5 ? faint : bright;
        path.moveTo(s.x, s.y);
        path.lineTo(s.x - 2.5, s.y + s.length);
    }
    const QColor rain = water.rain();
    QPen pen(withOpacity(rain, 0.18), 1.4, Qt::SolidLine, Qt::RoundCap);
    p.strokePath(faint, pen);
    pen.setColor(withOpacity(rain, 0.6));
    p.strokePath(bright, pen);

    const double glow = water.rainRippleGlow();
    const QColor ring = water.rainRipple();
    for (const RainRipple &r : RainVisualState::ripples(size, time, intensity, reduceMotion)) {
        // The glow is 0 from light position 0.2 upwards, which spares the gradient work by day.
        if (glow > 0) {
            const double g = 0.85 * r.radius + 14;
            // 0.58 is the highest opacity ripples() can give (0.36 + 0.22 at full intensity), so
            // the quotient stays within 0-1 and alpha peaks at 0.7 times the glow.
            const double alpha = (r.opacity / 0.58) * 0.7 * glow;
            QRadialGradient gradient(QPointF(0, 0), g);
            gradient.setColorAt(0, withOpacity(Qt::white, alpha));
            gradient.setColorAt(0.23, withOpacity(QColor(0xB6, 0xF3, 0xFF), 0.88 * alpha));
            gradient.setColorAt(0.56, withOpacity(QColor(0x26, 0x89, 0xFF), 0.46 * alpha));
            gradient.setColorAt(1, withOpacity(QColor(0x26, 0x89, 0xFF), 0));
            p.save();
            // Moving to the ring's centre before scaling flattens circle and gradient together
            // around that centre; scaling first would shift the glow upwards.
            p.translate(r.center);
            p.scale(1, 0.48);
            p.setPen(Qt::NoPen);
            p.setBrush(gradient);
            p.drawEllipse(QPointF(0, 0), g, g);
            p.restore();
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withOpacity(ring, r.opacity), 1.6));
        p.drawEllipse(r.center, r.radius, 0.35 * r.radius);
        p.setPen(QPen(withOpacity(ring, 0.7 * r.opacity), 1.2));
        // The inner ring has 55 % of the outer radius and keeps the same 0.35 flattening, so both
        // seem to lie on one water surface.
        p.drawEllipse(r.center, 0.55 * r.radius, 0.35 * 0.55 * r.radius);
    }
    p.restore();
}

void LakeWaterPainter::paintRiver(QPainter &p, QSizeF size, double time, double lightPosition,
                                  bool reduceMotion)
{
    // Reduced motion freezes waves and dashes at their time 0 shape; the glint is left out further
    // down.
    const double t = reduceMotion ? 0 : time;
    const double w = size.width();
    const double h = size.height();
    const LakeWaterPalette water(lightPosition);
    const QColor near = water.riverNear();
    const QColor far = water.riverFar();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    std::array<QPolygonF, 4> surfaces;
    for (int layer = 0; layer < 4; ++layer) {
        surfaces[layer] = QPolygonF(RiverVisualState::surface(w, h, t, layer));
        QPainterPath body;
        body.addPolygon(surfaces[layer]);
        // The two bottom corners close the wave line into a body of water. Right comes before
        // left, which fits a surface that runs from left to right; the reverse would cross itself.
        body.lineTo(w, h);
        body.lineTo(0, h);
        body.closeSubpath();
        QLinearGradient fill(QPointF(0, h - 120), QPointF(w, h));
        // The far end gets denser with the layer, from 0.11 for layer 0 to 0.185 for layer 3,
        // while the near end stays at 0.24.
        fill.setColorAt(0, withOpacity(far, 0.11 + 0.025 * layer));
        fill.setColorAt(1, withOpacity(near, 0.24));
        p.fillPath(body, fill);
        // Drawn as separate segments: the raster engine strokes short lines many times faster
        // than one long antialiased polyline, and the curve is too gentle for the joins to show.
        p.setPen(QPen(withOpacity(near, 0.3), 1.2, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        p.drawLines(segments(surfaces[layer]));
    }

    const QColor flow = QColor::fromRgbF(0.93f, 0.98f, 1.0f);
    const auto &layers = RiverVisualState::flowLayers();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const auto &f = layers[i];
        QPen pen(withOpacity(flow, f.opacity), f.width, Qt::CustomDashLine, Qt::RoundCap);
        // Qt measures dashes in pen widths.
        pen.setDashPattern({f.dash[0] / f.width, f.dash[1] / f.width});
        // The phase is a length like the dashes, so it needs the same division by the pen width to
        // stay in step with them.
        pen.setDashOffset(RiverVisualState::dashPhase(t, int(i)) / f.width);
        p.setPen(pen);
        // One polyline is needed here, unlike above: with separate segments the dash pattern would
        // start afresh at every point. The surfaceLayer must be 0-3, as it indexes the array
        // filled above.
        p.drawPolyline(surfaces[f.surfaceLayer].translated(0, f.yOffset));
    }

    if (!reduceMotion) {
        if (const auto g = RiverVisualState::glint(w, t)) {
            QPolygonF streak;
            // Seven points 10 apart span 60, the same stretch the gradient covers, so the streak
            // fades out exactly at both ends. It follows surface 3, lowered by 4.
            for (int i = 0; i < 7; ++i) {
                const double x = g->x + 10 * i;
                streak << QPointF(x, RiverVisualState::height(x, w, h, t, 3) + 4);
            }
            QLinearGradient shine(QPointF(g->x, 0), QPointF(g->x + 60, 0));
            shine.setColorAt(0, withOpacity(Qt::white, 0));
            shine.setColorAt(0.5, withOpacity(Qt::white, g->opacity));
            shine.setColorAt(1, withOpacity(Qt::white, 0));
            p.setPen(QPen(QBrush(shine), 2, Qt::SolidLine, Qt::RoundCap));
            p.drawPolyline(streak);
        }
    }
    p.restore();
}

void LakeWaterPainter::paintRipples(QPainter &p, QSizeF size, double time, const QColor &color,
                                    bool reduceMotion)
{
    const QPointF centre(0.5 * size.width(), 0.33 * size.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    for (const RippleRing &ring : RippleVisualState::rings(time, reduceMotion)) {
        // Written as a negated comparison so that a NaN opacity is skipped as well as 0.
        if (!(ring.opacity > 0))
            continue;
        p.setPen(QPen(withOpacity(color, ring.opacity), 1.8));
        p.drawEllipse(centre, ring.radius, 0.42 * ring.radius);
    }
    p.restore();
}
