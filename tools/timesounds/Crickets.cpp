#include "Voices.h"

#include <cmath>

namespace timesounds {
namespace {

// One stridulation pulse: a carrier with a trace of its octave, with smooth edges.
std::vector<float> pulse(double length, double hz, double phase, int rate)
{
    std::vector<float> out(std::size_t(length * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        const double p = twoPi * hz * t + phase;
        out[i] = float(envelope(t, length, 0.003, 0.006) * (std::sin(p) + 0.15 * std::sin(2 * p)));
    }
    return out;
}

// Places something at `at` in every cycle of the file; the carrier phase is fresh each time, so
// the copies that meet in the loop's crossfade do not add up as one louder sound.
template <typename Place> void everyCycle(const Stereo &out, double cycle, double at, Place place)
{
    const double seconds = out.frames() / double(out.rate);
    for (double t = at; t < seconds; t += cycle)
        place(t);
}

struct Chirper
{
    double hz, period, pulseLength, pulseSpacing, gain, pan;
    int pulses;
};

void chirper(Stereo &out, Rng &rng, double cycle, const Chirper &c)
{
    const int count = int(std::lround(cycle / c.period));
    for (int k = 0; k < count; ++k) {
        const double at = k * c.period + rng.range(-0.012, 0.012) + 0.02;
        const double strength = rng.range(0.85, 1.0);
        everyCycle(out, cycle, at, [&](double t) {
            for (int p = 0; p < c.pulses; ++p) {
                // The middle pulses of a chirp are the strongest.
                const double shape = 0.8 + 0.2 * std::sin((p + 0.5) / c.pulses * twoPi / 2);
                out.add(
                    pulse(c.pulseLength, c.hz + rng.range(-20, 20), rng.range(0, twoPi), out.rate),
                    t + p * c.pulseSpacing, c.pan, c.gain * strength * shape);
            }
        });
    }
}

void treeCricket(Stereo &out, Rng &rng, double cycle)
{
    // Long trills with rests between them, at fixed places in the cycle.
    const double trills[][2] = {{0.3, 3.1}, {4.2, 6.9}, {7.8, 10.1}};
    const double period = 0.02; // 50 pulses a second
    for (const auto &span : trills) {
        const double length = std::min(span[1], cycle) - span[0];
        const int count = int(length / period);
        for (int k = 0; k < count; ++k) {
            const double swell = envelope(k * period, length, 0.4, 0.5);
            everyCycle(out, cycle, span[0] + k * period, [&](double t) {
                out.add(pulse(0.011, 3350, rng.range(0, twoPi), out.rate), t, 0.1, 0.22 * swell);
            });
        }
    }
}

void chorus(Stereo &out, Rng &rng)
{
    // Many crickets far off: a narrow band of noise that pulses 30 times a second.
    for (std::vector<float> *channel : {&out.left, &out.right}) {
        Biquad band = Biquad::bandPass(4300, 6, out.rate);
        Biquad narrower = Biquad::bandPass(4300, 6, out.rate);
        const double phase = rng.range(0, twoPi);
        for (std::size_t i = 0; i < channel->size(); ++i) {
            const double t = double(i) / out.rate;
            const double beat = 0.5 + 0.5 * std::sin(twoPi * 30 * t + phase);
            (*channel)[i] += float(0.12 * beat * narrower.process(band.process(rng.noise())));
        }
    }
}

} // namespace

Stereo renderCrickets(double seconds, double cycle, int rate, std::uint64_t seed)
{
    Stereo out(rate, seconds);
    Rng rng(seed);
    chorus(out, rng);
    chirper(out, rng, cycle, {4650, 0.42, 0.016, 0.032, 0.5, -0.35, 4});
    chirper(out, rng, cycle, {5150, 0.525, 0.014, 0.030, 0.32, 0.55, 3});
    treeCricket(out, rng, cycle);
    out.normalize(0.89);
    return out;
}

} // namespace timesounds
