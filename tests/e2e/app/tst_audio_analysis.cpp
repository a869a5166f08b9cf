// The recording analyser against signals whose answers are known by construction.
#include "AudioAnalysis.h"

#include <QTest>

#include <cmath>
#include <numbers>

namespace {

// Builds three seconds of stereo sound in memory and holds the analyser's loudness, onset, gap,
// tone and jump readings against values worked out from its amplitudes and times. Each test gets a
// new copy from fixture(), so a change one makes to the samples never reaches another. The
// expected window numbers and seconds are read off the fixture's timeline, so moving a segment
// means working them out again.
constexpr int rate = 48000;

// 0.5 s silence, 1 s of 440 Hz at 0.5, 0.2 s silence, 1 s of 660 Hz at 0.25, 0.3 s silence.
AudioBuffer fixture()
{
    AudioBuffer b;
    b.rate = rate;
    b.channels = 2;
    // Times two for the interleaved channels: 0.5 s is 24000 frames, or 48000 samples.
    auto silence = [&](double s) { b.samples.append(QVector<qint16>(qsizetype(s * rate) * 2, 0)); };
    auto tone = [&](double hz, double amplitude, double s) {
        for (qsizetype i = 0; i < qsizetype(s * rate); ++i) {
            // Each tone starts at phase zero and runs for whole periods, so it meets the silence
            // with no step larger than the sine's own; the smooth row of largestJump relies on
            // that.
            const auto v = qint16(std::lround(
                amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * hz * double(i) / rate)));
            b.samples.append(v);
            b.samples.append(v);
        }
    };
    silence(0.5);
    tone(440.0, 0.5, 1.0);
    silence(0.2);
    tone(660.0, 0.25, 1.0);
    silence(0.3);
    return b;
}

// The RMS level of a sine from its peak: 0.5 gives about -9.03 dB, 0.25 about -15.05 dB.
double sineDb(double amplitude)
{
    return 20.0 * std::log10(amplitude / std::numbers::sqrt2);
}

} // namespace

class TestAudioAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void loudnessFollowsTheSignal()
    {
        const AudioAnalysis a(fixture());
        QCOMPARE(a.seconds(), 3.0);
        const QVector<double> windows = a.loudnessDb();
        QCOMPARE(windows.size(), 300);
        // 300 windows over 3 s are 10 ms each: 10 lies in the opening silence, 100 (1.0 s) in the
        // 440 Hz tone and 200 (2.0 s) in the 660 Hz one.
        QCOMPARE(windows[10], AudioAnalysis::silenceDb);
        QVERIFY(std::abs(windows[100] - sineDb(0.5)) < 0.1);
        QVERIFY(std::abs(windows[200] - sineDb(0.25)) < 0.1);
        QVERIFY(std::abs(a.loudnessDb(0.5, 1.5) - sineDb(0.5)) < 0.05);
        QCOMPARE(a.loudnessDb(0.0, 0.5), AudioAnalysis::silenceDb);
    }

    void findsOnsetEndAndGap()
    {
        const AudioAnalysis a(fixture());
        QVERIFY(std::abs(a.firstLoudAt(-40.0) - 0.5) < 0.011);
        QVERIFY(std::abs(a.firstLoudAt(-40.0, 1.6) - 1.7) < 0.011);
        QVERIFY(std::abs(a.lastLoudAt(-40.0) - 2.7) < 0.011);
        // The loudest part is about -9 dB, so 0 dB is never reached and the answer is -1.
        QCOMPARE(a.firstLoudAt(0.0), -1.0);
        // This range begins and ends inside the tones, which leaves the 0.2 s gap. Without a range
        // the opening 0.5 s is the longest.
        QVERIFY(std::abs(a.longestQuietRun(-40.0, 0.6, 2.6) - 0.2) < 0.021);
        QVERIFY(std::abs(a.longestQuietRun(-40.0) - 0.5) < 0.011);
    }

    void measuresToneLevels_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("expectedDb");
        QTest::addColumn<double>("toleranceDb");
        QTest::newRow("440 where it plays") << 440.0 << 0.5 << 1.5 << sineDb(0.5) << 0.3;
        QTest::newRow("660 where it plays") << 660.0 << 1.7 << 2.7 << sineDb(0.25) << 0.3;
        // -110 give or take 50 accepts -160 to -60 dB: far below the tone, with no exact figure
        // asked.
        QTest::newRow("660 absent during 440") << 660.0 << 0.5 << 1.5 << -110.0 << 50.0;
        QTest::newRow("neighbour of 440 absent") << 523.25 << 0.5 << 1.5 << -110.0 << 50.0;
        QTest::newRow("nothing in silence")
            << 440.0 << 0.0 << 0.5 << AudioAnalysis::silenceDb << 0.0;
    }

    void measuresToneLevels()
    {
        QFETCH(double, hz);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, expectedDb);
        QFETCH(double, toleranceDb);
        const double level = AudioAnalysis(fixture()).toneLevelDb(hz, from, to);
        QVERIFY2(std::abs(level - expectedDb) <= toleranceDb, qPrintable(QString::number(level)));
    }

    void presencePerWindow()
    {
        const AudioAnalysis a(fixture());
        const QVector<QVector<bool>> p = a.presence({440.0, 660.0}, -30.0);
        QCOMPARE(p.size(), 30);
        // Windows are 100 ms here, so 4 ends at 0.5 s, just before the first tone. The columns
        // follow the order of the frequencies passed in.
        for (int w : {0, 4, 28})
            QCOMPARE(p[w], (QVector<bool>{false, false}));
        for (int w : {6, 10, 14})
            QCOMPARE(p[w], (QVector<bool>{true, false}));
        for (int w : {18, 22, 26})
            QCOMPARE(p[w], (QVector<bool>{false, true}));
        QCOMPARE(a.strongestOf({523.25, 440.0, 660.0}, 0.5, 1.5), 440.0);
        QCOMPARE(a.strongestOf({523.25, 440.0, 660.0}, 1.7, 2.7), 660.0);
    }

    void largestJump_data()
    {
        // A channel of -1 adds no click; a place of -1 skips the position check, since the sine's
        // steepest step recurs all through the tone.
        QTest::addColumn<int>("clickChannel");
        QTest::addColumn<double>("expectedSize");
        QTest::addColumn<double>("expectedAt");
        // A sine at 0.5 moves at most 0.5 * 2 pi * 440 / 48000 per sample.
        QTest::newRow("smooth sine") << -1 << 0.5 * 2 * std::numbers::pi * 440 / rate << -1.0;
        QTest::newRow("click on the left") << 0 << 0.9 << 1.6;
        QTest::newRow("click on the right only") << 1 << 0.9 << 1.6;
    }

    void largestJump()
    {
        QFETCH(int, clickChannel);
        QFETCH(double, expectedSize);
        QFETCH(double, expectedAt);
        AudioBuffer b = fixture();
        // 1.6 s is inside the gap, so both neighbours are zero and the jump is the click's full
        // 0.9.
        if (clickChannel >= 0)
            b.samples[qsizetype(1.6 * rate) * 2 + clickChannel] = qint16(0.9 * 32768);
        const AudioAnalysis::Jump jump = AudioAnalysis(b).largestJump();
        QVERIFY2(std::abs(jump.size - expectedSize) < 0.002,
                 qPrintable(QString::number(jump.size)));
        if (expectedAt >= 0)
            QVERIFY(std::abs(jump.at - expectedAt) < 0.001);
        // Ends before the click, so every row must read the sine's own step, about 0.029.
        QVERIFY(AudioAnalysis(b).largestJump(0.0, 1.55).size < 0.03);
    }
};

QTEST_GUILESS_MAIN(TestAudioAnalysis)
#include "tst_audio_analysis.moc"
