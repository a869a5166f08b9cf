// The GStreamer player against the stand-in site over HTTPS, heard through the private sound
// server: what the listener would hear, and what the server saw.
#include "media/GstNetworkPlayer.h"

#include "AudioAnalysis.h"
#include "BusyMachine.h"
#include "SinkRecorder.h"
#include "SiteControl.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using Status = NetworkPlayer::Status;
using Control = NetworkPlayer::TimeControlStatus;

// The sandbox's null sink can take over a second to start a new stream.
constexpr int readyTimeoutMs = 20000;
constexpr int soundTimeoutMs = 20000;

// Loud enough: the test tones peak near -9 dBFS.
constexpr double loudDb = -25.0;
// Nothing at all: a gain of zero gives digital silence.
constexpr double silentDb = -90.0;

struct Track
{
    QString path;
    QUrl url;
    double seconds = 0;
    double hz = 0;
    double absentHz = 0;
};

std::unique_ptr<GstNetworkPlayer> makePlayer(const QUrl &url, double forwardBuffer = 8.0)
{
    return std::make_unique<GstNetworkPlayer>(url, forwardBuffer);
}

// A cleartext HTTP server on port 80 of the sandbox that would happily serve audio, so that a
// refused http address is refused by the player and not by an empty port.
class CleartextServer : public QObject
{
public:
    explicit CleartextServer(QByteArray body) : m_body(std::move(body))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n"))
                        return;
                    m_pending.remove(socket);
                    ++m_requests;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " +
                                  QByteArray::number(m_body.size()) + "\r\n\r\n");
                    socket->write(m_body);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 80); }
    QString errorString() const { return m_server.errorString(); }
    int requests() const { return m_requests; }

private:
    QTcpServer m_server;
    QByteArray m_body;
    QHash<QTcpSocket *, QByteArray> m_pending;
    int m_requests = 0;
};

} // namespace

class TestPlayerE2E : public QObject
{
    Q_OBJECT

private:
    QJsonObject m_manifest;
    QHash<QString, Track> m_tracks; // by id
    SiteControl m_site;

    Track track(const QString &id) const { return m_tracks.value(id); }

    static void recordStart(SinkRecorder &recorder)
    {
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(SinkRecorder::available() && SiteControl::available(),
                 "run inside scripts/sandbox (no sink or site control in the environment)");
        QVERIFY(GstNetworkPlayer::ensureInitialized());
        QFile file(qEnvironmentVariable("ORVANE_SITE_DIR") + QStringLiteral("/manifest.json"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        m_manifest = QJsonDocument::fromJson(file.readAll()).object();
        for (const QJsonValue &value : m_manifest.value(QStringLiteral("tracks")).toArray()) {
            const QJsonObject t = value.toObject();
            Track entry;
            entry.path = t.value(QStringLiteral("path")).toString();
            entry.url = QUrl(t.value(QStringLiteral("previewUrl")).toString());
            entry.seconds = t.value(QStringLiteral("seconds")).toDouble();
            entry.hz = t.value(QStringLiteral("fundamentalHz")).toDouble();
            entry.absentHz = t.value(QStringLiteral("absentHz")).toDouble();
            m_tracks.insert(t.value(QStringLiteral("id")).toString(), entry);
        }
        // The short test tones: a WAV, an MP3, an MP3 on the www host, and a WAV whose pitch
        // steps from A 440 to E 659.25 at 3 s.
        for (const QString &id : {"trk-901", "trk-902", "trk-903", "trk-904"})
            QVERIFY2(m_tracks.contains(id), qPrintable(id));
        QCOMPARE(track("trk-903").url.host(),
                 QStringLiteral("www.") + qEnvironmentVariable("ORVANE_SITE_HOST"));
    }

    void init() { QVERIFY2(m_site.reset(), qPrintable(m_site.errorString())); }
    // A released player's sound glides out for a moment: the next recording starts after it.
    void cleanup() { SinkRecorder::waitForNoStreams(); }

    void goodFilePlaysToItsEndOnce_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("busy"); // with other work on every core
        QTest::newRow("wav") << "trk-901" << false;
        QTest::newRow("mp3") << "trk-902" << false;
        QTest::newRow("mp3 on the www host") << "trk-903" << false;
        QTest::newRow("mp3, machine busy") << "trk-902" << true;
    }

    void goodFilePlaysToItsEndOnce()
    {
        QFETCH(QString, id);
        QFETCH(bool, busy);
        const Track t = track(id);
        BusyMachine others;
        if (busy)
            QVERIFY(others.start());
        SinkRecorder recorder;
        recordStart(recorder);

        auto player = makePlayer(t.url);
        QSignalSpy ended(player.get(), &NetworkPlayer::playedToEnd);
        QSignalSpy failed(player.get(), &NetworkPlayer::failedToEnd);
        QTRY_COMPARE_WITH_TIMEOUT(player->status(), Status::Ready, readyTimeoutMs);
        // MP3 frames round the length a little.
        QVERIFY2(qAbs(player->duration() - t.seconds) < 0.1,
                 qPrintable(QString::number(player->duration())));

        player->play();
        QTRY_COMPARE_WITH_TIMEOUT(player->timeControlStatus(), Control::Playing, soundTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 1.0, soundTimeoutMs);
        const double before = player->currentTime();
        QTest::qWait(500);
        // Time moves with the sound: about half a second, allowing for a slow machine.
        const double position = player->currentTime();
        const double recordedAtPosition = recorder.secondsSoFar();
        QVERIFY2(position - before > 0.2,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(position)));

        QVERIFY(ended.wait(int(t.seconds * 1000) + soundTimeoutMs));
        QCOMPARE(player->timeControlStatus(), Control::Paused);
        QVERIFY(qAbs(player->currentTime() - t.seconds) < 0.2);
        QTest::qWait(1000);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(player->status(), Status::Ready);
        QVERIFY(player->hasWholeFile());

        // mp3 is decoded by mpg123: libav's decoder would map ffmpeg's whole library tree into
        // the process for the same sound.
        if (t.url.path().endsWith(QLatin1String(".mp3"))) {
            QFile maps(QStringLiteral("/proc/self/maps"));
            QVERIFY(maps.open(QIODevice::ReadOnly));
            const QByteArray mapped = maps.readAll();
            QVERIFY(mapped.contains("libgstmpg123"));
            QVERIFY(!mapped.contains("libavcodec"));
        }

        const AudioAnalysis heard(recorder.stop());
        const double onset = heard.firstLoudAt(loudDb);
        QVERIFY2(onset >= 0, "nothing loud was recorded");
        // The position is what had been heard by then, not what the sound server was handed
        // ahead of it (up to a second).
        const double heardAtPosition = recordedAtPosition - onset;
        QVERIFY2(
            qAbs(heardAtPosition - position) < 0.15,
            qPrintable(
                QStringLiteral("position %1 s, heard %2 s").arg(position).arg(heardAtPosition)));
        // The whole file was heard, to its very end, at full level, at its own pitch.
        const double from = onset + 0.3, to = onset + t.seconds - 0.5;
        QVERIFY2(
            heard.lastLoudAt(loudDb) - onset > t.seconds - 0.15,
            qPrintable(
                QStringLiteral("loud from %1 to %2").arg(onset).arg(heard.lastLoudAt(loudDb))));
        QVERIFY2(heard.loudnessDb(from, to) > loudDb,
                 qPrintable(QString::number(heard.loudnessDb(from, to))));
        QVERIFY(heard.longestQuietRun(loudDb, from, to) < 0.05);
        QCOMPARE(heard.strongestOf({t.hz, t.absentHz, t.hz * 1.5}, from, to), t.hz);
        QVERIFY(heard.toneLevelDb(t.hz, from, to) - heard.toneLevelDb(t.absentHz, from, to) > 20);
        qInfo("heard %.2f s from %.2f s at %.1f dBFS; %.2f Hz at %.1f dB, %.2f Hz at %.1f dB; "
              "position %.3f s with %.3f s heard",
              heard.lastLoudAt(loudDb) - onset, onset, heard.loudnessDb(from, to), t.hz,
              heard.toneLevelDb(t.hz, from, to), t.absentHz,
              heard.toneLevelDb(t.absentHz, from, to), position, heardAtPosition);
    }

    void unusableSourcesFail_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("404") << "404";
        QTest::newRow("server error") << "500";
        QTest::newRow("cleartext http") << "http";
        QTest::newRow("redirect to http") << "redirect";
        // Without a rule of its own a player follows a redirect only on the item's host and
        // port; both places serve the file with a trusted certificate.
        QTest::newRow("redirect to another host") << "other host";
        QTest::newRow("redirect to another port") << "other port";
        QTest::newRow("untrusted certificate") << "untrusted";
        QTest::newRow("not audio") << "html";
    }

    void unusableSourcesFail()
    {
        QFETCH(QString, kind);
        const Track good = track("trk-901");
        QFile wav(qEnvironmentVariable("ORVANE_SITE_DIR") + good.path);
        QVERIFY(wav.open(QIODevice::ReadOnly));
        CleartextServer cleartext(wav.readAll());
        QVERIFY2(cleartext.listen(), qPrintable(cleartext.errorString()));
        const QString host = qEnvironmentVariable("ORVANE_SITE_HOST");
        const QUrl cleartextUrl(QStringLiteral("http://%1%2").arg(host, good.path));

        QUrl url;
        if (kind == "404") {
            url = SiteControl::siteUrl(QStringLiteral("/wp-content/uploads/2025/07/gone.wav"));
        } else if (kind == "500") {
            QVERIFY(m_site.setRules({QJsonObject{{"path", good.path}, {"status", 500}}}));
            url = good.url;
        } else if (kind == "http") {
            url = cleartextUrl;
        } else if (kind == "redirect") {
            QVERIFY(m_site.setRules(
                {QJsonObject{{"path", good.path}, {"redirect", cleartextUrl.toString()}}}));
            url = good.url;
        } else if (kind == "other host" || kind == "other port") {
            const QString elsewhere = qEnvironmentVariable(
                kind == "other host" ? "ORVANE_OTHER_HOST_URL" : "ORVANE_OTHER_PORT_URL");
            QVERIFY(!elsewhere.isEmpty());
            // The rules hold on every listener: the file moves to a path of its own there.
            const QString moved = QStringLiteral("/moved") + good.path;
            QVERIFY(
                m_site.setRules({QJsonObject{{"path", good.path}, {"redirect", elsewhere + moved}},
                                 QJsonObject{{"path", moved}, {"file", good.path}}}));
            url = good.url;
        } else if (kind == "untrusted") {
            url = QUrl(qEnvironmentVariable("ORVANE_SITE_UNTRUSTED_URL") + good.path);
        } else {
            url = SiteControl::siteUrl(m_manifest.value("notAudioPath").toString());
        }

        SinkRecorder recorder;
        recordStart(recorder);
        auto player = makePlayer(url);
        QSignalSpy status(player.get(), &NetworkPlayer::statusChanged);
        QSignalSpy failedToEnd(player.get(), &NetworkPlayer::failedToEnd);
        player->play();
        QTRY_COMPARE_WITH_TIMEOUT(player->status(), Status::Failed, readyTimeoutMs);
        QCOMPARE(status.count(), 1); // straight to failed, never ready
        QCOMPARE(failedToEnd.count(), 0);
        QCOMPARE(player->timeControlStatus(), Control::Paused);
        QTest::qWait(1500);
        QCOMPARE(player->status(), Status::Failed);
        if (kind == "http")
            QCOMPARE(cleartext.requests(), 0);

        const AudioAnalysis heard(recorder.stop());
        QVERIFY2(heard.loudnessDb(0, -1) < silentDb,
                 qPrintable(QString::number(heard.loudnessDb(0, -1))));
    }

    // A look-ahead player waits pre-rolled for many seconds before it is played; it must then
    // sound at once, not after as long as it waited.
    void prerollThenPlayStartsAtOnce()
    {
        const Track t = track("trk-901");
        SinkRecorder recorder;
        recordStart(recorder);
        auto player = makePlayer(t.url);
        QTRY_VERIFY_WITH_TIMEOUT(player->status() == Status::Ready &&
                                     player->isPlaybackLikelyToKeepUp(),
                                 readyTimeoutMs);
        player->preroll();
        QTest::qWait(6000);
        QCOMPARE(player->currentTime(), 0.0);
        QVERIFY(m_site.clearLog());

        QSignalSpy keepUp(player.get(), &NetworkPlayer::likelyToKeepUpChanged);
        QList<Control> controls;
        connect(player.get(), &NetworkPlayer::timeControlStatusChanged, this,
                [&] { controls.append(player->timeControlStatus()); });
        const double playMark = recorder.secondsSoFar();
        QElapsedTimer sincePlay;
        sincePlay.start();
        player->play();
        QTRY_COMPARE_WITH_TIMEOUT(player->timeControlStatus(), Control::Playing, soundTimeoutMs);
        const qint64 toPlaying = sincePlay.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 1.0, soundTimeoutMs);
        const qint64 toOneSecond = sincePlay.elapsed();
        const AudioAnalysis heard(recorder.stop());
        const double onset = heard.firstLoudAt(loudDb, playMark);
        qInfo("pre-rolled 6 s: play() to playing %lld ms, to 1 s played %lld ms, heard after "
              "%.2f s",
              toPlaying, toOneSecond, onset - playMark);

        // Nothing had to be fetched or buffered any more: the data was there before play().
        QCOMPARE(keepUp.count(), 0);
        QCOMPARE(controls.first(), Control::Waiting); // until the sound server takes the stream
        QCOMPARE(controls.last(), Control::Playing);
        QCOMPARE(controls.size(), 2);
        QCOMPARE(m_site.requestsFor(t.path).size(), 0);
        // The wait before play() is not paid again after it (the sink's own start-up, up to
        // about 1.7 s here, is allowed for).
        QVERIFY2(toOneSecond < 4000, qPrintable(QString::number(toOneSecond)));
        QVERIFY(onset > playMark);
        QVERIFY2(onset - playMark < 3.0, qPrintable(QString::number(onset - playMark)));
    }

    void seekToZeroRestartsTheSound()
    {
        // A 440 Hz that becomes 659.25 Hz at 3 s: the restart brings 440 back.
        const Track t = track("trk-904");
        const double a = 440.0, e = 659.25;
        SinkRecorder recorder;
        recordStart(recorder);
        auto player = makePlayer(t.url);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 4.5, soundTimeoutMs);

        QList<bool> results;
        player->seekToZero([&](bool finished) { results.append(finished); });
        QVERIFY(results.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, soundTimeoutMs);
        QCOMPARE(results.first(), true);
        QVERIFY(player->currentTime() < 0.5);
        // Still asked to play, so it goes on from the start by itself.
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 2.0, soundTimeoutMs);
        QCOMPARE(player->timeControlStatus(), Control::Playing);
        player->pause();

        const AudioAnalysis heard(recorder.stop());
        const auto present = heard.presence({a, e}, -30.0, 100);
        // Find A, then E, then A again.
        int phase = 0;
        for (const auto &window : present) {
            const bool onlyA = window[0] && !window[1];
            const bool onlyE = window[1] && !window[0];
            if ((phase == 0 && onlyA) || (phase == 1 && onlyE) || (phase == 2 && onlyA))
                ++phase;
        }
        QCOMPARE(phase, 3);
    }

    // A repeating player asks for its address again near the end of every pass. What the mix
    // holds of the pass before has to outlast a server that answers late: here every pass
    // after the first waits 1.2 s for its answer (a steady 4 s tone at 44.1 kHz).
    void repeatOutlastsALateAnswer()
    {
        const Track t = track("trk-901");
        const QString steady = QStringLiteral("/test-audio/steady-441Hz-4s.wav");
        QVERIFY(m_site.setRules(
            {QJsonObject{{"path", t.path}, {"file", steady}, {"times", 1}},
             QJsonObject{{"path", t.path}, {"file", steady}, {"delayMs", 1200}}}));
        SinkRecorder recorder;
        recordStart(recorder);
        auto player = makePlayer(t.url);
        QVERIFY(player->setRepeating(true));
        QSignalSpy repeated(player.get(), &NetworkPlayer::repeated);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(repeated.count() >= 3, 4 * soundTimeoutMs);
        QTest::qWait(500);
        const double until = recorder.secondsSoFar();
        player->pause();
        const AudioAnalysis heard(recorder.stop());

        QVERIFY(m_site.requestsFor(t.path).size() >= 4);
        const double onset = heard.firstLoudAt(loudDb);
        QVERIFY2(onset >= 0, "nothing loud was recorded");
        const double gap = heard.longestQuietRun(loudDb, onset + 0.3, until - 0.3);
        qInfo("three late passes heard from %.2f s to %.2f s; longest gap %.3f s", onset, until,
              gap);
        QVERIFY2(gap < 0.03, qPrintable(QStringLiteral("a gap of %1 s").arg(gap)));
    }

    // The request of a seek made while playing is redirected to another port: the item fails
    // there and then, and nothing served there is heard, though the sink is running.
    void redirectWhilePlayingFails()
    {
        const Track t = track("trk-904");
        const QJsonObject elsewhere = m_manifest.value(QStringLiteral("elsewhere")).toObject();
        const double elsewhereHz = elsewhere.value(QStringLiteral("hz")).toDouble();
        QVERIFY(elsewhereHz > 0);
        // The first request is served as usual, the later ones are sent away.
        QVERIFY(m_site.setRules(
            {QJsonObject{{"path", t.path}, {"status", 200}, {"times", 1}},
             QJsonObject{{"path", t.path},
                         {"redirect", qEnvironmentVariable("ORVANE_OTHER_PORT_URL") +
                                          elsewhere.value(QStringLiteral("path")).toString()}}}));
        SinkRecorder recorder;
        recordStart(recorder);
        auto player = makePlayer(t.url);
        QSignalSpy failedToEnd(player.get(), &NetworkPlayer::failedToEnd);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 1.0, soundTimeoutMs);
        QCOMPARE(m_site.requestsFor(t.path).size(), 1);

        QList<bool> results;
        player->seekToZero([&](bool finished) { results.append(finished); });
        QVERIFY(failedToEnd.wait(soundTimeoutMs));
        QCOMPARE(player->status(), Status::Failed);
        QTRY_COMPARE_WITH_TIMEOUT(results, QList<bool>{false}, soundTimeoutMs);
        QCOMPARE(m_site.requestsFor(t.path).size(), 2);
        QTest::qWait(1500);

        const AudioAnalysis heard(recorder.stop());
        const QVector<double> levels = heard.toneLevelDb(elsewhereHz);
        const double loudest = *std::max_element(levels.cbegin(), levels.cend());
        QVERIFY2(heard.toneLevelDb(440.0, 0, -1) > loudDb - 10, "the track was not heard");
        QVERIFY2(
            loudest < -50.0,
            qPrintable(QStringLiteral("%1 Hz at %2 dB in a window").arg(elsewhereHz).arg(loudest)));
    }

    void volumeZeroAndMuteAreSilent_data()
    {
        QTest::addColumn<bool>("mute");
        QTest::newRow("volume 0") << false;
        QTest::newRow("muted") << true;
    }

    void volumeZeroAndMuteAreSilent()
    {
        QFETCH(bool, mute);
        const Track t = track("trk-901");
        SinkRecorder recorder;
        recordStart(recorder);
        auto player = makePlayer(t.url);
        if (mute)
            player->setMuted(true);
        else
            player->setVolume(0.0f);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 2.0, soundTimeoutMs);
        // The recording may run behind the file, never ahead: all up to here was made silent.
        const double silentUntil = recorder.secondsSoFar();
        if (mute)
            player->setMuted(false);
        else
            player->setVolume(1.0f);
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 4.0, soundTimeoutMs);
        const AudioAnalysis heard(recorder.stop());

        QVERIFY(silentUntil > 1.0);
        qInfo("silenced: %.1f dBFS over the first %.2f s", heard.loudnessDb(0, silentUntil),
              silentUntil);
        QVERIFY2(heard.loudnessDb(0, silentUntil) < silentDb,
                 qPrintable(QString::number(heard.loudnessDb(0, silentUntil))));
        const double onset = heard.firstLoudAt(loudDb, silentUntil);
        QVERIFY2(onset > 0, "still silent at full volume");
        QVERIFY(heard.loudnessDb(onset + 0.1, onset + 1.0) > loudDb);
        QCOMPARE(heard.strongestOf({t.hz, t.absentHz}, onset + 0.1, onset + 1.0), t.hz);
    }

    void pauseHoldsWhatWasHeard()
    {
        const Track t = track("trk-902");
        auto player = makePlayer(t.url);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 2.0, soundTimeoutMs);
        player->pause();
        QCOMPARE(player->timeControlStatus(), Control::Paused);
        const double held = player->currentTime();
        QTest::qWait(1500);
        // Paused, the position stays where the sound stopped, though the sound server holds
        // what comes next.
        QVERIFY2(held > 2.0 && held < 2.5, qPrintable(QString::number(held)));
        QVERIFY2(qAbs(player->currentTime() - held) < 0.05,
                 qPrintable(QStringLiteral("%1 -> %2").arg(held).arg(player->currentTime())));
        // Resumed, it plays on at once from there, past what the sink held at the pause: that
        // was let out as the sound glided to silence, so that the pause made no click.
        player->play();
        QTRY_COMPARE_WITH_TIMEOUT(player->timeControlStatus(), Control::Playing, 2000);
        QTest::qWait(1000);
        const double moved = player->currentTime() - held;
        QVERIFY2(moved > 0.6 && moved < 1.6, qPrintable(QString::number(moved)));
    }

    // A pause reaches the sink at whatever moment its thread is at: waiting for room, or just
    // handing a piece over. Every one of them must let play resume.
    void pauseAtAnyMomentResumes()
    {
        const Track t = track("trk-903");
        auto player = makePlayer(t.url);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 0.5, soundTimeoutMs);
        const double from = player->currentTime();
        for (int i = 0; i < 16; ++i) {
            QTest::qWait(20 + (i * 37) % 120);
            player->pause();
            // Long enough for the pause to glide out and reach the sink.
            QTest::qWait(450 + (i * 53) % 200);
            player->play();
            QTRY_VERIFY2_WITH_TIMEOUT(player->timeControlStatus() == Control::Playing,
                                      qPrintable(QStringLiteral("no play after pause %1").arg(i)),
                                      5000);
        }
        QTest::qWait(500);
        QVERIFY2(player->currentTime() > from + 1.0,
                 qPrintable(QStringLiteral("%1 -> %2").arg(from).arg(player->currentTime())));
    }

    void volumeActsWhilePlaying()
    {
        const Track t = track("trk-902");
        SinkRecorder recorder;
        recordStart(recorder);
        auto player = makePlayer(t.url);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 2.0, soundTimeoutMs);
        const double loudUntil = recorder.secondsSoFar();
        player->setVolume(0.25f);
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 4.5, soundTimeoutMs);
        const double quietUntil = recorder.secondsSoFar();
        player->pause();
        const AudioAnalysis heard(recorder.stop());

        const double full = heard.loudnessDb(loudUntil - 1.0, loudUntil - 0.2);
        const double quarter = heard.loudnessDb(quietUntil - 1.2, quietUntil - 0.2);
        qInfo("volume 1: %.1f dBFS, volume 0.25: %.1f dBFS", full, quarter);
        // A quarter of the amplitude is 12 dB down.
        QVERIFY2(qAbs((full - quarter) - 12.04) < 1.5,
                 qPrintable(QStringLiteral("%1 dB then %2 dB").arg(full).arg(quarter)));
    }

    void stalledDownloadWaits()
    {
        // About 9 s of a 60 s tone, then the server holds the connection without sending more.
        const QJsonObject tone = m_manifest.value("tones").toArray().first().toObject();
        const QString path = tone.value("path").toString();
        const double bytesPerSecond = tone.value("sampleRate").toDouble() * 2;
        QVERIFY(m_site.setRules({QJsonObject{{"path", path}, {"stallAfter", 400000}}}));
        auto player = makePlayer(SiteControl::siteUrl(path), 4.0);
        player->play();
        QTRY_COMPARE_WITH_TIMEOUT(player->timeControlStatus(), Control::Playing, soundTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(player->timeControlStatus(), Control::Waiting, 30000);
        QVERIFY(!player->isPlaybackLikelyToKeepUp());
        const double held = player->currentTime();
        qInfo("stalled: waiting at %.2f s of the tone", held);
        QVERIFY2(held > 3.0 && held < 400000 / bytesPerSecond, qPrintable(QString::number(held)));
        QTest::qWait(1000);
        QCOMPARE(player->timeControlStatus(), Control::Waiting);
        QVERIFY(qAbs(player->currentTime() - held) < 0.1);
        QCOMPARE(player->status(), Status::Ready);
        // Still waiting for the rest of the file: a stall of the network.
        QVERIFY(!player->hasWholeFile());
    }

    void clearStopsLoading()
    {
        // A 60 s tone trickled at 20 kB/s (it needs 44 kB/s): the download would go on for
        // two minutes.
        const QJsonObject tone = m_manifest.value("tones").toArray().first().toObject();
        const QString path = tone.value("path").toString();
        QVERIFY(m_site.setRules({QJsonObject{{"path", path}, {"trickleBytesPerSec", 20000}}}));
        auto player = makePlayer(SiteControl::siteUrl(path), 4.0);
        QSignalSpy anything(player.get(), &NetworkPlayer::statusChanged);
        player->play();

        QJsonObject request;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QJsonArray seen = m_site.requestsFor(path);
                request = seen.isEmpty() ? QJsonObject() : seen.first().toObject();
                return request.value("bytesSent").toInt() > 40000;
            }(),
            readyTimeoutMs);
        // Asked to play but short of data: waiting, not playing.
        QCOMPARE(player->timeControlStatus(), Control::Waiting);
        QVERIFY(!request.value("finished").toBool());

        player->clear();
        QVERIFY(!player->hasItem());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                request = m_site.requestsFor(path).first().toObject();
                return request.value("finished").toBool();
            }(),
            10000);
        QVERIFY(request.value("closedEarly").toBool());
        const int sent = request.value("bytesSent").toInt();
        qInfo("cleared: the server closed after %d bytes", sent);
        QVERIFY(sent < 2 * 1024 * 1024);
        anything.clear();
        QTest::qWait(500);
        QCOMPARE(m_site.requestsFor(path).size(), 1);
        QCOMPARE(m_site.requestsFor(path).first().toObject().value("bytesSent").toInt(), sent);
        QCOMPARE(anything.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPlayerE2E)
#include "tst_player_e2e.moc"
