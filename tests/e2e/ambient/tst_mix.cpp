// Start all and stop all for real: the radio, rain, river and the tone from the stand-in site
// through GStreamer into the sandbox's null sink. Each is told apart in the recording by where its
// sound lies: a test track's single note (659 Hz on the stand-in site), the 528 Hz tone, the rain's
// hiss at 6–9 kHz and the river's rumble below 150 Hz. All four are heard, rising together; after
// stop all they are all silent within about 0.6 s.
#include "AudioAnalysis.h"
#include "SinkRecorder.h"

#include "ambient/AmbientModel.h"
#include "ambient/ExclusiveFrequencyModel.h"
#include "ambient/PlaybackMix.h"
#include "app/SystemEvents.h"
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
// The four are asked for at once but load over the network each at its own pace.
constexpr double startSpread = 2.0;

// A steep band filter: four second-order sections each way (RBJ cookbook), so that the other
// sources' sound an octave away is some 48 dB down.
class Band
{
public:
    Band(double low, double high, int rate)
    {
        for (int i = 0; i < 4; ++i) {
            m_sections[i] = section(low, rate, true);
            m_sections[4 + i] = section(high, rate, false);
        }
    }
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
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    static Section section(double hz, int rate, bool highPass)
    {
        const double w = 2 * std::numbers::pi * hz / rate, cw = std::cos(w);
        const double alpha = std::sin(w) / (2 * 0.7071), a0 = 1 + alpha;
        const double g = highPass ? (1 + cw) / 2 : (1 - cw) / 2;
        return {g / a0, (highPass ? -2 * g : 2 * g) / a0, g / a0, -2 * cw / a0, (1 - alpha) / a0};
    }
    Section m_sections[8];
};

// RMS level in dBFS of the band, per window, of both channels mixed.
QVector<double> bandLevelDb(const AudioBuffer &buffer, double low, double high)
{
    Band band(low, high, buffer.rate);
    const qsizetype window = buffer.rate * windowMs / 1000;
    QVector<double> levels;
    double sum = 0.0;
    for (qsizetype f = 0; f < buffer.frames(); ++f) {
        double mono = 0.0;
        for (int c = 0; c < buffer.channels; ++c)
            mono += buffer.samples[f * buffer.channels + c] / 32768.0;
        const double y = band.process(mono / buffer.channels);
        sum += y * y;
        if ((f + 1) % window == 0) {
            levels << (sum > 0 ? 10 * std::log10(sum / window) : AudioAnalysis::silenceDb);
            sum = 0.0;
        }
    }
    return levels;
}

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

// The id and note of a test track of the site: one note, at least 8 s, 100 Hz or more from the
// tone.
std::optional<QPair<QString, double>> testTrack()
{
    QFile file(qEnvironmentVariable("ORVANE_SITE_DIR") + "/manifest.json");
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonArray tracks = QJsonDocument::fromJson(file.readAll())["tracks"].toArray();
    for (const QJsonValue &value : tracks) {
        const QJsonObject track = value.toObject();
        const QJsonArray steps = track["steps"].toArray();
        const double hz = track["fundamentalHz"].toDouble();
        if (steps.size() == 1 && track["seconds"].toDouble() >= 8.0 &&
            std::abs(hz - 528.0) >= 100.0)
            return qMakePair(track["id"].toString(), hz);
    }
    return std::nullopt;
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

    void startAllThenStopAll()
    {
        // The radio plays the site's catalog, from a list holding one test track: a single
        // note well away from the tone, long enough to play throughout.
        const std::optional<QPair<QString, double>> note = testTrack();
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

        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        const double requested = recorder.secondsSoFar();
        mix.toggle();
        QVERIFY(mix.active());
        QTRY_VERIFY_WITH_TIMEOUT(music.isPlaying() && tone.isPlaying() &&
                                     rain.status().endsWith(QStringLiteral("再生中")) &&
                                     river.status().endsWith(QStringLiteral("再生中")),
                                 20000);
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
            follow("rain", bandLevelDb(buffer, 6000, 9000), -56.0, requested, stopped),
            follow("river", bandLevelDb(buffer, 30, 150), -50.0, requested, stopped),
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
        qInfo("onsets spread over %.2f s; all silent %.2f s after stop all", lastOnset - firstOnset,
              lastSilence - stopped);
        QVERIFY2(lastOnset - firstOnset <= startSpread,
                 qPrintable(QString::number(lastOnset - firstOnset)));
        QVERIFY2(lastSilence - stopped <= 0.6 + allowance,
                 qPrintable(QString::number(lastSilence - stopped)));
        // Nothing left at all once the fade is over.
        QVERIFY(heard.loudnessDb(stopped + 0.6 + allowance, -1.0) < -60.0);
    }
};

QTEST_GUILESS_MAIN(TestMix)
#include "tst_mix.moc"
