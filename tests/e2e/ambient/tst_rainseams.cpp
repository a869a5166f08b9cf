// Rain played for real from the stand-in site through GStreamer into the sandbox's null sink:
// over several seams between passes the recorded loudness neither dips nor falls silent.
#include "AudioAnalysis.h"
#include "BusyMachine.h"
#include "SinkRecorder.h"
#include "SiteControl.h"

#include "ambient/AmbientModel.h"
#include "common/SystemEvents.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QtTest>

#include <algorithm>

namespace {

// A seam as the test saw it, in seconds of the recording.
struct Seam
{
    double begin = -1.0;
    double end = -1.0;
};

// The short rain loop is served at the rain address: seams come every few seconds.
constexpr auto shortLoop = "/test-audio/rain-short.wav";
constexpr int wantedSeams = 3;
// Short-term loudness: 400 ms windows every 50 ms.
constexpr double window = 0.4;
constexpr double hop = 0.05;

double quietestWindow(const AudioAnalysis &heard, double from, double to, double *at)
{
    double quietest = 1000.0;
    for (double t = from; t + window <= to; t += hop) {
        const double level = heard.loudnessDb(t, t + window);
        if (level < quietest) {
            quietest = level;
            *at = t;
        }
    }
    return quietest;
}

} // namespace

class TestRainSeams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!SinkRecorder::available() || !SiteControl::available())
            QSKIP("needs the sandbox's site and sound server (run through scripts/sandbox)");
        SiteControl site;
        const QString rain = AmbientModel::rainURL().path(QUrl::FullyEncoded);
        QVERIFY2(site.setRules({QJsonObject{{"path", rain}, {"file", shortLoop}}}),
                 qPrintable(site.errorString()));
    }

    void cleanupTestCase()
    {
        if (SiteControl::available())
            SiteControl().reset();
    }

    void seamsKeepTheLoudness_data()
    {
        QTest::addColumn<bool>("busy"); // with other work on every core
        QTest::newRow("idle") << false;
        QTest::newRow("machine busy") << true;
    }
    void seamsKeepTheLoudness()
    {
        QFETCH(bool, busy);
        SystemEvents events;
        AmbientModel rain(AmbientModel::rainURL(), true, QStringLiteral("雨音"), 0.5f, nullptr,
                          &events);
        rain.setVolume(1.0f);

        // What the case before left gliding out is not heard here.
        QVERIFY(SinkRecorder::waitForNoStreams());
        BusyMachine others;
        if (busy)
            QVERIFY(others.start());
        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));

        // Note where each seam begins and ends, as the model runs it.
        QList<Seam> seams;
        QStringList statuses;
        QTimer watch;
        watch.setTimerType(Qt::PreciseTimer);
        connect(&watch, &QTimer::timeout, this, [&] {
            const bool fading = rain.crossfading();
            if (fading && (seams.isEmpty() || seams.last().end >= 0.0))
                seams.append(Seam{recorder.secondsSoFar(), -1.0});
            else if (!fading && !seams.isEmpty() && seams.last().end < 0.0)
                seams.last().end = recorder.secondsSoFar();
        });
        connect(&rain, &AmbientModel::statusChanged, this, [&] { statuses.append(rain.status()); });
        watch.start(5);
        const double requested = recorder.secondsSoFar();
        rain.play();

        QVERIFY(QTest::qWaitFor(
            [&] {
                return !rain.running() || (seams.size() >= wantedSeams && seams.last().end >= 0.0);
            },
            60000));
        QVERIFY2(rain.running(), qPrintable(statuses.join(QStringLiteral(" | "))));
        QTest::qWait(1500);
        watch.stop();
        QVERIFY2(rain.running(), qPrintable(rain.status()));
        QCOMPARE(rain.status(), QStringLiteral("雨音 再生中"));
        const double lastSeamEnd = seams.last().end;
        rain.stop();
        const AudioAnalysis heard(recorder.stop());

        const double onset = heard.firstLoudAt(-50.0, requested);
        QVERIFY2(onset >= 0.0, "no rain was heard");
        qInfo("onset %.3f s after play(); %lld seams", onset - requested, qlonglong(seams.size()));

        // Never silent, not even for 10 ms, from just after the start to past the last seam.
        const double steadyFrom = onset + 0.7;
        const double until = lastSeamEnd + 1.0;
        const double hole = heard.longestQuietRun(-50.0, steadyFrom, until);
        QVERIFY2(hole == 0.0, qPrintable(QStringLiteral("a hole of %1 s").arg(hole)));

        for (const Seam &seam : std::as_const(seams)) {
            QVERIFY(seam.end > seam.begin);
            // The marks come from the recorder's file size, which may run a little behind what
            // is heard, so the span looked at is widened on both sides.
            const double from = seam.begin - 0.3;
            const double to = seam.end + 0.5;
            const double before = heard.loudnessDb(seam.begin - 1.3, seam.begin - 0.3);
            const double after = heard.loudnessDb(seam.end + 0.5, seam.end + 1.5);
            const double reference = std::min(before, after);
            double at = 0.0;
            const double quietest = quietestWindow(heard, from, to, &at);
            qInfo("seam %.2f-%.2f s: before %.2f dB, after %.2f dB, quietest %.2f dB at %.2f s "
                  "(dip %.2f dB)",
                  seam.begin, seam.end, before, after, quietest, at, reference - quietest);
            QVERIFY2(quietest >= reference - 1.5,
                     qPrintable(QStringLiteral("dip of %1 dB").arg(reference - quietest)));
        }
    }
};

QTEST_GUILESS_MAIN(TestRainSeams)
#include "tst_rainseams.moc"
