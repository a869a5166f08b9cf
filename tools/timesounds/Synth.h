#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace timesounds {

constexpr double twoPi = 6.283185307179586;

// Deterministic random numbers (splitmix64): the same seed makes the same recording everywhere.
class Rng
{
public:
    explicit Rng(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next();
    double uniform(); // [0, 1)
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int below(int n) { return int(next() % std::uint64_t(n)); }
    double noise(); // zero mean, unit variance, roughly Gaussian

private:
    std::uint64_t m_state;
};

// Two channels of float samples.
struct Stereo
{
    int rate = 48000;
    std::vector<float> left;
    std::vector<float> right;

    Stereo(int rate, double seconds);
    std::size_t frames() const { return left.size(); }
    // Mixes a mono sound in at `start` seconds, placed by `pan` (-1 left .. 1 right) with an
    // equal-power law; whatever runs past the end is dropped.
    void add(const std::vector<float> &mono, double start, double pan, double gain);
    // Scales both channels so that the loudest sample reaches `peak`.
    void normalize(double peak);
};

// A second-order filter section (RBJ cookbook).
class Biquad
{
public:
    static Biquad lowPass(double hz, double q, int rate);
    static Biquad highPass(double hz, double q, int rate);
    static Biquad bandPass(double hz, double q, int rate);
    double process(double x);

private:
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// A smooth swell: 0 outside [0, length], rising over `attack`, falling over `release` (sine
// squared edges, so nothing starts or stops with a click).
double envelope(double t, double length, double attack, double release);

// 16-bit PCM WAV, two channels.
bool writeWav(const std::string &path, const Stereo &sound);

} // namespace timesounds
