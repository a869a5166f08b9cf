#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

// One falling streak, from (x, y) to (x - 2.5, y + length).
struct RainParticle
{
    double x = 0;
    double y = 0;
    double length = 0;
    double opacity = 0;
    friend bool operator==(const RainParticle &, const RainParticle &) = default;
};

struct RainRipple
{
    QPointF center;
    double radius = 0;
    double opacity = 0;
    friend bool operator==(const RainRipple &, const RainRipple &) = default;
};

// Where the rain streaks and rings are at a moment; pure functions of the time.
namespace RainVisualState {

inline constexpr int rippleSlots = 6;
inline constexpr double rippleLife = 1.2;

bool visible(bool enabled, bool running, const QString &status);
QList<RainParticle> particles(QSizeF size, double time, bool reduceMotion);
QList<RainRipple> ripples(QSizeF size, double time, double intensity, bool reduceMotion);

} // namespace RainVisualState

namespace LakeMath {
// frac(sin(12.9898 k) * 43758.5453): the scene's repeatable pseudo-random numbers.
double hash(double k);
double frac(double x);
} // namespace LakeMath
