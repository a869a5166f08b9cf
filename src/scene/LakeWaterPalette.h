#pragma once

#include "scene/LakeRGB.h"

// Water colours (rain, rain rings, river) for a light position: 0 night, 0.5 dawn or dusk, 1 day.
struct LakeWaterPalette
{
    double position = 1;

    explicit LakeWaterPalette(double lightPosition) : position(lightPosition) {}

    double daylight() const;
    double rainRippleGlow() const;

    LakeRGB rainRGB() const;
    LakeRGB rainRippleRGB() const;
    LakeRGB riverNearRGB() const;
    LakeRGB riverFarRGB() const;
    QColor rain() const { return rainRGB().color(); }
    QColor rainRipple() const { return rainRippleRGB().color(); }
    QColor riverNear() const { return riverNearRGB().color(); }
    QColor riverFar() const { return riverFarRGB().color(); }

    // Night -> dawn over positions 0-0.5, dawn -> day over 0.5-1, each eased by smoothstep.
    LakeRGB chroma(const LakeRGB &night, const LakeRGB &dawn, const LakeRGB &day) const;
};

namespace LakeMath {
// Limited to [0, 1]; a value that is not a finite number counts as 1.
double clamp01(double x);
double smoothstep(double a);
} // namespace LakeMath
