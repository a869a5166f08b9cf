#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

struct RippleRing
{
    double radius = 0;
    double opacity = 0;
    friend bool operator==(const RippleRing &, const RippleRing &) = default;
};

// Three rings breathing outward, one after another; a pure function of the time.
namespace RippleVisualState {
inline constexpr double breathPeriod = 5;
std::array<RippleRing, 3> rings(double time, bool reduceMotion);
} // namespace RippleVisualState

struct RippleRGB
{
    double r = 0;
    double g = 0;
    double b = 0;
    friend bool operator==(const RippleRGB &, const RippleRGB &) = default;
};

// The colour of each tone, softened toward a darker shade by day.
namespace FrequencyTint {
// Hertz -> 0xRRGGBB.
const QList<std::pair<int, unsigned>> &palette();
RippleRGB components(const std::optional<QString> &identifier, bool night = false);
RippleRGB components(const std::optional<QString> &identifier, double position);
} // namespace FrequencyTint
