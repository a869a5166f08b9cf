/*
 * Mixes the water colours for a light position. Colours pass through chroma, which blends three
 * key colours, while daylight and rainRippleGlow give plain weights on the same eased scale.
 */
#include "scene/LakeWaterPalette.h"

#include <algorithm>
#include <cmath>

double LakeMath::clamp01(double x)
{
    if (!std::isfinite(x))
        return 1;
    return std::clamp(x, 0.0, 1.0);
}

double LakeMath::smoothstep(double a)
{
    // Expects 0-1, hence the clamp01 in the callers; 0.25 gives 0.15625 and 0.5 gives 0.5.
    return a * a * (3 - 2 * a);
}

using LakeMath::clamp01;
using LakeMath::smoothstep;

double LakeWaterPalette::daylight() const
{
    // Already full at position 0.5, so dawn counts as day here.
    return smoothstep(clamp01(2 * position));
}

double LakeWaterPalette::rainRippleGlow() const
{
    return 1 - smoothstep(clamp01(position / 0.2));
}

LakeRGB LakeWaterPalette::chroma(const LakeRGB &night, const LakeRGB &dawn,
                                 const LakeRGB &day) const
{
    // Without this test minus infinity would take the first branch, be clamped to 1 and come out
    // as dawn.
    if (!std::isfinite(position))
        return day;
    if (position <= 0.5)
        return night.mixed(dawn, smoothstep(clamp01(2 * position)));
    return dawn.mixed(day, smoothstep(clamp01(2 * (position - 0.5))));
}

LakeRGB LakeWaterPalette::rainRGB() const
{
    return chroma(LakeRGB::fromHex(0xB3D0DA), LakeRGB::fromHex(0x7E687B), {0.18, 0.38, 0.53});
}

LakeRGB LakeWaterPalette::rainRippleRGB() const
{
    return chroma(LakeRGB::fromHex(0xBFD9DF), LakeRGB::fromHex(0x886E7D), {0.24, 0.36, 0.46});
}

LakeRGB LakeWaterPalette::riverNearRGB() const
{
    return chroma(LakeRGB::fromHex(0x91C0CB), LakeRGB::fromHex(0x9D879F), {0.26, 0.55, 0.65});
}

LakeRGB LakeWaterPalette::riverFarRGB() const
{
    return chroma(LakeRGB::fromHex(0x507A82), LakeRGB::fromHex(0xB89DB2), {0.38, 0.66, 0.73});
}
