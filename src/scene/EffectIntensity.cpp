/*
 * Turns layer volumes into drawing strengths and scales a group of strengths down together when
 * their sum passes 2.
 */
#include "scene/EffectIntensity.h"

#include <algorithm>
#include <cmath>

double EffectIntensity::value(double volume, bool enabled, bool playing)
{
    if (!std::isfinite(volume) || !enabled || !playing)
        return 0;
    return std::sqrt(std::clamp(volume, 0.0, 1.0));
}

QList<double> EffectIntensity::combined(const QList<double> &values, bool reduceTransparency)
{
    QList<double> limited;
    limited.reserve(values.size());
    double sum = 0;
    for (double v : values) {
        // Infinity counts as 0 here, not as 1.
        const double c = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
        limited.append(c);
        sum += c;
    }
    // Strengths 1, 1 and 1 sum to 3, so each becomes 2/3.
    double factor = sum > 2 ? 2 / sum : 1;
    if (reduceTransparency)
        factor *= 0.65;
    for (double &v : limited)
        v *= factor;
    return limited;
}
