/*
 * Works out rain streaks and rings from their index and the time, with a hash in place of random
 * numbers. Nothing is stored, so equal arguments give equal frames and any moment can be drawn on
 * its own.
 */
#include "scene/RainVisualState.h"

#include <cmath>

double LakeMath::frac(double x)
{
    return x - std::floor(x);
}

double LakeMath::hash(double k)
{
    return frac(std::sin(12.9898 * k) * 43758.5453);
}

using LakeMath::frac;
using LakeMath::hash;

bool RainVisualState::visible(bool enabled, bool running, const QString &status)
{
    // The whole status text must match, so a reworded status hides the rain.
    return enabled && running && status == QStringLiteral("雨音 再生中");
}

QList<RainParticle> RainVisualState::particles(QSizeF size, double time, bool reduceMotion)
{
    const double t = reduceMotion ? 0 : time;
    // The extra 50 lets streaks wrap from 25 below the view to 25 above it. The lower limit of 1
    // keeps fmod from dividing by zero.
    const double wrap = std::max(size.height() + 50, 1.0);
    QList<RainParticle> result;
    result.reserve(42);
    for (int i = 0; i < 42; ++i) {
        const double g = i;
        const double speed = std::fmod(13 * g, 43) + 34;
        // Multiples of the golden ratio spread the columns evenly without visible repetition.
        const double f = frac(g * 0.61803398875);
        RainParticle p;
        p.y = std::fmod(speed * t + 73 * g, wrap) - 25;
        p.x = f * size.width();
        p.length = std::fmod(7 * g, 17) + 14;
        p.opacity = (f > 0.25 && f < 0.75) ? 0.18 : 0.6;
        result.append(p);
    }
    return result;
}

QList<RainRipple> RainVisualState::ripples(QSizeF size, double time, double intensity,
                                           bool reduceMotion)
{
    const double w = size.width();
    const double h = size.height();
    if (!std::isfinite(intensity) || intensity <= 0 || !(w > 0) || !(h > 0))
        return {};
    const double s = std::min(intensity, 1.0);
    if (reduceMotion)
        return {{QPointF(0.18 * w, h - 46), 15, 0.1 * s}, {QPointF(0.8 * w, h - 30), 11, 0.08 * s}};

    QList<RainRipple> result;
    for (int i = 0; i < rippleSlots; ++i) {
        // Slots have unequal periods from 2.2 to 4.05 seconds, so they drift out of step. A ring
        // lives for 1.2 seconds of its period and the slot then rests.
        const double period = 2.2 + 0.37 * i;
        const double u = time + 0.91 * i;
        const double n = std::floor(u / period);
        const double age = std::max(u - n * period, 0.0);
        if (age >= rippleLife)
            continue;
        // Slot and cycle number form the key, so a ring keeps its place while it lives and gets a
        // new one next cycle.
        const double k = 31.7 * i + 7.13 * n;
        // Louder rain, more rings.
        if (!(hash(k) < 0.65 * s + 0.25))
            continue;
        const double x = (0.06 + 0.88 * hash(k + 1.3)) * w;
        const double y = h - 20 - 90 * hash(k + 2.7);
        const double q = 1 - age / rippleLife;
        // Grows from 6 to between 28 and 54, quickly at first and then slower, as q falls from 1
        // to 0.
        const double radius = (22 + 26 * hash(k + 4.1)) * (1 - q * q) + 6;
        const double middle = (x > 0.25 * w && x < 0.75 * w) ? 0.8 : 1.0;
        result.append({QPointF(x, y), radius, (0.36 * s + 0.22) * q * middle});
    }
    return result;
}
