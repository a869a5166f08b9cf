// Start all and stop all for real: the radio, rain, river and the tone from the stand-in site
// through GStreamer into the sandbox's null sink. Each is told apart in the recording by where its
// sound lies: a test track's single note (659 Hz on the stand-in site), the 528 Hz tone, the rain's
// hiss at 6–9 kHz and the river's rumble below 150 Hz. All four are heard, rising together; after
// stop all they are all silent within about 0.6 s.
#include "AudioAnalysis.h"
#include "BusyMachine.h"
#include "SinkRecorder.h"
#include "SiteControl.h"

#include "ambient/AmbientModel.h"
#include "ambient/ExclusiveFrequencyModel.h"
#include "ambient/PlaybackMix.h"
#include "common/SystemEvents.h"
#include "radio/StreamingModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <numbers>

namespace {

constexpr int windowMs = 100;
// The sound server's buffer and the recorder's file lag behind what was asked.
constexpr double allowance = 0.4;
// A change of gain is made as the sound is mixed, before the sound server's buffer, and heard
// that much later.
constexpr double heardLater = 0.15;
// The four are asked for at once but load over the network each at its own pace.
constexpr double startSpread = 2.0;

struct Heard
{
    QString name;
    QVector<double> levels;
    // Heard when its peak is above this. Played without the source, the other three put 9–14 dB
    // less than this into its probe.
    double heardDb = 0.0;
    double peak = AudioAnalysis::silenceDb;
    double onset = -1.0;      // first window within 24 dB of the peak
    double full = -1.0;       // first window within 6 dB of the peak
    double silentFrom = -1.0; // from here on more than 30 dB below the peak
};

Heard follow(const QString &name, QVector<double> levels, double heardDb, double from, double to)
{
    Heard h{name, std::move(levels), heardDb};
    const auto window = [](double t) { return qsizetype(t * 1000.0 / windowMs); };
    for (qsizetype w = window(from); w < std::min(window(to), h.levels.size()); ++w)
        h.peak = std::max(h.peak, h.levels[w]);
    for (qsizetype w = window(from); w < h.levels.size(); ++w) {
        if (h.onset < 0 && h.levels[w] >= h.peak - 24.0)
            h.onset = w * windowMs / 1000.0;
        if (h.full < 0 && h.levels[w] >= h.peak - 6.0) {
            h.full = w * windowMs / 1000.0;
            break;
        }
    }
    for (qsizetype w = h.levels.size() - 1; w >= window(to); --w) {
        if (h.levels[w] >= h.peak - 30.0) {
            h.silentFrom = (w + 1) * windowMs / 1000.0;
            break;
        }
    }
    if (h.silentFrom < 0)
        h.silentFrom = to;
    return h;
}

} // namespace

class TestMix : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the sandbox's site and sound server (run through scripts/sandbox)");
        QStandardPaths::setTestModeEnabled(true);
    }

    void startAllThenStopAll_data()
    {
        QTest::addColumn<bool>("busy"); // with other work on every core
        QTest::newRow("idle") << false;
        QTest::newRow("machine busy") << true;
    }

    void startAllThenStopAll()
    {
        QFETCH(bool, busy);
        // The radio plays the site's catalog, from a list holding one test track: a single
        // note well away from the tone, long enough to play throughout.
        const std::optional<QPair<QString, double>> note = SiteControl::singleNoteTrack(528.0);
        QVERIFY2(note, "no single-note test track of 8 s or more in the site's manifest");
        QTemporaryDir root;
        QVERIFY(QFile::copy(qEnvironmentVariable("ORVANE_SITE_DIR") + "/ebrin-catalog.json",
                            root.filePath("catalog.json")));
        SystemEvents events;
        StreamingModel music(root.path(), true, nullptr, &events);
        QVERIFY(!music.tracks().isEmpty());
        const std::optional<QString> list = music.createList(QStringLiteral("試験"));
        QVERIFY(list);
        music.toggleTrack(note->first, *list);
        music.selectList(*list);

        AmbientModel rain(AmbientModel::rainURL(), true, QStringLiteral("雨音"), 0.5f, nullptr,
                          &events);
        AmbientModel river(AmbientModel::riverURL(), true, QStringLiteral("川の音"), 0.25f, nullptr,
                           &events);
        ExclusiveFrequencyModel tone(nullptr, &events);
        PlaybackMix mix(&music, &rain, &river, &tone);
        mix.update([](EnvironmentPreferences &s) {
            s.rainEnabled = s.riverEnabled = s.frequencyEnabled = true;
            s.rainVolume = s.riverVolume = s.frequencyVolume = 1.0f;
            s.frequencyID = QStringLiteral("528");
        });

        BusyMachine others;
        if (busy)
            QVERIFY(others.start());
        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        const double requested = recorder.secondsSoFar();
        mix.toggle();
        QVERIFY(mix.active());
        const auto states = [&] {
            return QStringLiteral("music %1 (%2), tone %3 (%4), rain \"%5\", river \"%6\"")
                .arg(music.isPlaying())
                .arg(music.status())
                .arg(tone.isPlaying())
                .arg(tone.status())
                .arg(rain.status(), river.status());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(music.isPlaying() && tone.isPlaying() &&
                                      rain.status().endsWith(QStringLiteral("再生中")) &&
                                      river.status().endsWith(QStringLiteral("再生中")),
                                  qPrintable(states()), 20000);
        QTest::qWait(2500);
        const double stopped = recorder.secondsSoFar();
        mix.toggle();
        QTRY_VERIFY_WITH_TIMEOUT(!music.running(), 3000);
        QVERIFY(!rain.running() && !river.running() && !tone.running());
        QTest::qWait(1500);
        const AudioBuffer buffer = recorder.stop();
        const AudioAnalysis heard(buffer);

        const QList<Heard> sources = {
            follow("music", heard.toneLevelDb(note->second, windowMs), -38.0, requested, stopped),
            follow("tone", heard.toneLevelDb(528.0, windowMs), -38.0, requested, stopped),
            follow("rain", heard.bandLevelDb(6000, 9000, windowMs), -56.0, requested, stopped),
            follow("river", heard.bandLevelDb(30, 150, windowMs), -50.0, requested, stopped),
        };
        double firstOnset = 1e9, lastOnset = -1e9, lastSilence = -1e9;
        for (const Heard &h : sources) {
            qInfo("%s: peak %.1f dB, heard %.2f s and full %.2f s after the start, silent "
                  "%.2f s after the stop",
                  qPrintable(h.name), h.peak, h.onset - requested, h.full - requested,
                  h.silentFrom - stopped);
            QVERIFY2(h.peak > h.heardDb, qPrintable(h.name + " not heard"));
            QVERIFY2(h.onset >= requested && h.full > h.onset,
                     qPrintable(h.name + " did not rise"));
            firstOnset = std::min(firstOnset, h.onset);
            lastOnset = std::max(lastOnset, h.onset);
            lastSilence = std::max(lastSilence, h.silentFrom);
        }
        qInfo("onsets spread over %.2f s; all silent %.2f s after stop all, below -60 dBFS after "
              "%.3f s",
              lastOnset - firstOnset, lastSilence - stopped, heard.lastLoudAt(-60.0) - stopped);
        QVERIFY2(lastOnset - firstOnset <= startSpread,
                 qPrintable(QString::number(lastOnset - firstOnset)));
        QVERIFY2(lastSilence - stopped <= 0.6 + heardLater + allowance,
                 qPrintable(QString::number(lastSilence - stopped)));
        // Nothing left at all once the fade is over.
        QVERIFY(heard.loudnessDb(stopped + 0.6 + heardLater + allowance, -1.0) < -60.0);
    }
};

QTEST_GUILESS_MAIN(TestMix)
#include "tst_mix.moc"
