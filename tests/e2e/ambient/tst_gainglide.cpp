// Changes of gain heard for real, from the stand-in site and from a prepared buffer through
// GStreamer into the sandbox's null sink: a tone switched off, a fade in 25 ms steps ending in a
// cut, a voice faded and stopped. A step in the gain of a pure tone is heard as a click: a burst of
// high frequencies that the tone itself does not have. None may reach the click threshold, and
// every sound still goes when it is asked to.
#include "AudioAnalysis.h"
#include "BusyMachine.h"
#include "SinkRecorder.h"

#include "ambient/ExclusiveFrequencyModel.h"
#include "common/SystemEvents.h"
#include "media/LoopOutput.h"
#include "media/NetworkPlayer.h"

#include <QtTest>

#include <cmath>
#include <numbers>

namespace {

constexpr double toneHz = 528.0;
constexpr double clickLowHz = 3000.0;
constexpr double clickHighHz = 20000.0;
constexpr double clickDb = -70.0;
constexpr int windowMs = 10;
// A sound asked to stop is gone this long after the request (the sink's buffer, the glide and
// the recorder's own lag).
constexpr double goneWithin = 0.9;

// The loudest 10 ms of high frequencies within the span, and where.
struct Click
{
    double db = AudioAnalysis::silenceDb;
    double at = -1.0;
};
Click loudestClick(const AudioAnalysis &heard, double from, double to)
{
    const QVector<double> levels = heard.bandLevelDb(clickLowHz, clickHighHz, windowMs);
    Click loudest;
    for (qsizetype i = 0; i < levels.size(); ++i) {
        const double at = double(i) * windowMs / 1000.0;
        if (at >= from && at < to && levels[i] > loudest.db)
            loudest = {levels[i], at};
    }
    return loudest;
}

// One second of the tone, which loops without a seam; `phase` 0 starts it at zero, π/2 at its
// peak, as a sound cut into mid-waveform begins.
std::shared_ptr<const PcmBuffer> toneBuffer(double amplitude, double phase = 0.0)
{
    auto pcm = std::make_shared<PcmBuffer>();
    pcm->sampleRate = 48000;
    pcm->channels.assign(2, std::vector<float>(48000));
    for (size_t i = 0; i < 48000; ++i) {
        const auto sample =
            float(amplitude * std::sin(2.0 * std::numbers::pi * toneHz * double(i) / 48000.0 + phase));
        pcm->channels[0][i] = sample;
        pcm->channels[1][i] = sample;
    }
    return pcm;
}

// Steps the volume from `from` to `to` every 25 ms, as the fades do.
template<typename Sound>
void fadeInSteps(Sound &sound, float from, float to, int steps)
{
    for (int k = 1; k <= steps; ++k) {
        sound.setVolume(from + (to - from) * float(k) / float(steps));
        QTest::qWait(25);
    }
}

void checkStop(const AudioAnalysis &heard, double requested, const char *what)
{
    const double before = heard.toneLevelDb(toneHz, requested - 0.6, requested - 0.1);
    const double after = heard.toneLevelDb(toneHz, requested + goneWithin, heard.seconds());
    const Click click = loudestClick(heard, 0.5, heard.seconds());
    const QVector<double> tone = heard.toneLevelDb(toneHz, windowMs);
    double goneAt = -1.0;
    for (qsizetype i = qsizetype(requested * 1000 / windowMs); i < tone.size() && goneAt < 0; ++i) {
        if (tone[i] < before - 30.0)
            goneAt = double(i) * windowMs / 1000.0 - requested;
    }
    qInfo("gone %.3f s after the request", goneAt);
    qInfo("%s: tone %.1f dB before the stop, %.1f dB from %.1f s after it; loudest click "
          "%.1f dB at %.2f s (stop asked at %.2f s)",
          what, before, after, goneWithin, click.db, click.at, requested);
    QVERIFY2(before > -40.0, qPrintable(QString::number(before)));
    QVERIFY2(after < -80.0, qPrintable(QString::number(after)));
    QVERIFY2(click.db < clickDb, qPrintable(QString::number(click.db)));
}

} // namespace

class TestGainGlide : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the sandbox's site and sound server (run through scripts/sandbox)");
    }

    // The tone switched off in the panel.
    void toneSwitchedOff()
    {
        SystemEvents events;
        ExclusiveFrequencyModel tone(nullptr, &events);
        tone.setVolume(1.0f);
        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        QVERIFY(tone.select(QStringLiteral("528"), ExclusiveFrequencyModel::toneURL(528)));
        QTRY_VERIFY_WITH_TIMEOUT(tone.isPlaying(), 15000);
        // Past the file's own two-second rise.
        QTest::qWait(2800);
        const double requested = recorder.secondsSoFar();
        tone.stop();
        QTest::qWait(1600);
        checkStop(AudioAnalysis(recorder.stop()), requested, "tone off");
    }

    void playerFadedAndCut_data()
    {
        QTest::addColumn<bool>("busy"); // with other work on every core
        QTest::newRow("idle") << false;
        QTest::newRow("machine busy") << true;
    }

    // A player faded down and up in steps, then cut where it stands, as a skip cuts a track.
    void playerFadedAndCut()
    {
        QFETCH(bool, busy);
        BusyMachine others;
        if (busy)
            QVERIFY(others.start());
        const QUrl url = ExclusiveFrequencyModel::toneURL(528);
        std::unique_ptr<NetworkPlayer> player = defaultNetworkPlayerFactory()(url, 4.0);
        QVERIFY(player);
        player->setVolume(0.2f);
        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(
            player->timeControlStatus() == NetworkPlayer::TimeControlStatus::Playing, 15000);
        QTest::qWait(2800);
        fadeInSteps(*player, 0.2f, 0.02f, 40);
        fadeInSteps(*player, 0.02f, 0.2f, 40);
        QTest::qWait(600);
        const double requested = recorder.secondsSoFar();
        player->pause();
        player->clear();
        player.reset();
        QTest::qWait(1600);
        checkStop(AudioAnalysis(recorder.stop()), requested, "player faded and cut");
    }

    // A voice whose first sample is the tone's peak, as a bird's call begins when real time is
    // switched on or a track cut into: its first sound rises without a click.
    void firstSoundMidWaveform()
    {
        std::unique_ptr<LoopOutput> voice = defaultLoopOutputFactory()();
        voice->setBuffer(toneBuffer(0.5, std::numbers::pi / 2));
        voice->setVolume(1.0f);
        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        QTest::qWait(300);
        QVERIFY(voice->start());
        voice->play();
        QTest::qWait(2000);
        voice->stop();
        QTest::qWait(1200);
        const AudioAnalysis heard(recorder.stop());
        const QVector<double> tone = heard.toneLevelDb(toneHz, windowMs);
        double startedAt = -1.0;
        for (qsizetype i = 0; i < tone.size() && startedAt < 0; ++i) {
            if (tone[i] > -20.0)
                startedAt = double(i) * windowMs / 1000.0;
        }
        QVERIFY2(startedAt > 0, "the voice was never heard");
        const Click click = loudestClick(heard, startedAt - 0.3, startedAt + 0.3);
        qInfo("first sound heard at %.2f s; loudest click around it %.1f dB at %.2f s", startedAt,
              click.db, click.at);
        QVERIFY2(click.db < clickDb, qPrintable(QString::number(click.db)));
    }

    // A time voice faded in steps and stopped.
    void voiceFadedAndStopped()
    {
        std::unique_ptr<LoopOutput> voice = defaultLoopOutputFactory()();
        voice->setBuffer(toneBuffer(0.2));
        voice->setVolume(1.0f);
        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        QVERIFY(voice->start());
        voice->play();
        QTest::qWait(1500);
        fadeInSteps(*voice, 1.0f, 0.1f, 40);
        fadeInSteps(*voice, 0.1f, 1.0f, 40);
        QTest::qWait(600);
        const double requested = recorder.secondsSoFar();
        voice->stop();
        QTest::qWait(1600);
        checkStop(AudioAnalysis(recorder.stop()), requested, "voice faded and stopped");
    }
};

QTEST_GUILESS_MAIN(TestGainGlide)
#include "tst_gainglide.moc"
