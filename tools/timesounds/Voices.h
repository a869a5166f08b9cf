#pragma once

#include "Synth.h"

namespace timesounds {

// Birdsong at dawn: a warbler's phrases, a trill, a distant two-note whistle and a few chip
// calls, over a very soft bed of moving air.
Stereo renderBirds(double seconds, int rate, std::uint64_t seed);

// A summer night: two chirping crickets, a tree cricket's long pulsed trills and a faint chorus
// further off. Every rhythm repeats after `cycle` seconds (the file's length less the loop's
// crossfade), so where the player folds the file's head into its tail the pulses line up.
Stereo renderCrickets(double seconds, double cycle, int rate, std::uint64_t seed);

} // namespace timesounds
