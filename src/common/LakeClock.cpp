/*
 * Turns a minute of the day, a month or an age into curve values, mostly by piecewise-linear
 * lookup in constant tables. The tables differ in their x unit: hours for light, birds and
 * crickets, minutes for mist, so callers of interpolate() convert first. Nothing here keeps state.
 */
#include "common/LakeClock.h"

#include <array>
#include <cmath>

namespace LakeClock {
namespace {

constexpr std::array<Point, 7> lightCurve{
    {{0, 0}, {4, 0}, {6.25, 0.5}, {10, 1}, {16, 1}, {17.75, 0.5}, {19, 0}}};
// The inverse of the rising part of lightCurve: a light value of 0.5 gives hour 6.25, which
// legacyMinute() returns as 375.
constexpr std::array<Point, 3> legacyCurve{{{0, 4}, {0.5, 6.25}, {1, 10}}};
constexpr std::array<Point, 4> mistCurve{{{258, 0}, {318, 1}, {390, 0.9}, {462, 0}}};
constexpr std::array<Point, 4> cloudCurve{{{0, 0}, {6, 1}, {9, 1}, {69, 0}}};
constexpr std::array<Point, 2> birdsMorning{{{4.5, 0}, {6.0, 1}}};
constexpr std::array<Point, 2> birdsAfternoon{{{16.0, 0.375}, {17.5, 0}}};
constexpr std::array<Point, 4> cricketsCurve{{{1.0, 1.0}, {3.0, 0.0}, {16.5, 0.0}, {19.0, 1.0}}};

} // namespace

int localMinute(const QDateTime &date)
{
    const QTime time = date.toLocalTime().time();
    if (!time.isValid())
        return 0;
    return time.hour() * 60 + time.minute();
}

// Points must be sorted by rising x. For light(420), x is 7, so the result is 0.5 + 0.5 * (0.75 /
// 3.75) = 0.6.
double interpolate(double x, std::span<const Point> points)
{
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point &p0 = points[i - 1];
        const Point &p1 = points[i];
        if (x <= p1.x)
            return p0.y + (p1.y - p0.y) * std::max((x - p0.x) / (p1.x - p0.x), 0.0);
    }
    return points.empty() ? 0.0 : points.back().y;
}

double light(int minute)
{
    return interpolate(minute / 60.0, lightCurve);
}

int legacyMinute(double value)
{
    if (!std::isfinite(value) || value <= 0)
        return 0;
    const double hours = interpolate(std::min(value, 1.0), legacyCurve);
    return int(std::round(hours * 60.0));
}

double mistOpacity(int minute)
{
    return interpolate(minute, mistCurve);
}

bool crossesSunrise(int from, int to)
{
    // A jump of more than 90 minutes does not count as a crossing.
    return from <= 344 && to >= 345 && to - from <= 90;
}

bool cloudHours(int minute)
{
    return minute >= 450 && minute <= 990;
}

double cloudOpacity(double age)
{
    const double a = interpolate(age, cloudCurve);
    // Smoothstep scaled to a peak of 0.8: at age 3, a is 0.5 and the result 0.4.
    return (3 - 2 * a) * 0.8 * a * a;
}

bool cricketsInSeason(int month)
{
    return month >= 3 && month <= 11;
}

Factors factors(int minute, int month)
{
    const double h = minute / 60.0;
    Factors f;
    // Both curves are flat at 10, so birds step from 1 to 0.375 there.
    f.birds = h < 10 ? interpolate(h, birdsMorning) : interpolate(h, birdsAfternoon);
    f.crickets = cricketsInSeason(month) ? interpolate(h, cricketsCurve) : 0.0;
    return f;
}

} // namespace LakeClock
