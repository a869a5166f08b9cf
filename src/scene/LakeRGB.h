#pragma once

#include <QColor>

#include <cstdint>

// An sRGB colour as three doubles, nominally 0-1. Plain value; mixing works on the
// gamma-encoded channels, as every colour blend of the scene does.
struct LakeRGB
{
    double r = 0;
    double g = 0;
    double b = 0;

    constexpr LakeRGB() = default;
    constexpr LakeRGB(double red, double green, double blue) : r(red), g(green), b(blue) {}
    static constexpr LakeRGB fromHex(std::uint32_t hex)
    {
        return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0};
    }

    // Moves toward `other` by `amount`: <= 0 keeps this colour, >= 1 or non-finite gives `other`.
    LakeRGB mixed(const LakeRGB &other, double amount) const;
    QColor color(double opacity = 1.0) const;
    // WCAG 2.x relative luminance.
    double luminance() const;
    // 0.3 r + 0.59 g + 0.11 b above 128/255: ink that belongs on a dark ground.
    bool isLight() const;

    friend constexpr bool operator==(const LakeRGB &, const LakeRGB &) = default;
};

// Contrast ratio (L1 + 0.05) / (L2 + 0.05) with L1 the larger luminance.
double lakeContrast(const LakeRGB &a, const LakeRGB &b);
