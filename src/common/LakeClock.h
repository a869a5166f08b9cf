#pragma once

#include <QDateTime>

#include <span>

// Minute-of-day arithmetic and the time-of-day curves shared by the voices, the sky effects and
// the main screen. A minute of the day is an integer 0-1439; an hour is minute / 60.
namespace LakeClock {

struct Point
{
    double x;
    double y;
};

struct Factors
{
    double birds = 0;
    double crickets = 0;
};

inline constexpr double sunriseDuration = 4.2;
inline constexpr double cloudDuration = 69;
inline constexpr double birdsMax = 0.32;
inline constexpr double cricketsMax = 0.28;

// hour * 60 + minute of the date in the local time zone.
int localMinute(const QDateTime &date);

// Piecewise-linear curve, flat before the first point and after the last one.
double interpolate(double x, std::span<const Point> points);

double light(int minute);
int legacyMinute(double value);
double mistOpacity(int minute);
bool crossesSunrise(int from, int to);
bool cloudHours(int minute);
double cloudOpacity(double age);
bool cricketsInSeason(int month);
Factors factors(int minute, int month);

} // namespace LakeClock
