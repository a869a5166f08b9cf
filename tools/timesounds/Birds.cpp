/*
 * Builds a birdsong scene by adding synthesized voices into one stereo buffer. Each bird picks
 * random start times, renders its notes as mono samples from a pitch curve and a loudness curve,
 * and mixes them in at its own pan and gain. The voices draw from one random generator in turn, so
 * adding or moving a single draw changes what follows for the same seed. Peak scaling comes last,
 * so gains here only set the balance between voices.
 */
#include "Voices.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace timesounds {
namespace {

using Curve = std::function<double(double)>;

// A sung note: a sine whose pitch follows `hz(t)`, with a little of its second and third
// harmonics, shaped by `amp(t)`.
std::vector<float> note(double seconds, int rate, const Curve &hz, const Curve &amp)
{
    std::vector<float> out(std::size_t(seconds * rate));
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        // Phase is summed sample by sample because the pitch moves; multiplying the current pitch
        // by t would bend glides away from their curve. At 48000 samples a second, 4800 Hz adds a
        // tenth of a turn each step.
        phase += twoPi * hz(t) / rate;
        const double s = std::sin(phase) + 0.06 * std::sin(2 * phase) + 0.01 * std::sin(3 * phase);
        out[i] = float(amp(t) * s);
    }
    return out;
}

// A glide from f0 to f1 that starts and ends gently.
Curve glide(double f0, double f1, double length)
{
    // Captures by value, since the returned curve outlives these parameters. A quarter of the way
    // along, the pitch has covered only about 0.16 of the distance; past the end it holds f1.
    return [=](double t) {
        const double x = std::clamp(t / length, 0.0, 1.0);
        return f0 + (f1 - f0) * x * x * (3 - 2 * x);
    };
}

std::vector<float> lowPassed(std::vector<float> sound, double hz, int rate)
{
    Biquad f = Biquad::lowPass(hz, 0.707, rate);
    for (float &v : sound)
        v = float(f.process(v));
    return sound;
}

struct WarblerNote
{
    double length, gap, f0, f1, gain;
};
using Motif = std::vector<WarblerNote>;

Motif makeMotif(Rng &rng)
{
    Motif motif(std::size_t(5 + rng.below(5)));
    for (WarblerNote &n : motif) {
        n.length = rng.range(0.05, 0.14);
        n.gap = rng.range(0.02, 0.07);
        n.f0 = rng.range(2600, 4600);
        // The end pitch is relative to the start, so a note may fall to 0.75 of it or rise towards
        // 1.3 times it.
        n.f1 = n.f0 * rng.range(0.75, 1.3);
        n.gain = rng.range(0.6, 1.0);
    }
    return motif;
}

void warbler(Stereo &out, Rng &rng)
{
    // A bird repeats a few phrases of its own, not endless new ones.
    const std::vector<Motif> motifs = {makeMotif(rng), makeMotif(rng), makeMotif(rng)};
    // Steps run from phrase start to phrase start. The longest phrase, nine notes of at most 0.21
    // s with their gaps, stays under 1.9 s, so the 2.8 s minimum keeps phrases apart.
    for (double at = rng.range(0.3, 1.0); at < out.frames() / double(out.rate);
         at += rng.range(2.8, 4.2)) {
        double t = at;
        for (const WarblerNote &n : motifs[std::size_t(rng.below(3))]) {
            out.add(note(n.length, out.rate, glide(n.f0, n.f1, n.length),
                         [&](double x) { return n.gain * envelope(x, n.length, 0.008, 0.02); }),
                    t, -0.35, 0.8);
            t += n.length + n.gap;
        }
    }
}

void trill(Stereo &out, Rng &rng)
{
    for (double at = rng.range(1.5, 2.5); at < out.frames() / double(out.rate);
         at += rng.range(4.5, 6.0)) {
        const int count = 14 + rng.below(9);
        const double rate = rng.range(16, 20);
        const double top = rng.range(5300, 5900);
        // The half step below keeps the first and last notes from being silent: with 14 notes the
        // first gets sin(pi / 28), about 0.11.
        for (int k = 0; k < count; ++k) {
            // Swells and fades over the trill.
            const double swell = std::sin((k + 0.5) / count * twoPi / 2);
            const double length = 0.03;
            out.add(note(length, out.rate, glide(top, top - 1200, length),
                         [&](double x) { return swell * envelope(x, length, 0.004, 0.015); }),
                    at + k / rate, 0.45, 0.55);
        }
    }
}

void whistler(Stereo &out, Rng &rng)
{
    for (double at = rng.range(0.8, 2.0); at < out.frames() / double(out.rate);
         at += rng.range(3.5, 5.5)) {
        // One factor scales both notes, so the interval between them survives the random shift.
        const double lift = rng.range(0.95, 1.05);
        const double first = 0.28, second = 0.38;
        auto tee = note(first, out.rate, glide(3300 * lift, 3450 * lift, first),
                        [&](double x) { return envelope(x, first, 0.03, 0.06); });
        auto yoo = note(
            second, out.rate,
            [&](double x) {
                return glide(3700 * lift, 2600 * lift, second)(x) + 35 * std::sin(twoPi * 7 * x);
            },
            [&](double x) { return envelope(x, second, 0.03, 0.12); });
        // Further away: softer and duller.
        out.add(lowPassed(tee, 5000, out.rate), at, -0.7, 0.35);
        out.add(lowPassed(yoo, 5000, out.rate), at + first + 0.08, -0.7, 0.35);
    }
}

void chips(Stereo &out, Rng &rng)
{
    for (double at = rng.range(0.5, 1.5); at < out.frames() / double(out.rate);
         at += rng.range(2.0, 4.0)) {
        const int count = 2 + rng.below(2);
        for (int k = 0; k < count; ++k) {
            const double length = 0.025;
            out.add(note(length, out.rate, glide(6500, 5800, length),
                         [&](double x) { return envelope(x, length, 0.003, 0.012); }),
                    at + k * 0.09, 0.75, 0.3);
        }
    }
}

void air(Stereo &out, Rng &rng)
{
    // Separate filters and fresh noise keep the two sides unrelated.
    for (std::vector<float> *channel : {&out.left, &out.right}) {
        Biquad low = Biquad::lowPass(900, 0.707, out.rate);
        Biquad high = Biquad::highPass(120, 0.707, out.rate);
        const double drift = rng.range(0, twoPi);
        for (std::size_t i = 0; i < channel->size(); ++i) {
            const double t = double(i) / out.rate;
            const double level = 0.012 * (0.8 + 0.2 * std::sin(twoPi * 0.1 * t + drift));
            (*channel)[i] += float(level * high.process(low.process(rng.noise())));
        }
    }
}

} // namespace

Stereo renderBirds(double seconds, int rate, std::uint64_t seed)
{
    Stereo out(rate, seconds);
    Rng rng(seed);
    air(out, rng);
    warbler(out, rng);
    trill(out, rng);
    whistler(out, rng);
    chips(out, rng);
    out.normalize(0.8);
    return out;
}

} // namespace timesounds
