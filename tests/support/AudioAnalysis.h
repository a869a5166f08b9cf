#pragma once

#include <QList>
#include <QVector>

// Interleaved signed 16-bit samples, as recorded from the null sink's monitor.
struct AudioBuffer
{
    int rate = 48000;
    int channels = 2;
    QVector<qint16> samples;

    qint64 frames() const { return channels > 0 ? samples.size() / channels : 0; }
    double seconds() const { return rate > 0 ? double(frames()) / rate : 0.0; }
};

// Measures a recording. Levels are RMS in dBFS (a full-scale sine reads -3 dB, silence -120 dB);
// a tone level is the RMS of that one frequency, so a pure tone reads the same as its loudness.
// Spans are in seconds from the start; a negative end means "to the end".
class AudioAnalysis
{
public:
    static constexpr double silenceDb = -120.0;

    explicit AudioAnalysis(const AudioBuffer &buffer);

    int rate() const { return m_rate; }
    double seconds() const { return double(m_mono.size()) / m_rate; }

    // Loudness of consecutive windows (10 ms by default), and of one span.
    QVector<double> loudnessDb(int windowMs = 10) const;
    double loudnessDb(double from, double to) const;

    // Start of the first window at or above the threshold from `from` on; -1 when none.
    double firstLoudAt(double thresholdDb, double from = 0.0, int windowMs = 10) const;
    // End of the last window at or above the threshold; -1 when none.
    double lastLoudAt(double thresholdDb, int windowMs = 10) const;
    // Longest run of consecutive windows below the threshold within the span, in seconds.
    double longestQuietRun(double thresholdDb, double from = 0.0, double to = -1.0,
                           int windowMs = 10) const;

    // Level of a band of frequencies per window: a steep band-pass filter (eight second-order
    // sections), so a source an octave outside the band reads some 48 dB down.
    QVector<double> bandLevelDb(double low, double high, int windowMs = 100) const;
    // Level of one frequency (Goertzel over Hann-windowed blocks) per window and over a span.
    QVector<double> toneLevelDb(double hz, int windowMs = 100) const;
    double toneLevelDb(double hz, double from, double to) const;
    // For each window, which of the frequencies reach the threshold.
    QVector<QVector<bool>> presence(const QList<double> &hz, double thresholdDb,
                                    int windowMs = 100) const;
    // The candidate with the highest level over the span.
    double strongestOf(const QList<double> &hz, double from, double to) const;

    // Largest change between neighbouring samples of any one channel (full scale = 1), and where.
    struct Jump
    {
        double size = 0.0;
        double at = 0.0;
    };
    Jump largestJump(double from = 0.0, double to = -1.0) const;

private:
    QPair<qsizetype, qsizetype> span(double from, double to) const;
    double goertzelDb(double hz, qsizetype begin, qsizetype end) const;

    int m_rate;
    int m_channels;
    QVector<float> m_mono;
    QVector<qint16> m_samples;
};
