#pragma once

#include "scene/LakeRGB.h"

#include <array>
#include <cstdint>

// The key colours of the scene at one minute of the day.
struct LakeLightStop
{
    std::int64_t minute;
    LakeRGB sky;
    LakeRGB shore;
    LakeRGB lower;
    LakeRGB upper;
    LakeRGB ink;
    LakeRGB accent;
    LakeRGB panel;
};

// Sixteen stops from 04:00 to 19:00, sorted by minute; the first and last are the night set.
const std::array<LakeLightStop, 16> &lakeLightStops();
