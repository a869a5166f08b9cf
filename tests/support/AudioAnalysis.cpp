/*
 * Turns a recording into levels and times that tests can compare. The constructor mixes the
 * interleaved samples down to one channel of floats, which the loudness, tone and band
 * measurements read; only the jump search goes back to the samples of the separate channels.
 * Methods that take a span convert seconds to frames through one helper, while the threshold
 * searches work on the list of window levels. Nothing changes after construction, so the
 * measurements can be made in any order.
 */
#include "AudioAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The floor is reached at an RMS of 1e-6, as 20 * log10(1e-6) is -120; the test also keeps zero
// away from the logarithm. An RMS of 0.5 gives about -6 dB.
double toDb(double rms)
{
    return rms > 1e-6 ? std::max(AudioAnalysis::silenceDb, 20.0 * std::log10(rms))
                      : AudioAnalysis::silenceDb;
}

} // namespace

namespace {

// A steep band filter: four second-order sections each way (RBJ cookbook).
class Band
{
public:
    // Four high-pass sections at the low edge, then four low-pass sections at the high edge. Each
    // falls 12 dB per octave, so each side falls 48. Each is also 3 dB down at its own corner, so
    // a tone right on an edge reads about 12 dB low.
    Band(double low, double high, int rate)
    {
        for (int i = 0; i < 4; ++i) {
            m_sections[i] = section(low, rate, true);
            m_sections[4 + i] = section(high, rate, false);
        }
    }
    // Each section's output is the next one's input. The sections remember their last two inputs
    // and outputs, so samples must come in order and each recording needs a Band of its own.
    double process(double x)
    {
        for (Section &s : m_sections) {
            const double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
            s.x2 = s.x1;
            s.x1 = x;
            s.y2 = s.y1;
            s.y1 = y;
            x = y;
        }
        return x;
    }

private:
    struct Section
    {
        // section() fills these five by position, so their order must match its return statement;
        // the history below starts at zero.
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    // Coefficients come divided by a0, which process() therefore leaves out. The corner must lie
    // below half the rate, or alpha turns negative and the section is unstable. At 48000 Hz a
    // corner of 12000 gives cw = 0 and g = 0.5 for either kind.
    static Section section(double hz, int rate, bool highPass)
    {
        const double w = 2 * std::numbers::pi * hz / rate, cw = std::cos(w);
        const double alpha = std::sin(w) / (2 * 0.7071), a0 = 1 + alpha;
        const double g = highPass ? (1 + cw) / 2 : (1 - cw) / 2;
        return {g / a0, (highPass ? -2 * g : 2 * g) / a0, g / a0, -2 * cw / a0, (1 - alpha) / a0};
    }
    Section m_sections[8];
};

} // namespace

AudioAnalysis::AudioAnalysis(const AudioBuffer &buffer)
    : m_rate(std::max(1, buffer.rate)), m_channels(std::max(1, buffer.channels)),
      m_samples(buffer.samples)
{
    // Whole division leaves out an incomplete last frame.
    const qsizetype frames = m_samples.size() / m_channels;
    m_mono.resize(frames);
    for (qsizetype i = 0; i < frames; ++i) {
        float sum = 0.f;
        for (int c = 0; c < m_channels; ++c)
            sum += m_samples[i * m_channels + c];
        // The mean of the channels, scaled to full scale = 1: a stereo frame of 16384 and 0
        // becomes 0.25. Channels in opposite phase cancel out.
        m_mono[i] = sum / (32768.f * float(m_channels));
    }
}

// Frame indices, end exclusive, clamped to the recording. At 48000 Hz, 0.01 to 0.02 gives 480 to
// 960; a reversed span comes out empty, not negative.
QPair<qsizetype, qsizetype> AudioAnalysis::span(double from, double to) const
{
    const qsizetype n = m_mono.size();
    qsizetype begin = std::clamp<qsizetype>(qsizetype(std::llround(from * m_rate)), 0, n);
    qsizetype end = to < 0 ? n : std::clamp<qsizetype>(qsizetype(std::llround(to * m_rate)), 0, n);
    return {begin, std::max(begin, end)};
}

QVector<double> AudioAnalysis::loudnessDb(int windowMs) const
{
    const qsizetype window = std::max<qsizetype>(1, qsizetype(m_rate) * windowMs / 1000);
    QVector<double> out;
    // Only full windows count; a shorter remainder at the end gives no level.
    for (qsizetype begin = 0; begin + window <= m_mono.size(); begin += window) {
        double sum = 0.0;
        for (qsizetype i = begin; i < begin + window; ++i)
            sum += double(m_mono[i]) * m_mono[i];
        out.append(toDb(std::sqrt(sum / double(window))));
    }
    return out;
}

double AudioAnalysis::loudnessDb(double from, double to) const
{
    const auto [begin, end] = span(from, to);
    if (end == begin)
        return silenceDb;
    double sum = 0.0;
    for (qsizetype i = begin; i < end; ++i)
        sum += double(m_mono[i]) * m_mono[i];
    return toDb(std::sqrt(sum / double(end - begin)));
}

double AudioAnalysis::firstLoudAt(double thresholdDb, double from, int windowMs) const
{
    const QVector<double> levels = loudnessDb(windowMs);
    const double step = windowMs / 1000.0;
    for (qsizetype w = 0; w < levels.size(); ++w) {
        // The tolerance keeps a window whose computed start falls a rounding error short of
        // `from`.
        if (w * step >= from - 1e-9 && levels[w] >= thresholdDb)
            return w * step;
    }
    return -1.0;
}

double AudioAnalysis::lastLoudAt(double thresholdDb, int windowMs) const
{
    const QVector<double> levels = loudnessDb(windowMs);
    const double step = windowMs / 1000.0;
    for (qsizetype w = levels.size() - 1; w >= 0; --w) {
        if (levels[w] >= thresholdDb)
            return (w + 1) * step;
    }
    return -1.0;
}

double AudioAnalysis::longestQuietRun(double thresholdDb, double from, double to,
                                      int windowMs) const
{
    const QVector<double> levels = loudnessDb(windowMs);
    const double step = windowMs / 1000.0;
    const double end = to < 0 ? seconds() : to;
    int run = 0, longest = 0;
    for (qsizetype w = 0; w < levels.size(); ++w) {
        // Only windows wholly inside the span count: with 10 ms windows and `from` at 0.015, the
        // first one starts at 0.02.
        if (w * step < from - 1e-9 || (w + 1) * step > end + 1e-9)
            continue;
        run = levels[w] < thresholdDb ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest * step;
}

double AudioAnalysis::goertzelDb(double hz, qsizetype begin, qsizetype end) const
{
    const qsizetype n = end - begin;
    // The Hann weight below divides by n - 1.
    if (n < 2)
        return silenceDb;
    const double coeff = 2.0 * std::cos(2.0 * std::numbers::pi * hz / m_rate);
    double s1 = 0.0, s2 = 0.0, windowSum = 0.0;
    for (qsizetype i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1));
        windowSum += w;
        const double s = m_mono[begin + i] * w + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // A sine of amplitude A leaves a magnitude of A * windowSum / 2, so this recovers A whatever
    // the block length; dividing by the square root of two then gives its RMS. Rounding can push
    // the power just below zero, hence the max.
    const double amplitude = 2.0 * std::sqrt(std::max(0.0, power)) / windowSum;
    return toDb(amplitude / std::numbers::sqrt2);
}

QVector<double> AudioAnalysis::toneLevelDb(double hz, int windowMs) const
{
    const qsizetype window = std::max<qsizetype>(2, qsizetype(m_rate) * windowMs / 1000);
    QVector<double> out;
    for (qsizetype begin = 0; begin + window <= m_mono.size(); begin += window)
        out.append(goertzelDb(hz, begin, begin + window));
    return out;
}

double AudioAnalysis::toneLevelDb(double hz, double from, double to) const
{
    const auto [begin, end] = span(from, to);
    return goertzelDb(hz, begin, end);
}

QVector<QVector<bool>> AudioAnalysis::presence(const QList<double> &hz, double thresholdDb,
                                               int windowMs) const
{
    QVector<QVector<double>> levels;
    for (double f : hz)
        levels.append(toneLevelDb(f, windowMs));
    // The window length does not depend on the frequency, so all rows have the length of the
    // first.
    const qsizetype windows = levels.isEmpty() ? 0 : levels.first().size();
    QVector<QVector<bool>> out(windows, QVector<bool>(hz.size()));
    for (qsizetype w = 0; w < windows; ++w) {
        for (qsizetype f = 0; f < hz.size(); ++f)
            out[w][f] = levels[f][w] >= thresholdDb;
    }
    return out;
}

double AudioAnalysis::strongestOf(const QList<double> &hz, double from, double to) const
{
    // Starting below the floor lets the first candidate win even in silence. Ties keep the earlier
    // one, and an empty list returns 0.
    double best = 0.0, bestDb = silenceDb - 1.0;
    for (double f : hz) {
        const double db = toneLevelDb(f, from, to);
        if (db > bestDb) {
            best = f;
            bestDb = db;
        }
    }
    return best;
}

AudioAnalysis::Jump AudioAnalysis::largestJump(double from, double to) const
{
    const auto [begin, end] = span(from, to);
    Jump jump;
    // Frame 0 has no predecessor. The strict comparison below keeps the earliest of equal jumps.
    for (qsizetype i = std::max<qsizetype>(begin, 1); i < end; ++i) {
        for (int c = 0; c < m_channels; ++c) {
            const int d = std::abs(int(m_samples[i * m_channels + c]) -
                                   int(m_samples[(i - 1) * m_channels + c]));
            const double size = d / 32768.0;
            if (size > jump.size) {
                jump.size = size;
                jump.at = double(i) / m_rate;
            }
        }
    }
    return jump;
}

QVector<double> AudioAnalysis::bandLevelDb(double low, double high, int windowMs) const
{
    // One filter runs through the whole recording, so its start-up from zero falls at the
    // beginning and not in every window.
    Band band(low, high, m_rate);
    const qsizetype window = std::max<qsizetype>(1, qsizetype(m_rate) * windowMs / 1000);
    QVector<double> levels;
    double sum = 0.0;
    for (qsizetype i = 0; i < m_mono.size(); ++i) {
        const double y = band.process(m_mono[i]);
        sum += y * y;
        if ((i + 1) % window == 0) {
            // Ten times the logarithm of the mean square equals twenty times that of the RMS, so
            // no root is needed.
            levels << (sum > 0 ? 10 * std::log10(sum / window) : silenceDb);
            sum = 0.0;
        }
    }
    return levels;
}
