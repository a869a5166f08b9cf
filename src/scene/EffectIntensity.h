#pragma once

#include <QList>

// Turns the volumes of rain, river and tone into the strengths of their pictures.
namespace EffectIntensity {

// sqrt of the volume limited to [0, 1], so quiet layers stay visible; 0 when off or not playing.
double value(double volume, bool enabled = true, bool playing = true);

// Scales the strengths so together they never exceed 2 (times 0.65 with reduced transparency).
QList<double> combined(const QList<double> &values, bool reduceTransparency = false);

} // namespace EffectIntensity
