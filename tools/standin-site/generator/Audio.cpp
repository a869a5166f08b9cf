/*
 * Synthesises music, test tones, rain, river and noise in memory and writes them as 16-bit PCM
 * WAV. The render functions fill a Sound with interleaved float samples, which writeWav clamps and
 * converts. Music is layered into separate left and right buffers, then gets reverb, fades and a
 * common peak level; rain and river are rendered one second too long so that closeLoop can fold
 * the surplus into the start. Random values come from one Rng seeded per call, so the order of
 * draws is part of the result: adding or moving one changes what follows.
 */
#include "Audio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace standin {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

// One cycle of a waveform, read with linear interpolation; far cheaper than sin() per partial.
class Table
{
public:
    static constexpr int size = 4096;

    // partials[n] is the strength of harmonic n + 1, so {1.0, 0.42} is a fundamental with a second
    // harmonic at 42%. The cycle is then scaled to a peak of 1, which needs at least one partial
    // that is not zero.
    explicit Table(const std::vector<double> &partials)
    {
        double peak = 0.0;
        // Runs to `size` inclusive: the extra entry repeats the start of the cycle, so at() can
        // read i + 1 from the last slot without wrapping.
        for (int i = 0; i <= size; ++i) {
            double x = twoPi * i / size;
            double v = 0.0;
            for (std::size_t n = 0; n < partials.size(); ++n)
                v += partials[n] * std::sin(double(n + 1) * x);
            m_values[std::size_t(i)] = float(v);
            peak = std::max(peak, std::abs(v));
        }
        for (float &v : m_values)
            v = float(v / peak);
    }

    // Phase is in cycles and must lie in [0, 1). At 0.25 the position is 1024, the top of a sine;
    // at 1.0 the i + 1 read would fall outside the array.
    float at(double phase) const
    {
        double p = phase * size;
        int i = int(p);
        float f = float(p - i);
        return m_values[std::size_t(i)] +
               f * (m_values[std::size_t(i) + 1] - m_values[std::size_t(i)]);
    }

private:
    std::array<float, size + 1> m_values{};
};

const Table &sineTable()
{
    // Built on the first call and kept, so callers may hold the reference for as long as they
    // like.
    static const Table table({1.0});
    return table;
}

const Table &padTable()
{
    static const Table table({1.0, 0.42, 0.2, 0.11, 0.05, 0.025});
    return table;
}

// Keeps its position in cycles, not radians: 441 Hz at 44100 samples per second gives a step of
// 0.01.
struct Oscillator
{
    double phase = 0.0;
    double step = 0.0;

    void setFrequency(double hz, int rate) { step = hz / rate; }
    float next(const Table &table)
    {
        float v = table.at(phase);
        phase += step;
        // Wrapping after every step keeps the phase in the range Table::at needs.
        phase -= std::floor(phase);
        return v;
    }
};

// Smooth ramp from 0 to 1 that is flat at both ends. Input outside [0, 1] is clamped, so callers
// can pass times before or after a fade.
double raisedCosine(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
}

// The same curve from the sine table (sin^2 of a quarter turn), for per-sample envelopes.
float fastRaisedCosine(double x)
{
    float s = sineTable().at(std::clamp(x, 0.0, 1.0) * 0.25 * 0.99999);
    return s * s;
}

// A small Schroeder reverb (four damped combs, two all-passes), one per channel.
class Reverb
{
public:
    // The delay lengths are given for 44100 Hz and scaled to the rate. `spread` lengthens every
    // line by a few samples, so two instances with different spreads ring differently and the echo
    // sounds wide. The rate must leave each line at least one sample long.
    Reverb(int rate, int spread)
    {
        const double scale = rate / 44100.0;
        for (int d : {1116, 1188, 1277, 1356})
            m_combs.push_back({std::vector<float>(std::size_t((d + spread) * scale)), 0, 0.f});
        for (int d : {556, 441})
            m_allpasses.push_back({std::vector<float>(std::size_t((d + spread) * scale)), 0, 0.f});
    }

    // Returns only the reverberated signal; the caller mixes it with the dry one. The combs run
    // side by side on the same input, then the all-passes run one after the other on their
    // average.
    float process(float in)
    {
        float out = 0.f;
        for (Line &c : m_combs) {
            // The slot about to be overwritten holds the oldest sample, so reading it first gives
            // a delay of the whole buffer length.
            float y = c.buffer[c.pos];
            // A low-pass inside the feedback path makes high frequencies die away sooner. Its
            // weights add up to 1, so the loop gain stays at 0.82 or less and the echo decays.
            c.state = y * 0.7f + c.state * 0.3f;
            c.buffer[c.pos] = in + c.state * 0.82f;
            if (++c.pos == c.buffer.size())
                c.pos = 0;
            out += y;
        }
        out *= 0.25f;
        for (Line &a : m_allpasses) {
            float y = a.buffer[a.pos];
            a.buffer[a.pos] = out + y * 0.5f;
            if (++a.pos == a.buffer.size())
                a.pos = 0;
            out = y - out * 0.5f;
        }
        return out;
    }

private:
    struct Line
    {
        std::vector<float> buffer;
        std::size_t pos;
        // The low-pass memory of a comb; the all-passes leave it at zero.
        float state;
    };
    std::vector<Line> m_combs;
    std::vector<Line> m_allpasses;
};

// Second-order filter with two state values. The default coefficients pass the input through
// unchanged. Copying a filter copies its state too, so each channel or stage needs its own
// instance.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    // The gain is 1 at hz and falls off on both sides; the band is about hz / q wide, so 650 Hz
    // with q 2 spans roughly 325 Hz. hz must stay below half the rate.
    static Biquad bandPass(double hz, double q, int rate)
    {
        double w = twoPi * hz / rate;
        double alpha = std::sin(w) / (2.0 * q);
        double a0 = 1.0 + alpha;
        Biquad f;
        f.b0 = alpha / a0;
        f.b1 = 0.0;
        f.b2 = -alpha / a0;
        f.a1 = -2.0 * std::cos(w) / a0;
        f.a2 = (1.0 - alpha) / a0;
        return f;
    }

    double process(double x)
    {
        double y = b0 * x + z1;
        // z1 needs the old z2, so these two updates cannot change places.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Slowly wandering gain in [lo, hi]: random targets approached smoothly.
class Drift
{
public:
    // Keeps a reference to the caller's Rng, which must outlive it, and shares its sequence with
    // whatever else draws from it.
    Drift(Rng &rng, double lo, double hi, double secondsPerTarget, int rate)
        : m_rng(rng), m_lo(lo), m_hi(hi), m_coeff(1.0 / (secondsPerTarget * rate)),
          m_hold(int(secondsPerTarget * rate))
    {
        m_value = m_target = rng.range(lo, hi);
    }

    double next()
    {
        // The count starts at zero, so the first call already picks a new target.
        if (--m_count <= 0) {
            m_target = m_rng.range(m_lo, m_hi);
            m_count = m_hold;
        }
        // Covers 3 / hold of the remaining distance per sample, so about 5% (e^-3) of the gap is
        // left when the next target is drawn. Each step goes only part of the way to a target
        // within [lo, hi], so the value stays in that range.
        m_value += (m_target - m_value) * m_coeff * 3.0;
        return m_value;
    }

private:
    Rng &m_rng;
    double m_lo, m_hi, m_coeff;
    int m_hold;
    int m_count = 0;
    double m_value, m_target;
};

// Scales up as well as down: a loudest sample of 0.25 with a wanted peak of 0.5 gives gain 2. One
// gain for all channels keeps their balance, and silence is left alone to avoid dividing by zero.
void normalisePeak(Sound &sound, double peak)
{
    float max = 0.f;
    for (float v : sound.samples)
        max = std::max(max, std::abs(v));
    if (max <= 0.f)
        return;
    float gain = float(peak / max);
    for (float &v : sound.samples)
        v *= gain;
}

// Blends the extra tail (frames past `frames`) into the head so the loop repeats seamlessly.
void closeLoop(Sound &sound, std::size_t frames, std::size_t blend)
{
    // Expects frames + blend frames in the buffer. At i = 0 the head counts 0 and the tail 1, so
    // the loop starts with the very frame that followed its last one. The sine and cosine weights
    // keep the summed power constant, which suits noise whose head and tail are unrelated.
    const std::size_t ch = std::size_t(sound.channels);
    for (std::size_t i = 0; i < blend; ++i) {
        double x = double(i) / double(blend);
        float head = float(std::sin(x * std::numbers::pi / 2));
        float tail = float(std::cos(x * std::numbers::pi / 2));
        for (std::size_t c = 0; c < ch; ++c) {
            float &h = sound.samples[i * ch + c];
            h = h * head + sound.samples[(frames + i) * ch + c] * tail;
        }
    }
    sound.samples.resize(frames * ch);
}

struct Scale
{
    std::vector<int> steps;       // semitones within the octave
    std::vector<int> progression; // chord roots as scale degrees
};

// The moods with several options use up one draw, Horror and Japanese none, so the same seed
// continues differently from here.
Scale scaleFor(MusicStyle::Mood mood, Rng &rng)
{
    const std::vector<int> major{0, 2, 4, 5, 7, 9, 11};
    const std::vector<int> minor{0, 2, 3, 5, 7, 8, 10};
    switch (mood) {
    case MusicStyle::Mood::Bright:
    case MusicStyle::Mood::Christmas: {
        const std::vector<std::vector<int>> options{{0, 4, 5, 3}, {0, 3, 0, 4}, {5, 3, 0, 4}};
        return {major, options[std::size_t(rng.below(int(options.size())))]};
    }
    case MusicStyle::Mood::Calm: {
        const std::vector<std::vector<int>> options{{0, 5, 3, 4}, {0, 2, 3, 0}, {3, 0, 5, 4}};
        return {major, options[std::size_t(rng.below(int(options.size())))]};
    }
    case MusicStyle::Mood::Dark: {
        const std::vector<std::vector<int>> options{{0, 5, 2, 6}, {0, 3, 0, 4}, {0, 5, 3, 4}};
        return {minor, options[std::size_t(rng.below(int(options.size())))]};
    }
    case MusicStyle::Mood::Horror:
        return {{0, 1, 3, 5, 6, 8, 10}, {0, 1, 0, 4}};
    case MusicStyle::Mood::Japanese:
        return {{0, 2, 5, 7, 9}, {0, 2, 1, 3}};
    }
    return {major, {0, 3, 4, 0}};
}

// Degrees may run past the scale in either direction, hence the division that rounds down. In
// major, degree 8 is octave 1, step 1, giving 14; degree -1 is octave -1, step 6, giving 11 - 12 =
// -1.
int semitonesOf(const Scale &scale, int degree)
{
    const int n = int(scale.steps.size());
    int octave = degree >= 0 ? degree / n : -((-degree + n - 1) / n);
    return scale.steps[std::size_t(degree - octave * n)] + 12 * octave;
}

} // namespace

// SplitMix64: the state only advances by a fixed odd constant and the output is mixed from it, so
// any seed works, zero included.
std::uint64_t Rng::next()
{
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Rng::uniform()
{
    // The top 53 bits fill a double's precision exactly; divided by 2^53 they give a value in [0,
    // 1).
    return double(next() >> 11) * (1.0 / 9007199254740992.0);
}

double Rng::noise()
{
    // Sum of four uniforms: close enough to Gaussian for noise, and much cheaper.
    std::uint64_t r = next();
    // One 64-bit draw supplies all four uniforms, 16 bits each.
    double sum = 0.0;
    for (int i = 0; i < 4; ++i, r >>= 16)
        sum += double(r & 0xffff) / 65535.0;
    // The sum has mean 2 and variance 4/12, so subtracting 2 and multiplying by the square root of
    // 3 gives mean 0 and variance 1. Values never pass about ±3.46.
    return (sum - 2.0) * 1.7320508;
}

bool writeWav(const std::string &path, const Sound &sound)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // Two bytes per sample. The WAV size fields have 32 bits, so the sound must stay below 4 GiB.
    const std::uint32_t dataBytes = std::uint32_t(sound.samples.size() * 2);
    // Bytes are written one by one, lowest first, because WAV is little-endian whatever the host
    // is.
    auto u32 = [&](std::uint32_t v) {
        unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [&](std::uint16_t v) {
        unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8 is 36, plus the
    // data.
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(std::uint16_t(sound.channels));
    u32(std::uint32_t(sound.rate));
    u32(std::uint32_t(sound.rate * sound.channels * 2));
    u16(std::uint16_t(sound.channels * 2));
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    std::vector<unsigned char> pcm(sound.samples.size() * 2);
    for (std::size_t i = 0; i < sound.samples.size(); ++i) {
        // Clamping comes before scaling, so a sample beyond ±1 flattens at ±32767 and does not
        // wrap round to the opposite sign.
        long v = std::lround(std::clamp(sound.samples[i], -1.f, 1.f) * 32767.f);
        pcm[2 * i] = uint8_t(v & 0xff);
        pcm[2 * i + 1] = uint8_t((v >> 8) & 0xff);
    }
    std::fwrite(pcm.data(), 1, pcm.size(), f);
    return std::fclose(f) == 0;
}

// Builds the piece from drone, pad and melody, all tuned from style.fundamentalHz. The bpm must be
// above zero, and a chord lasts eight beats: 8 s at 60 bpm.
Sound renderMusic(const MusicStyle &style)
{
    Sound out;
    out.rate = 44100;
    out.channels = 2;
    const int rate = out.rate;
    const std::size_t frames = std::size_t(style.seconds * rate);
    std::vector<float> left(frames), right(frames);
    Rng rng(style.seed);
    const Scale scale = scaleFor(style.mood, rng);
    const double f0 = style.fundamentalHz;
    const double beat = 60.0 / style.bpm;
    const double chordSeconds = beat * 8.0;

    const Table &sine = sineTable();
    const Table &pad = padTable();
    // Linear panning: 0 is left, 1 is right, and the two shares always add up to v.
    auto add = [&](std::size_t i, float v, float pan) {
        left[i] += v * (1.f - pan);
        right[i] += v * pan;
    };

    // Drone on the fundamental: the frequency tests recognise each file by.
    {
        Oscillator root, octave;
        root.setFrequency(f0, rate);
        octave.setFrequency(2.0 * f0, rate);
        Oscillator swellLfo;
        swellLfo.setFrequency(0.05, rate);
        for (std::size_t i = 0; i < frames; ++i) {
            float swell = 1.f + 0.12f * swellLfo.next(sine);
            float v = (0.05f * root.next(sine) + 0.008f * octave.next(sine)) * swell;
            add(i, v, 0.5f);
        }
    }

    // Pad: slow chords an octave and more above the drone.
    const double attack = 1.6, release = 2.2;
    const bool horror = style.mood == MusicStyle::Mood::Horror;
    for (int k = 0; k * chordSeconds < style.seconds; ++k) {
        const int root = scale.progression[std::size_t(k) % scale.progression.size()];
        // Takes every other scale degree to stack a triad: root 3 in major uses degrees 3, 5 and
        // 7, which are 5, 9 and 12 semitones.
        std::vector<int> semis{semitonesOf(scale, root), semitonesOf(scale, root + 2),
                               semitonesOf(scale, root + 4)};
        // A note one semitone above the chord's root clashes with it on purpose of the mood.
        if (horror)
            semis.push_back(semis[0] + 1);
        if (rng.uniform() < 0.4)
            semis.push_back(semis[0] + 12);
        const std::size_t begin = std::size_t(k * chordSeconds * rate);
        // The release runs on past the chord's end, so each chord fades out beneath the next one's
        // attack. The last is cut at the end of the buffer.
        const std::size_t end =
            std::min(frames, std::size_t((k + 1) * chordSeconds * rate + release * rate));
        for (int s : semis) {
            while (s < 0)
                s += 12;
            const double hz = 2.0 * f0 * std::pow(2.0, s / 12.0);
            Oscillator a, b;
            // Two voices a hair apart beat slowly against each other: around 400 Hz they differ by
            // about 1.4 Hz. The random phases below keep the voices from starting in step.
            a.setFrequency(hz * 1.0017, rate);
            b.setFrequency(hz / 1.0017, rate);
            a.phase = rng.uniform();
            b.phase = rng.uniform();
            const float pan = float(rng.range(0.25, 0.75));
            Oscillator lfo;
            lfo.setFrequency(rng.range(0.08, 0.2), rate);
            lfo.phase = rng.uniform();
            const float level = horror ? 0.045f : 0.052f;
            const std::size_t attackEnd = begin + std::size_t(attack * rate);
            const std::size_t releaseStart = std::size_t((k + 1) * chordSeconds * rate);
            for (std::size_t i = begin; i < end; ++i) {
                float env = 1.f;
                if (i < attackEnd)
                    env = fastRaisedCosine(double(i - begin) / (attack * rate));
                else if (i >= releaseStart)
                    env = 1.f - fastRaisedCosine(double(i - releaseStart) / (release * rate));
                env *= 1.f + 0.15f * lfo.next(sine);
                add(i, env * level * (a.next(pad) + b.next(pad)), pan);
            }
        }
    }

    // Melody: sparse bell-like notes, a random walk on the scale two octaves up.
    {
        const double decay = horror ? 2.2 : 1.1;
        const double bellPartial = style.mood == MusicStyle::Mood::Christmas ? 0.18 : 0.0;
        // Chance that a slot stays silent; time moves on by the slot's beats either way.
        const double rest = style.mood == MusicStyle::Mood::Bright ? 0.25 : 0.45;
        int degree = int(scale.steps.size());
        double t = beat * 4.0;
        // No note begins in the last three seconds, where the closing fade runs.
        while (t < style.seconds - 3.0) {
            const int beats = 1 + rng.below(3);
            if (rng.uniform() > rest) {
                // Moves by at most two degrees and stays within two octaves of the scale.
                degree = std::clamp(degree + rng.below(5) - 2, 0, int(scale.steps.size()) * 2);
                const double hz = 4.0 * f0 * std::pow(2.0, semitonesOf(scale, degree) / 12.0);
                const std::size_t begin = std::size_t(t * rate);
                // After five decay constants the note is down to about 0.7%, so cutting it there
                // is barely audible.
                const std::size_t end = std::min(frames, begin + std::size_t(decay * 5.0 * rate));
                Oscillator o1, o2, o3;
                o1.setFrequency(hz, rate);
                o2.setFrequency(2.0 * hz, rate);
                o3.setFrequency(2.76 * hz, rate);
                const float pan = float(rng.range(0.3, 0.7));
                const float level = float(rng.range(0.08, 0.11));
                // Exponential curves as running products: exp() per sample is the slow part.
                const double kAttack = std::exp(-1.0 / (0.012 * rate)),
                             kDecay = std::exp(-1.0 / (decay * rate));
                const double k2 = std::exp(-1.0 / (0.35 * rate)),
                             k3 = std::exp(-1.0 / (0.5 * rate));
                // attackLeft shrinks from 1, so 1 - attackLeft rises to 63% in 12 ms. The upper
                // partials have their own decay on top of body's, so a note starts bright and
                // mellows.
                double attackLeft = 1.0, body = 1.0, second = 0.25, bell = bellPartial;
                for (std::size_t i = begin; i < end; ++i) {
                    double env = (1.0 - attackLeft) * body;
                    double v = o1.next(sine) + second * o2.next(sine) + bell * o3.next(sine);
                    add(i, float(env * v) * level, pan);
                    attackLeft *= kAttack;
                    body *= kDecay;
                    second *= k2;
                    bell *= k3;
                }
            }
            t += beats * beat;
        }
    }

    Reverb reverbL(rate, 0), reverbR(rate, 23);
    const double fadeIn = 2.0, fadeOut = 3.0;
    out.samples.resize(frames * 2);
    const std::size_t fadeInEnd = std::size_t(fadeIn * rate);
    // The inner min keeps the unsigned subtraction from wrapping when the piece is shorter than
    // the fade.
    const std::size_t fadeOutStart = frames - std::min(frames, std::size_t(fadeOut * rate));
    for (std::size_t i = 0; i < frames; ++i) {
        float g = 1.f;
        if (i < fadeInEnd || i >= fadeOutStart) {
            double t = double(i) / rate;
            g = float(raisedCosine(t / fadeIn) * raisedCosine((style.seconds - t) / fadeOut));
        }
        // The reverb hears the unfaded signal and the gain is applied to the mix, so the echo
        // fades out with everything else.
        float l = left[i] + 0.3f * reverbL.process(left[i]);
        float r = right[i] + 0.3f * reverbR.process(right[i]);
        out.samples[2 * i] = l * g;
        out.samples[2 * i + 1] = r * g;
    }
    normalisePeak(out, 0.6);
    return out;
}

// Each segment is a start time and a frequency. The list must not be empty and must be in time
// order; the first frequency sounds from the beginning whatever its start time.
Sound renderTestTone(const std::vector<std::pair<double, double>> &segments, double seconds,
                     int rate, int channels)
{
    Sound out;
    out.rate = rate;
    out.channels = channels;
    const std::size_t frames = std::size_t(seconds * rate);
    out.samples.resize(frames * std::size_t(channels));
    double phase = 0.0;
    std::size_t segment = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        while (segment + 1 < segments.size() && t >= segments[segment + 1].first)
            ++segment;
        // Phase runs on across a change of frequency, so the step makes no click.
        phase += segments[segment].second / rate;
        phase -= std::floor(phase);
        double x = twoPi * phase;
        // The three partials add up to at most 1.33, so with the 6% tremolo and the 0.36 gain the
        // output stays near 0.51 at most and cannot clip.
        double v = std::sin(x) + 0.25 * std::sin(2 * x) + 0.08 * std::sin(3 * x);
        double env = raisedCosine(t / 0.15) * raisedCosine((seconds - t) / 0.15);
        env *= 1.0 + 0.06 * std::sin(twoPi * 4.0 * t);
        for (int c = 0; c < channels; ++c)
            out.samples[i * std::size_t(channels) + std::size_t(c)] = float(0.36 * env * v);
    }
    return out;
}

Sound renderSolfeggio(double hz, double seconds, double fadeSeconds, int rate)
{
    Sound out;
    out.rate = rate;
    out.channels = 1;
    const std::size_t frames = std::size_t(std::llround(seconds * rate));
    out.samples.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        // Straight ramps at both ends: with 10 s and a 2 s fade, the gain is 0.5 at 1 s and at 9
        // s. fadeSeconds must be above zero, and a sound shorter than two fades never reaches full
        // level.
        double env = std::min({1.0, t / fadeSeconds, (seconds - t) / fadeSeconds});
        out.samples[i] = float(0.5 * env * std::sin(twoPi * hz * t));
    }
    return out;
}

Sound renderRain(double seconds, std::uint64_t seed)
{
    Sound out;
    out.rate = 44100;
    out.channels = 2;
    const std::size_t frames = std::size_t(seconds * out.rate);
    // One extra second for closeLoop to blend into the head.
    const std::size_t blend = std::size_t(out.rate);
    const std::size_t total = frames + blend;
    out.samples.assign(total * 2, 0.f);
    Rng rng(seed);
    for (int c = 0; c < 2; ++c) {
        Drift swell(rng, 0.7, 1.0, 1.5, out.rate);
        double hp = 0.0, lp = 0.0, prev = 0.0;
        const double hpCoeff = std::exp(-twoPi * 500.0 / out.rate);
        const double lpCoeff = 1.0 - std::exp(-twoPi * 5000.0 / out.rate);
        for (std::size_t i = 0; i < total; ++i) {
            double w = rng.noise();
            // A one-pole high-pass at about 500 Hz takes out the rumble, then the low-pass at
            // about 5 kHz softens the hiss. It works on the change since the previous noise value,
            // so prev is updated only afterwards.
            hp = hpCoeff * (hp + w - prev);
            prev = w;
            lp += (hp - lp) * lpCoeff;
            out.samples[i * 2 + std::size_t(c)] = float(0.09 * lp * swell.next());
        }
        // Drops: short decaying pings scattered over the hiss.
        const int drops = int(seconds * 18);
        for (int d = 0; d < drops; ++d) {
            // Drops may also land in the extra second, so the blended part is as busy as the rest.
            const std::size_t begin = std::size_t(rng.uniform() * double(total));
            const double hz = rng.range(1800, 5200), tau = rng.range(0.003, 0.01);
            const double level = rng.range(0.015, 0.07);
            // Six time constants bring a ping down to about 0.25%; the longest takes 0.06 s.
            for (std::size_t i = begin;
                 i < std::min(total, begin + std::size_t(tau * 6 * out.rate)); ++i) {
                double s = double(i - begin) / out.rate;
                out.samples[i * 2 + std::size_t(c)] +=
                    float(level * std::exp(-s / tau) * std::sin(twoPi * hz * s));
            }
        }
    }
    // The blend can alter the loudest sample, so the peak is set after it.
    closeLoop(out, frames, blend);
    normalisePeak(out, 0.5);
    return out;
}

Sound renderRiver(double seconds, std::uint64_t seed)
{
    Sound out;
    out.rate = 44100;
    out.channels = 2;
    const std::size_t frames = std::size_t(seconds * out.rate);
    const std::size_t blend = std::size_t(out.rate);
    const std::size_t total = frames + blend;
    out.samples.assign(total * 2, 0.f);
    Rng rng(seed);
    for (int c = 0; c < 2; ++c) {
        double brown = 0.0;
        std::vector<Biquad> bands{Biquad::bandPass(280, 1.5, out.rate),
                                  Biquad::bandPass(650, 2.0, out.rate),
                                  Biquad::bandPass(1400, 2.5, out.rate)};
        // One wandering gain per band, in the same order as bands. The higher the band, the faster
        // its gain changes.
        std::vector<Drift> gains;
        gains.emplace_back(rng, 0.3, 1.0, 0.6, out.rate);
        gains.emplace_back(rng, 0.2, 1.0, 0.35, out.rate);
        gains.emplace_back(rng, 0.1, 0.8, 0.2, out.rate);
        for (std::size_t i = 0; i < total; ++i) {
            double w = rng.noise();
            // The 0.995 leak keeps the running sum from drifting away; with noise of variance 1 it
            // settles at a spread of about 0.5.
            brown = 0.995 * brown + 0.05 * w;
            double v = 0.5 * brown;
            for (std::size_t b = 0; b < bands.size(); ++b)
                v += 0.6 * gains[b].next() * bands[b].process(w);
            out.samples[i * 2 + std::size_t(c)] = float(v);
        }
    }
    closeLoop(out, frames, blend);
    normalisePeak(out, 0.5);
    return out;
}

Sound renderNoiseBand(double lowHz, double highHz, double seconds, int rate, std::uint64_t seed)
{
    Sound out;
    out.rate = rate;
    out.channels = 1;
    out.samples.resize(std::size_t(std::llround(seconds * rate)));
    // Three band-pass sections on the band's centre: a steep band with little outside it.
    const double centre = std::sqrt(lowHz * highHz);
    // Needs 0 < lowHz < highHz. For 400 to 900 Hz the centre is 600 and q is 600 / 500 = 1.2.
    const double q = centre / (highHz - lowHz);
    std::vector<Biquad> sections(3, Biquad::bandPass(centre, q, rate));
    Rng rng(seed);
    double power = 0.0;
    // The filters settle for a second before the file begins.
    for (int i = 0; i < rate; ++i) {
        // This output is thrown away; the sections carry their state into the loop that fills the
        // file.
        double x = rng.noise();
        for (Biquad &f : sections)
            x = f.process(x);
    }
    std::vector<double> raw(out.samples.size());
    for (double &x : raw) {
        x = rng.noise();
        for (Biquad &f : sections)
            x = f.process(x);
        power += x * x;
    }
    const double rms = std::sqrt(power / double(std::max<std::size_t>(raw.size(), 1)));
    // Levels by RMS, not by peak, so bands of different width come out equally strong at 0.15.
    // Silence gives scale 0, and rare peaks beyond ±1 are clamped below.
    const double scale = rms > 0.0 ? 0.15 / rms : 0.0;
    for (std::size_t i = 0; i < raw.size(); ++i)
        out.samples[i] = float(std::clamp(raw[i] * scale, -1.0, 1.0));
    return out;
}

} // namespace standin
