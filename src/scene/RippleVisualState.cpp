/*
 * Gives the tone's breathing rings and their tint. Ring sizes follow from the time alone, while a
 * tint is looked up by tone, with a default for unknown ones, and then blended between its night
 * and day versions by the light position.
 */
#include "scene/RippleVisualState.h"

#include "scene/LakeWaterPalette.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::array<RippleRing, 3> RippleVisualState::rings(double time, bool reduceMotion)
{
    static constexpr std::array<double, 3> offsets{0, 0.14, 0.28};
    static constexpr std::array<double, 3> weights{1, 0.8, 0.6};
    const double x = reduceMotion ? 0 : time / breathPeriod;
    std::array<RippleRing, 3> result;
    for (std::size_t k = 0; k < 3; ++k) {
        // fmod keeps the sign of its input, so early times need the shift: at time 0 the second
        // ring gets -0.14 + 1 = 0.86. Under reduced motion the rings stay at these phases, and the
        // first, at phase 0, is invisible.
        double p = std::fmod(x - offsets[k], 1.0);
        if (p < 0)
            p += 1;
        const double radius = 30 + 210 * (1 - std::pow(1 - p, 2.2));
        // The sine is 0 at both ends of the phase, which hides the jump from radius 240 back to
        // 30.
        const double opacity = 0.5 * weights[k] * std::pow(std::sin(std::numbers::pi * p), 1.5);
        result[k] = {radius, std::clamp(opacity, 0.0, 0.5)};
    }
    return result;
}

const QList<std::pair<int, unsigned>> &FrequencyTint::palette()
{
    static const QList<std::pair<int, unsigned>> table{
        {174, 0xC9A27A}, {285, 0xD9A5A0}, {396, 0xE0B36B}, {417, 0xB8C98A}, {528, 0x8FC4A8},
        {639, 0xE7A9C0}, {741, 0x8FB4D9}, {852, 0xA8A3D6}, {963, 0xC7B3E3}};
    return table;
}

namespace {

// Decimal integer with an optional sign and nothing else; QString::toLongLong would also
// accept surrounding spaces.
std::optional<qint64> parseIdentifier(const QString &text)
{
    int start = 0;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-'))
        start = 1;
    // Catches empty text and a lone sign.
    if (start >= text.size())
        return std::nullopt;
    for (int i = start; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Digits alone may still exceed 64 bits; such a number counts as no identifier.
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

RippleRGB FrequencyTint::components(const std::optional<QString> &identifier, bool night)
{
    if (identifier) {
        if (const auto hz = parseIdentifier(*identifier)) {
            for (const auto &[tone, rgb] : palette()) {
                if (tone != *hz)
                    continue;
                // By day a tone is darkened to 60 % of its table colour.
                const double scale = night ? 1.0 : 0.6;
                return {((rgb >> 16) & 0xFF) / 255.0 * scale, ((rgb >> 8) & 0xFF) / 255.0 * scale,
                        (rgb & 0xFF) / 255.0 * scale};
            }
        }
    }
    // Reached for a missing, malformed or unlisted tone. The night default is the table colour of
    // 528, rounded.
    return night ? RippleRGB{0.56, 0.77, 0.66} : RippleRGB{0.16, 0.36, 0.43};
}

RippleRGB FrequencyTint::components(const std::optional<QString> &identifier, double position)
{
    // The bool picks the other overload, so this does not call itself. At position 0.25 the result
    // lies halfway between night and day, and from 0.5 on it is the day tint.
    const RippleRGB n = components(identifier, true);
    const RippleRGB d = components(identifier, false);
    const double w = LakeWaterPalette(position).daylight();
    return {n.r + (d.r - n.r) * w, n.g + (d.g - n.g) * w, n.b + (d.b - n.b) * w};
}
