#pragma once

#include <QColor>
#include <QPainter>
#include <QSizeF>

// The three water atmospheres: rain, river and the tone's ripples.
namespace LakeWaterPainter {

void paintRain(QPainter &p, QSizeF size, double time, double lightPosition, double intensity,
               bool reduceMotion);
void paintRiver(QPainter &p, QSizeF size, double time, double lightPosition, bool reduceMotion);
void paintRipples(QPainter &p, QSizeF size, double time, const QColor &color, bool reduceMotion);

} // namespace LakeWaterPainter
