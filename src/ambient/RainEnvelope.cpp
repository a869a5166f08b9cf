#include "ambient/RainEnvelope.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace RainEnvelope {

std::pair<float, float> gains(double progress, float volume, float maximumGain)
{
    const double p = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    const float level = maximumGain * volume;
    // NaN fails both comparisons of clamp and would pass through; it must mean silence.
    const float g = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f);
    const double angle = p * std::numbers::pi / 2.0;
    return {float(std::cos(angle)) * g, float(std::sin(angle)) * g};
}

double overlap(double duration)
{
    return std::min(std::max(0.25 * duration, 0.1), 2.0);
}

} // namespace RainEnvelope
