#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// Deterministic random numbers: the same seed gives the same site on every machine.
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

// Interleaved float samples in -1..1.
struct Sound
{
    int rate = 44100;
    int channels = 2;
    std::vector<float> samples;

    std::size_t frames() const { return samples.size() / std::size_t(channels); }
    double seconds() const { return double(frames()) / rate; }
};

bool writeWav(const std::string &path, const Sound &sound);

// Soft music: a pad of slow chords over a drone on the fundamental, a bell-like melody above,
// and a little reverb. Every other partial lies at or above twice the fundamental.
struct MusicStyle
{
    enum class Mood
    {
        Calm,
        Bright,
        Dark,
        Horror,
        Christmas,
        Japanese
    };
    Mood mood = Mood::Calm;
    double fundamentalHz = 220.0;
    double seconds = 40.0;
    double bpm = 70.0;
    std::uint64_t seed = 1;
};
Sound renderMusic(const MusicStyle &style);

// A soft organ note (fundamental clearly above its two overtones) for quick playback tests.
// segments: (start seconds, frequency) pairs; each lasts until the next one.
Sound renderTestTone(const std::vector<std::pair<double, double>> &segments, double seconds,
                     int rate, int channels);

// A pure tone of exactly `seconds`, with linear fades of `fadeSeconds` at both ends.
Sound renderSolfeggio(double hz, double seconds, double fadeSeconds, int rate);

// Seamless ambience loops: the tail is blended into the head so the file repeats without a click.
Sound renderRain(double seconds, std::uint64_t seed);
Sound renderRiver(double seconds, std::uint64_t seed);

// Noise in one band of frequencies (steep sides, RMS 0.15), mono: a layer that a recording can
// tell apart from tones and other bands.
Sound renderNoiseBand(double lowHz, double highHz, double seconds, int rate, std::uint64_t seed);

} // namespace standin
