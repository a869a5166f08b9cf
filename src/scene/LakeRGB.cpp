/*
 * Mixes colours, converts them for Qt and measures their brightness; mixing and isLight() use the
 * encoded channels, while luminance() makes them linear first.
 */
#include "scene/LakeRGB.h"

#include <algorithm>
#include <cmath>

LakeRGB LakeRGB::mixed(const LakeRGB &other, double amount) const
{
    // The ends return an exact colour, free of rounding; NaN also lands here.
    if (!std::isfinite(amount) || amount >= 1)
        return other;
    if (amount <= 0)
        return *this;
    return {r + amount * (other.r - r), g + amount * (other.g - g), b + amount * (other.b - b)};
}

QColor LakeRGB::color(double opacity) const
{
    // Channels are not kept within 0-1 elsewhere, so they are clamped here.
    return QColor::fromRgbF(float(std::clamp(r, 0.0, 1.0)), float(std::clamp(g, 0.0, 1.0)),
                            float(std::clamp(b, 0.0, 1.0)), float(std::clamp(opacity, 0.0, 1.0)));
}

static double linearised(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double LakeRGB::luminance() const
{
    return 0.2126 * linearised(r) + 0.7152 * linearised(g) + 0.0722 * linearised(b);
}

bool LakeRGB::isLight() const
{
    return 0.3 * r + 0.59 * g + 0.11 * b > 128.0 / 255.0;
}

double lakeContrast(const LakeRGB &a, const LakeRGB &b)
{
    const double la = a.luminance();
    const double lb = b.luminance();
    // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
