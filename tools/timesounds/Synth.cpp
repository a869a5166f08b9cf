/*
 * Supplies the signal tools behind the recordings: seeded random numbers, a stereo mix buffer,
 * filters, a fade shape and a WAV writer. Mixing adds floats without a limit, so levels may pass
 * full scale until normalize rescales them; writeWav clamps whatever is still beyond it. The
 * generator and the filters carry state from call to call, so results depend on call order and
 * each independent signal needs its own filter.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace timesounds {

std::uint64_t Rng::next()
{
    // The state only steps by a constant, wrapping modulo 2^64; the scrambling works on a copy.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Rng::uniform()
{
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
    // stays below 1.
    return double(next() >> 11) * (1.0 / 9007199254740992.0);
}

double Rng::noise()
{
    // Sum of four uniforms, scaled to unit variance: close enough to Gaussian for a noise bed.
    double sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += uniform();
    // Four uniforms have mean 2 and variance 4/12, hence the shift by 2 and the factor sqrt(3).
    return (sum - 2.0) * std::sqrt(3.0);
}

Stereo::Stereo(int rate, double seconds)
    : rate(rate), left(std::size_t(seconds * rate), 0.0f), right(left.size(), 0.0f)
{}

void Stereo::add(const std::vector<float> &mono, double start, double pan, double gain)
{
    // Maps pan -1..1 to an angle of 0..pi/2. Centre gives pi/4, about 0.707 of the gain on each
    // side, so the squares still sum to the gain squared.
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * twoPi / 8.0;
    const float l = float(gain * std::cos(angle));
    const float r = float(gain * std::sin(angle));
    const long first = std::lround(start * rate);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        const long at = first + long(i);
        // A sound starting before frame 0 loses only its early samples; this test must precede the
        // unsigned cast.
        if (at < 0)
            continue;
        if (std::size_t(at) >= frames())
            break;
        left[std::size_t(at)] += mono[i] * l;
        right[std::size_t(at)] += mono[i] * r;
    }
}

void Stereo::normalize(double peak)
{
    float loudest = 0.0f;
    for (std::size_t i = 0; i < frames(); ++i)
        loudest = std::max({loudest, std::fabs(left[i]), std::fabs(right[i])});
    // Silence has no peak to scale, and dividing by it would fail.
    if (loudest <= 0.0f)
        return;
    const float scale = float(peak / loudest);
    for (std::size_t i = 0; i < frames(); ++i) {
        left[i] *= scale;
        right[i] *= scale;
    }
}

Biquad Biquad::lowPass(double hz, double q, int rate)
{
    const double w = twoPi * hz / rate, alpha = std::sin(w) / (2 * q), cw = std::cos(w);
    Biquad f;
    const double a0 = 1 + alpha;
    // Dividing by a0 here lets process() skip that division on every sample.
    f.b0 = (1 - cw) / 2 / a0;
    f.b1 = (1 - cw) / a0;
    f.b2 = (1 - cw) / 2 / a0;
    f.a1 = -2 * cw / a0;
    f.a2 = (1 - alpha) / a0;
    return f;
}

Biquad Biquad::highPass(double hz, double q, int rate)
{
    const double w = twoPi * hz / rate, alpha = std::sin(w) / (2 * q), cw = std::cos(w);
    Biquad f;
    const double a0 = 1 + alpha;
    f.b0 = (1 + cw) / 2 / a0;
    f.b1 = -(1 + cw) / a0;
    f.b2 = (1 + cw) / 2 / a0;
    f.a1 = -2 * cw / a0;
    f.a2 = (1 - alpha) / a0;
    return f;
}

Biquad Biquad::bandPass(double hz, double q, int rate)
{
    const double w = twoPi * hz / rate, alpha = std::sin(w) / (2 * q), cw = std::cos(w);
    Biquad f;
    const double a0 = 1 + alpha;
    f.b0 = alpha / a0;
    f.b1 = 0;
    f.b2 = -alpha / a0;
    f.a1 = -2 * cw / a0;
    f.a2 = (1 - alpha) / a0;
    return f;
}

double Biquad::process(double x)
{
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

double envelope(double t, double length, double attack, double release)
{
    // Beyond the ends the squared sine would rise again, so the cut is explicit. A zero attack or
    // release never reaches its division below.
    if (t <= 0 || t >= length)
        return 0;
    double g = 1;
    if (t < attack)
        g = std::pow(std::sin(t / attack * twoPi / 4), 2);
    if (length - t < release)
        g = std::min(g, std::pow(std::sin((length - t) / release * twoPi / 4), 2));
    return g;
}

static void put16(std::FILE *f, unsigned v)
{
    const unsigned char b[2] = {static_cast<unsigned char>(v & 0xff),
                                static_cast<unsigned char>((v >> 8) & 0xff)};
    std::fwrite(b, 1, 2, f);
}

static void put32(std::FILE *f, unsigned v)
{
    put16(f, v & 0xffff);
    put16(f, v >> 16);
}

bool writeWav(const std::string &path, const Stereo &sound)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const unsigned channels = 2, bytesPerSample = 2;
    const unsigned dataBytes = unsigned(sound.frames() * channels * bytesPerSample);
    std::fwrite("RIFF", 1, 4, f);
    // The 36 covers "WAVE" (4), the format chunk (8 + 16) and the data chunk's header (8).
    put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1); // PCM
    put16(f, channels);
    put32(f, unsigned(sound.rate));
    put32(f, unsigned(sound.rate) * channels * bytesPerSample);
    put16(f, channels * bytesPerSample);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytes);
    for (std::size_t i = 0; i < sound.frames(); ++i) {
        for (float v : {sound.left[i], sound.right[i]}) {
            const long s = std::lround(std::clamp(double(v), -1.0, 1.0) * 32767.0);
            put16(f, unsigned(s) & 0xffff);
        }
    }
    // The error flag must be read before closing; fclose can still fail while flushing, so both
    // results count.
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

} // namespace timesounds
