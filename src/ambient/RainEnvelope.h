#pragma once

#include <utility>

// The seam between two passes of a loop: how loud each pass is while they overlap, and how long
// they overlap.
namespace RainEnvelope {

// Player volumes (outgoing, incoming) at a point of the seam. progress runs 0–1 (NaN counts as 0);
// the level is maximumGain × volume, clamped to 0–1. An equal-power curve: the squares of the
// two always add up to the level's square, so uncorrelated passes keep their loudness.
std::pair<float, float> gains(double progress, float volume, float maximumGain = 0.5f);

// Seconds the two passes overlap for a file of this many seconds: a quarter of the file, at least
// 0.1 s and at most 2 s.
double overlap(double duration);

} // namespace RainEnvelope
