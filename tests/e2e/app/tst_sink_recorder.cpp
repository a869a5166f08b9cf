// Inside the sandbox: what is played into the private sound server is what the recorder hears,
// for a generated tone and for the stand-in site's own files fetched over HTTPS by GStreamer.
#include "AudioAnalysis.h"
#include "SinkRecorder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

// Plays through gst-launch-1.0 into the default (null) sink and waits for it to end.
bool play(const QStringList &pipeline, int timeoutMs = 60000)
{
    QProcess gst;
    // Forwarding lets the child's own error messages appear in the test output, since only a bool
    // comes back from here.
    gst.setProcessChannelMode(QProcess::ForwardedChannels);
    // No shell is involved, so each element, property and "!" must be a list item of its own.
    gst.start(QStringLiteral("gst-launch-1.0"), QStringList{QStringLiteral("-q")} + pipeline);
    // A program that never started and one that outlasts the timeout both give false here. The
    // exit status comes before the code because the code means nothing after a crash.
    return gst.waitForFinished(timeoutMs) && gst.exitStatus() == QProcess::NormalExit &&
           gst.exitCode() == 0;
}

// A file that can't be opened or parsed gives an empty object, so the loop over its tracks then
// adds no rows.
QJsonObject manifest()
{
    QFile f(
        QDir(qEnvironmentVariable("ORVANE_SITE_DIR")).filePath(QStringLiteral("manifest.json")));
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
}

QString describe(const AudioAnalysis &a, double hz)
{
    return QStringLiteral("length %1 s, onset %2 s, loudness %3 dB, %4 Hz at %5 dB")
        .arg(a.seconds())
        .arg(a.firstLoudAt(-50.0))
        .arg(a.loudnessDb(0.0, -1.0))
        .arg(hz)
        .arg(a.toneLevelDb(hz, 0.0, -1.0));
}

} // namespace

// Both tests take the same path: start the recorder, block in play() until the pipeline ends, wait
// a little, stop, then measure the recording relative to the onset found in it.
class TestSinkRecorder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip raised in initTestCase() skips the whole class, so the tests below can rely on
        // the sound server.
        if (!SinkRecorder::available())
            QSKIP("needs the sandbox's sound server (run through scripts/sandbox)");
    }

    void hearsAGeneratedTone_data()
    {
        QTest::addColumn<QString>("wave");
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("volume");
        QTest::addColumn<double>("loudnessDb");
        QTest::addColumn<double>("maxJump");
        // The RMS level of a full-scale sine, about -3.01 dB; the volume's own decibels are added
        // to it.
        const double sine = 20.0 * std::log10(1.0 / std::numbers::sqrt2);
        // Expected loudness is -3.01 - 6.02 = -9.03 dB. The steepest step between samples is
        // amplitude times 2 pi f / rate, here about 0.0288.
        QTest::newRow("sine 440 at half") << "sine" << 440.0 << 0.5 << sine + 20.0 * std::log10(0.5)
                                          << 0.5 * 2 * std::numbers::pi * 440 / 48000;
        QTest::newRow("sine 1000 at quarter")
            << "sine" << 1000.0 << 0.25 << sine + 20.0 * std::log10(0.25)
            << 0.25 * 2 * std::numbers::pi * 1000 / 48000;
        // A square wave is all jumps: the recorder must keep them, not smooth them away.
        QTest::newRow("square 300 at quarter")
            << "square" << 300.0 << 0.25 << 20.0 * std::log10(0.25) << 0.5;
    }

    void hearsAGeneratedTone()
    {
        QFETCH(QString, wave);
        QFETCH(double, hz);
        QFETCH(double, volume);
        QFETCH(double, loudnessDb);
        QFETCH(double, maxJump);

        SinkRecorder recorder;
        // Recording must run before playback starts, or the onset would be lost.
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        // 150 buffers of 10 ms: 1.5 s of sound.
        QVERIFY(play({QStringLiteral("audiotestsrc"), QStringLiteral("wave=%1").arg(wave),
                      QStringLiteral("freq=%1").arg(hz), QStringLiteral("volume=%1").arg(volume),
                      QStringLiteral("samplesperbuffer=480"), QStringLiteral("num-buffers=150"),
                      QStringLiteral("!"), QStringLiteral("audio/x-raw,rate=48000,channels=2"),
                      QStringLiteral("!"), QStringLiteral("pulsesink"),
                      QStringLiteral("buffer-time=500000")}));
        // Leaves a tail of silence in the recording, which the quiet-run check after the end
        // needs.
        QTest::qWait(400);
        const AudioAnalysis heard(recorder.stop());
        const QString info = describe(heard, hz);

        // Both ends use the same threshold, so their difference is a fair length. A negative onset
        // means nothing that loud was found.
        const double onset = heard.firstLoudAt(-40.0);
        const double end = heard.lastLoudAt(-40.0);
        QVERIFY2(onset >= 0.0, qPrintable(info));
        // The sound lasts as long as it was played; the start may be late, never cut short.
        QVERIFY2(std::abs((end - onset) - 1.5) < 0.1, qPrintable(info));
        // Trimming 0.2 s from each side keeps the start and stop edges out of the measurements,
        // leaving about 1.1 s of steady tone.
        const double from = onset + 0.2, to = end - 0.2;
        QVERIFY2(std::abs(heard.loudnessDb(from, to) - loudnessDb) < 1.5, qPrintable(info));
        // For 440 Hz the rivals are 330 and 550. Neither is a harmonic, which matters for the
        // square wave with its strong overtones.
        QCOMPARE(heard.strongestOf({hz * 0.75, hz, hz * 1.25}, from, to), hz);
        QVERIFY2(heard.toneLevelDb(hz * 0.75, from, to) < heard.toneLevelDb(hz, from, to) - 30.0,
                 qPrintable(info));
        QVERIFY2(
            heard.longestQuietRun(-40.0, from, to) == 0.0,
            qPrintable(info +
                       QStringLiteral(", gap %1 s").arg(heard.longestQuietRun(-40.0, from, to))));
        QVERIFY2(heard.longestQuietRun(-60.0, end, -1.0) >= 0.2, qPrintable(info));
        // A square at 0.25 swings from -0.25 to 0.25, a jump of 0.5, so 0.4 to 0.6 passes. A click
        // in a sine would far exceed its small limit.
        const double jump = heard.largestJump(from, to).size;
        QVERIFY2(std::abs(jump - maxJump) < maxJump * 0.2, qPrintable(QString::number(jump)));
    }

    // GStreamer fetches over HTTPS (trusting the sandbox CA through GnuTLS) and the recording
    // carries each short track's documented frequencies in order.
    void hearsTheSitesShortTracks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QJsonArray>("steps");
        QTest::addColumn<double>("seconds");
        for (const QJsonValue &v : manifest().value(QStringLiteral("tracks")).toArray()) {
            const QJsonObject t = v.toObject();
            if (t.value(QStringLiteral("short")).toBool())
                QTest::newRow(qPrintable(t.value(QStringLiteral("id")).toString()))
                    << t.value(QStringLiteral("previewUrl")).toString()
                    << t.value(QStringLiteral("steps")).toArray()
                    << t.value(QStringLiteral("seconds")).toDouble();
        }
    }

    void hearsTheSitesShortTracks()
    {
        QFETCH(QString, url);
        QFETCH(QJsonArray, steps);
        QFETCH(double, seconds);
        // Without steps the loop below would check nothing and the test would pass.
        QVERIFY(!steps.isEmpty());

        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        QVERIFY(play({QStringLiteral("playbin"), QStringLiteral("uri=") + url,
                      QStringLiteral("audio-sink=pulsesink")}));
        QTest::qWait(300);
        const AudioAnalysis heard(recorder.stop());

        // Step times count from the start of the track, so the onset is added to turn them into
        // recording times.
        const double onset = heard.firstLoudAt(-40.0);
        QVERIFY2(onset >= 0.0, qPrintable(url));
        QVERIFY2(std::abs(heard.lastLoudAt(-40.0) - onset - seconds) < 0.3, qPrintable(url));
        QList<double> candidates{440.0, 523.25, 659.25};
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const double hz = steps[i].toObject().value(QStringLiteral("hz")).toDouble();
            const double start = steps[i].toObject().value(QStringLiteral("start")).toDouble();
            // A step lasts until the next one starts; the last runs to the end of the track.
            const double stop =
                i + 1 < steps.size()
                    ? steps[i + 1].toObject().value(QStringLiteral("start")).toDouble()
                    : seconds;
            // strongestOf() picks only among the candidates, so a frequency outside the list could
            // never match.
            QVERIFY(candidates.contains(hz));
            // The 0.3 s margins keep neighbouring notes out: a step from 0 to 3 s is judged from
            // 0.3 to 2.7 s after the onset. Steps must therefore last longer than 0.6 s.
            QCOMPARE(heard.strongestOf(candidates, onset + start + 0.3, onset + stop - 0.3), hz);
        }
    }
};

QTEST_GUILESS_MAIN(TestSinkRecorder)
#include "tst_sink_recorder.moc"
