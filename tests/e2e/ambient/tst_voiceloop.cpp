// A time voice played for real through its GStreamer output into the sandbox's null sink, round
// its loop three times: at every loop point the recording continues the loop exactly, with no
// jump between neighbouring samples beyond what the recording itself contains. Stopped, it fades
// out promptly.
#include "AudioAnalysis.h"
#include "BusyMachine.h"
#include "SinkRecorder.h"

#include "ambient/TimeVoice.h"
#include "ambient/TimeVoiceLoop.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

constexpr int passes = 3;
// Half the window compared around each loop point, in frames (50 ms at 48 kHz).
constexpr qsizetype halfWindow = 2400;
// How far from where it is expected a loop point is searched for (sound server hiccups).
constexpr qsizetype searchFrames = 24000;
// One step of 16-bit sound, the precision of the recording.
constexpr double step = 1.0 / 32768.0;

// The recording as floats per channel.
std::vector<std::vector<float>> channelsOf(const AudioBuffer &buffer)
{
    std::vector<std::vector<float>> out(size_t(buffer.channels),
                                        std::vector<float>(size_t(buffer.frames())));
    for (qsizetype f = 0; f < buffer.frames(); ++f) {
        for (int c = 0; c < buffer.channels; ++c)
            out[size_t(c)][size_t(f)] = float(buffer.samples[f * buffer.channels + c]) / 32768.0f;
    }
    return out;
}

// What the loop sounds like from `from` on, `count` frames, going round its end.
std::vector<std::vector<float>> loopSpan(const PcmBuffer &loop, qint64 from, qsizetype count)
{
    std::vector<std::vector<float>> out(size_t(loop.channelCount()),
                                        std::vector<float>(size_t(count)));
    const qint64 length = loop.frameLength();
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 frame = ((from + i) % length + length) % length;
        for (int c = 0; c < loop.channelCount(); ++c)
            out[size_t(c)][size_t(i)] = loop.channels[size_t(c)][size_t(frame)];
    }
    return out;
}

struct Match
{
    qsizetype at = -1;
    double worst = std::numeric_limits<double>::infinity(); // largest difference of a sample
};

// Where in the recording (between `from` and `to`) the expected frames are found; the match with
// the smallest squared difference.
Match find(const std::vector<std::vector<float>> &heard,
           const std::vector<std::vector<float>> &expected, qsizetype from, qsizetype to)
{
    const qsizetype count = qsizetype(expected.front().size());
    const qsizetype frames = qsizetype(heard.front().size());
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, frames - count);
    double best = std::numeric_limits<double>::infinity();
    Match match;
    for (qsizetype at = from; at <= to; ++at) {
        double sum = 0.0;
        // Most places differ from the first frames on: give up on them early.
        for (qsizetype i = 0; i < count && sum < best; i += 32) {
            const qsizetype end = std::min(count, i + 32);
            for (size_t c = 0; c < expected.size(); ++c) {
                const float *h = heard[c].data() + at;
                const float *e = expected[c].data();
                for (qsizetype j = i; j < end; ++j) {
                    const double d = double(h[j]) - double(e[j]);
                    sum += d * d;
                }
            }
        }
        if (sum < best) {
            best = sum;
            match.at = at;
        }
    }
    if (match.at >= 0) {
        match.worst = 0.0;
        for (size_t c = 0; c < expected.size(); ++c) {
            for (qsizetype i = 0; i < count; ++i) {
                match.worst =
                    std::max(match.worst, std::abs(double(heard[c][size_t(match.at + i)]) -
                                                   double(expected[c][size_t(i)])));
            }
        }
    }
    return match;
}

double largestJump(const std::vector<std::vector<float>> &sound, qsizetype from, qsizetype to)
{
    double jump = 0.0;
    for (const auto &channel : sound) {
        for (qsizetype i = std::max<qsizetype>(from, 1);
             i < std::min(to, qsizetype(channel.size())); ++i)
            jump = std::max(jump, std::abs(double(channel[size_t(i)]) - channel[size_t(i - 1)]));
    }
    return jump;
}

} // namespace

class TestVoiceLoop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the sandbox's sound server (run through scripts/sandbox)");
    }

    void loopPointsAreSeamless_data()
    {
        QTest::addColumn<bool>("busy"); // with other work on every core
        QTest::newRow("idle") << false;
        QTest::newRow("machine busy") << true;
    }

    void loopPointsAreSeamless()
    {
        QFETCH(bool, busy);
        // The crickets: a steady sound with sharp pulses, where a wrong frame would show.
        const double overlap = 1.5;
        const std::optional<QUrl> url = TimeVoice::resourceURL(QStringLiteral("crickets"));
        QVERIFY(url);
        const std::optional<PcmBuffer> loop = TimeVoiceLoop::read(url->toLocalFile(), overlap);
        QVERIFY(loop);
        QCOMPARE(loop->sampleRate, SinkRecorder::rate);
        QCOMPARE(loop->channelCount(), SinkRecorder::channels);
        const qint64 length = loop->frameLength();
        // The end of one pass running into the start of the next, as the loop has it, and the
        // largest jump the recording itself has there.
        const std::vector<std::vector<float>> around =
            loopSpan(*loop, length - halfWindow, 2 * halfWindow);
        const double ownJump = largestJump(around, 0, 2 * halfWindow);

        TimeVoice voice(QStringLiteral("crickets"), overlap);
        BusyMachine others;
        if (busy)
            QVERIFY(others.start());
        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        // Full volume at once: what is heard is the loop itself.
        voice.setLevel(1.0, 1.0f, true, true);
        QTRY_VERIFY_WITH_TIMEOUT(voice.audible(), 10000);
        const double seconds = double(length) / loop->sampleRate;
        QTest::qWait(int((passes * seconds + 2.5) * 1000));
        const double stopAt = recorder.secondsSoFar();
        voice.setLevel(1.0, 1.0f, false, true);
        QTRY_VERIFY_WITH_TIMEOUT(!voice.output()->isRunning(), 5000);
        QTest::qWait(800);
        const AudioBuffer buffer = recorder.stop();
        const std::vector<std::vector<float>> heard = channelsOf(buffer);

        // Stopping fades the voice out within a quarter of a second, although the sound server
        // holds more than that: the volume acts where the sound is played, not where it is
        // written, so what is in hand fades too and nothing is cut off at full level.
        {
            const AudioAnalysis analysis(buffer);
            const QVector<double> level = analysis.loudnessDb(10);
            // The loudest 10 ms while it played: the crickets pulse, and a cut is as loud as that.
            double playing = -120.0;
            for (qsizetype w = qsizetype((stopAt - 2.0) * 100); w < qsizetype((stopAt - 0.5) * 100);
                 ++w)
                playing = std::max(playing, level.value(w, -120.0));
            qsizetype last = level.size() - 1;
            while (last >= 0 && level[last] <= -90.0)
                --last;
            QVERIFY(last >= 0);
            const double silentAt = double(last + 1) * 0.01;
            double endLevel = -120.0;
            for (qsizetype w = std::max<qsizetype>(last - 4, 0); w <= last; ++w)
                endLevel = std::max(endLevel, level[w]);
            qInfo("stopped: playing up to %.1f dB, silent %.2f s after the request, the last 50 ms "
                  "at %.1f dB",
                  playing, silentAt - stopAt, endLevel);
            QVERIFY2(silentAt - stopAt < 0.6, qPrintable(QString::number(silentAt - stopAt)));
            QVERIFY2(endLevel < playing - 8.0, qPrintable(QString::number(endLevel)));
        }

        // Where the first pass is: a stretch one second into the loop, found in the recording.
        const qsizetype probe = qsizetype(loop->sampleRate);
        const Match first =
            find(heard, loopSpan(*loop, probe, 4800), 0, qsizetype(8.0 * SinkRecorder::rate));
        QVERIFY2(first.worst < 8 * step,
                 qPrintable(QStringLiteral("loop not found in the recording (difference %1)")
                                .arg(first.worst)));
        const qsizetype start = first.at - probe;

        int checked = 0;
        for (int k = 1; k <= passes; ++k) {
            const qsizetype expectedAt = start + qsizetype(k) * qsizetype(length);
            if (expectedAt + halfWindow + searchFrames > qsizetype(heard.front().size()))
                break;
            const Match seam = find(heard, around, expectedAt - halfWindow - searchFrames,
                                    expectedAt - halfWindow + searchFrames);
            const qsizetype point = seam.at + halfWindow;
            const double jump = largestJump(heard, point - halfWindow, point + halfWindow);
            qInfo("loop point %d at %.3f s (%+lld frames from where expected): largest "
                  "difference %.6f, largest jump %.4f (the recording's own %.4f)",
                  k, double(point) / SinkRecorder::rate, qlonglong(point - expectedAt), seam.worst,
                  jump, ownJump);
            QVERIFY2(
                seam.worst < 8 * step,
                qPrintable(QStringLiteral("loop point %1 differs by %2").arg(k).arg(seam.worst)));
            QVERIFY2(jump <= ownJump + 2 * step,
                     qPrintable(QStringLiteral("click at loop point %1: %2").arg(k).arg(jump)));
            ++checked;
        }
        QCOMPARE(checked, passes);
    }
};

QTEST_GUILESS_MAIN(TestVoiceLoop)
#include "tst_voiceloop.moc"
