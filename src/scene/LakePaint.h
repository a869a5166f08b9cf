#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>

// Drawing helpers shared by the scene's painters.
namespace LakePaint {

// An ellipse filled with a radial gradient: `color` at `opacity` in the centre, falling linearly
// to transparent at the edge.
void softEllipse(QPainter &p, QPointF centre, double rx, double ry, const QColor &color,
                 double opacity);

QColor withOpacity(QColor color, double opacity);

// Seconds since 2001-01-01 00:00:00 UTC: the scene's time base for every animation.
double referenceSeconds(const QDateTime &instant);

} // namespace LakePaint
