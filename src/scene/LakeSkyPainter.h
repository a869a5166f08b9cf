#pragma once

#include <QPainter>
#include <QSizeF>

class LakePalette;

// The lake background and its three sky effects, each a free-form drawing over the whole view.
namespace LakeSkyPainter {

// Gradient from top to bottom colour and the two soft veils.
void paintBackdrop(QPainter &p, QSizeF size, const LakePalette &palette);
// White mist banks in the bottom third, drifting with `time` (seconds).
void paintDawnMist(QPainter &p, QSizeF size, double time, double opacity = 1.0);
enum CurtainPart
{
    CurtainSoft = 1,
    CurtainSharp = 2,
    CurtainAll = 3
};

// Opacity of the whole burst at `progress`: rises over the first 12 %, fades over the last 38 %.
double curtainFade(double progress);
// The sunrise burst at `progress` 0-1. The soft curtains and the sharp streaks and flare can be
// drawn apart (the soft part tolerates a coarse texture); `withFade` applies curtainFade.
void paintSunriseCurtain(QPainter &p, QSizeF size, double progress, int parts = CurtainAll,
                         bool withFade = true);
void paintIridescentCloud(QPainter &p, QSizeF size, double opacity = 1.0);

} // namespace LakeSkyPainter
