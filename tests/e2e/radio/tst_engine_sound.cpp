// The radio heard for real: short tracks streamed from the stand-in site through GStreamer into
// the sandbox's null sink, recorded and measured.
#include "BusyMachine.h"
#include "SinkRecorder.h"
#include "SiteControl.h"

#include "common/SystemEvents.h"
#include "media/NetworkPlayer.h"
#include "radio/StreamingModel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {
struct SiteTrack
{
    QString id;
    QString path;
    double hz = 0;
};

QList<SiteTrack> shortTracks()
{
    QFile file(qEnvironmentVariable("ORVANE_SITE_DIR") + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<SiteTrack> result;
    const QJsonArray tracks = QJsonDocument::fromJson(file.readAll())
                                  .object()
                                  .value(QStringLiteral("tracks"))
                                  .toArray();
    for (const QJsonValue &value : tracks) {
        const QJsonObject t = value.toObject();
        if (t.value(QStringLiteral("short")).toBool())
            result.append({t.value(QStringLiteral("id")).toString(),
                           t.value(QStringLiteral("path")).toString(),
                           t.value(QStringLiteral("fundamentalHz")).toDouble()});
    }
    return result;
}

const QString skipNotice = QStringLiteral("読み込めない曲をスキップしました。");
} // namespace

class TestEngineSound : public QObject
{
    Q_OBJECT

    SiteControl m_site;
    SystemEvents m_events;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StreamingModel> m_model;
    QHash<QString, SiteTrack> m_short;

    // A radio on the full site catalog, playing a list of the given tracks in order at full volume.
    StreamingModel &radioPlaying(const QStringList &ids)
    {
        m_model = std::make_unique<StreamingModel>(m_dir->path(), true, nullptr, &m_events);
        m_model->refresh();
        QSignalSpy loaded(m_model.get(), &StreamingModel::loadingCatalogChanged);
        if (m_model->loadingCatalog())
            loaded.wait(60000);
        const QString list = m_model->createList(QStringLiteral("試験")).value_or(QString());
        for (const QString &id : ids)
            m_model->toggleTrack(id, list);
        m_model->setVolume(1.0f);
        m_model->selectList(list);
        m_model->setSequential(true);
        m_model->start();
        return *m_model;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(SinkRecorder::available() && SiteControl::available(), "run inside scripts/sandbox");
        for (const SiteTrack &t : shortTracks())
            m_short.insert(t.id, t);
        QVERIFY(m_short.size() >= 3);
    }

    void init()
    {
        QVERIFY(m_site.reset());
        m_dir = std::make_unique<QTemporaryDir>();
    }

    void cleanup() { m_model.reset(); }

    void firstTrackRisesAndTheNextJoinsWithACrossfade()
    {
        const SiteTrack a = m_short.value(QStringLiteral("trk-902"));
        const SiteTrack b = m_short.value(QStringLiteral("trk-903"));
        QVERIFY(a.hz > 0 && b.hz > 0 && a.hz != b.hz);

        // What a case before left gliding out is not heard here.
        QVERIFY(SinkRecorder::waitForNoStreams());
        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        StreamingModel &radio = radioPlaying({a.id, b.id});
        QVERIFY(radio.running());
        QTRY_VERIFY_WITH_TIMEOUT(radio.isPlaying(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(radio.current()->id, b.id, 30000);
        QVERIFY(radio.outgoingPlayer()); // joined with a crossfade, not switched hard
        QTRY_VERIFY_WITH_TIMEOUT(!radio.outgoingPlayer(), 5000);
        QTest::qWait(2000);
        const AudioAnalysis heard(recorder.stop());

        const double onset = heard.firstLoudAt(-60);
        QVERIFY2(onset >= 0, "nothing was heard");
        // The start fade: the first 100 ms are well below the level half a second later.
        const double early = heard.loudnessDb(onset, onset + 0.1);
        const double settled = heard.loudnessDb(onset + 0.6, onset + 1.2);
        QString rise;
        for (double t = onset - 0.2; t < onset + 1.0; t += 0.05)
            rise += QStringLiteral(" %1").arg(heard.loudnessDb(t, t + 0.05), 0, 'f', 1);
        QVERIFY2(settled - early > 6,
                 qPrintable(QStringLiteral("early %1 dB, settled %2 dB; from 0.2 s before the "
                                           "onset at %3 s, in 50 ms:%4")
                                .arg(early)
                                .arg(settled)
                                .arg(onset)
                                .arg(rise)));
        QVERIFY2(settled > -40, qPrintable(QString::number(settled)));

        // Both fundamentals sound together for about the length of the crossfade.
        const auto windows = heard.presence({a.hz, b.hz}, -50, 100);
        int longestBoth = 0, run = 0;
        for (const auto &w : windows) {
            run = (w[0] && w[1]) ? run + 1 : 0;
            longestBoth = std::max(longestBoth, run);
        }
        QVERIFY2(longestBoth >= 6 && longestBoth <= 25,
                 qPrintable(QStringLiteral("overlap %1 windows").arg(longestBoth)));
        // From the first sound to the end of the recording nothing falls silent.
        const double gap = heard.longestQuietRun(-60, onset + 0.2, heard.seconds() - 0.5);
        QVERIFY2(gap <= 0.05, qPrintable(QStringLiteral("silent gap %1 s").arg(gap)));
    }

    void aFailingTrackIsSkipped()
    {
        const SiteTrack bad = m_short.value(QStringLiteral("trk-901"));
        const SiteTrack good = m_short.value(QStringLiteral("trk-902"));
        QVERIFY(m_site.setRules({QJsonObject{{"path", bad.path}, {"status", 404}}}));
        SinkRecorder recorder;
        QVERIFY(recorder.start());
        StreamingModel &radio = radioPlaying({bad.id, good.id});
        QTRY_COMPARE_WITH_TIMEOUT(radio.notice(), skipNotice, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(radio.isPlaying(), 20000);
        QCOMPARE(radio.current()->id, good.id);
        QTest::qWait(1500);
        const AudioAnalysis heard(recorder.stop());
        const double at = heard.firstLoudAt(-60);
        QVERIFY(at >= 0);
        QCOMPARE(heard.strongestOf({bad.hz, good.hz}, at + 0.3, heard.seconds()), good.hz);
    }

    // A slow server leaves each new track without a position for a while. The track dealt after
    // a skip late in a longer one, or switched in hard at its end because the look-ahead was not
    // ready, must still be heard, and nothing else dealt meanwhile.
    void everyDealtTrackIsHeardFromASlowServer_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QList<int>>("delaysMs");
        QTest::addColumn<double>("skipAt"); // seconds into the first track; 0: play to its end
        // The look-ahead starts at once; its answer comes after the skip, or after the first
        // track has ended. 17 s is within the radio's 20 s for a track to start.
        QTest::newRow("skip 7 s into a 10 s track")
            << QStringList{"trk-903", "trk-901", "trk-902"} << QList<int>{0, 12000, 1000} << 7.0;
        QTest::newRow("hard switch at the end")
            << QStringList{"trk-903", "trk-901"} << QList<int>{0, 14000} << 0.0;
        QTest::newRow("skip to a track that answers after 17 s")
            << QStringList{"trk-903", "trk-901", "trk-902"} << QList<int>{0, 17000, 1000} << 1.0;
        QTest::newRow("look-ahead that answers after 17 s, switched in at the end")
            << QStringList{"trk-903", "trk-901"} << QList<int>{0, 17000} << 0.0;
    }
    void everyDealtTrackIsHeardFromASlowServer()
    {
        QFETCH(QStringList, ids);
        QFETCH(QList<int>, delaysMs);
        QFETCH(double, skipAt);
        QJsonArray rules;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (delaysMs[i] > 0)
                rules.append(QJsonObject{{"path", m_short.value(ids[i]).path},
                                         {"delayMs", delaysMs[i]}});
        }
        QVERIFY(m_site.setRules(rules));
        const SiteTrack second = m_short.value(ids[1]);
        QVERIFY(second.hz > 0);

        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        StreamingModel &radio = radioPlaying(ids);
        QVERIFY(radio.current());
        QStringList dealt{radio.current()->id};
        connect(&radio, &StreamingModel::currentChanged, this, [&] {
            if (radio.current())
                dealt.append(radio.current()->id);
        });
        QTRY_VERIFY_WITH_TIMEOUT(radio.isPlaying(), 20000);
        if (skipAt > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(radio.elapsed() >= skipAt, 20000);
            radio.next();
        }
        QTRY_VERIFY2_WITH_TIMEOUT(radio.current() && radio.current()->id == second.id &&
                                      radio.isPlaying() && radio.elapsed() > 2.0,
                                  qPrintable(QStringLiteral("dealt: ") + dealt.join(u' ')), 45000);
        const AudioAnalysis heard(recorder.stop());
        QCOMPARE(dealt, ids.mid(0, 2));

        int windows = 0;
        for (const auto &w : heard.presence({second.hz}, -50, 100))
            windows += w[0] ? 1 : 0;
        QVERIFY2(windows >= 15, qPrintable(QStringLiteral("%1 Hz in %2 windows of 100 ms")
                                                .arg(second.hz)
                                                .arg(windows)));
    }

    void aStallStopsTheRadioAboutTwentySecondsLater()
    {
        // A 40 s track at 128 kbit/s: about twelve seconds of sound, then the connection hangs.
        const SiteTrack t{QStringLiteral("trk-001"),
                          QStringLiteral("/wp-content/uploads/2025/01/haru-no-komichi.mp3"), 110};
        // Retries of the player (ranged requests) hang from their first byte.
        QVERIFY(m_site.setRules({QJsonObject{{"path", t.path}, {"stallAfter", 200000}, {"times", 1}},
                                 QJsonObject{{"path", t.path}, {"stallAfter", 0}}}));
        StreamingModel &radio = radioPlaying({t.id});
        // What came before the stall is heard at once, not when the player would give up on the
        // silent connection.
        QTRY_VERIFY_WITH_TIMEOUT(radio.isPlaying(), 10000);
        QElapsedTimer sinceSound;
        sinceSound.start();
        QTRY_VERIFY_WITH_TIMEOUT(!radio.running(), 60000);
        QCOMPARE(radio.status(),
                 QStringLiteral("通信が止まったため停止しました。接続を確認して再生を押してください。"));
        const double waited = sinceSound.elapsed() / 1000.0;
        QVERIFY2(waited >= 18 && waited <= 35, qPrintable(QString::number(waited)));
        QVERIFY(m_site.reset());
    }

    void sleepStopsAndNothingRestarts()
    {
        const SiteTrack t = m_short.value(QStringLiteral("trk-903"));
        SinkRecorder recorder;
        QVERIFY(recorder.start());
        StreamingModel &radio = radioPlaying({t.id});
        QTRY_VERIFY_WITH_TIMEOUT(radio.isPlaying(), 20000);
        QTest::qWait(1000);
        const double stoppedAt = recorder.secondsSoFar();
        Q_EMIT m_events.willSleep();
        QCOMPARE(radio.status(), QStringLiteral("スリープで停止しました。再生ボタンで再開できます。"));
        QCOMPARE(radio.playerCount(), 0);
        Q_EMIT m_events.didWake();
        QTest::qWait(2500);
        QVERIFY(!radio.running());
        const AudioAnalysis heard(recorder.stop());
        QVERIFY(heard.firstLoudAt(-60) >= 0);
        // Silent from shortly after the stop to the end.
        QVERIFY(heard.loudnessDb(stoppedAt + 1.0, heard.seconds()) < -70);
    }

    // Two tracks served as pure tones. The natural crossfade takes the outgoing one down to
    // silence along its whole 1.5 s, and neither it nor a skip before the next track was loaded
    // is heard as a click (a burst of 3-20 kHz, where neither tone has anything).
    void joinsAreSmoothOnPureTones_data()
    {
        QTest::addColumn<double>("skipAt"); // 0: the track plays to its end
        QTest::addColumn<bool>("busy");     // with other work on every core
        QTest::newRow("crossfade at the end") << 0.0 << false;
        QTest::newRow("crossfade at the end, machine busy") << 0.0 << true;
        QTest::newRow("skip before the look-ahead") << 3.0 << false;
    }
    void joinsAreSmoothOnPureTones()
    {
        QFETCH(double, skipAt);
        QFETCH(bool, busy);
        const SiteTrack a = m_short.value(QStringLiteral("trk-902"));
        const SiteTrack b = m_short.value(QStringLiteral("trk-903"));
        constexpr double outgoingHz = 1000.0;
        constexpr double incomingHz = 441.0;
        QVERIFY(m_site.setRules(
            {QJsonObject{{"path", a.path}, {"file", "/test-audio/layer-tone-1000Hz.wav"}},
             QJsonObject{{"path", b.path}, {"file", "/test-audio/steady-441Hz-4s.wav"}}}));

        // What the case before left gliding out is not heard here.
        QVERIFY(SinkRecorder::waitForNoStreams());
        BusyMachine others;
        if (busy)
            QVERIFY(others.start());
        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        StreamingModel &radio = radioPlaying({a.id, b.id});
        QTRY_VERIFY_WITH_TIMEOUT(radio.isPlaying(), 20000);
        if (skipAt > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(radio.elapsed() >= skipAt, 20000);
            QVERIFY(!radio.outgoingPlayer());
            radio.next();
        }
        QTRY_VERIFY_WITH_TIMEOUT(radio.current()->id == b.id && radio.isPlaying(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!radio.outgoingPlayer(), 5000);
        QTest::qWait(2000);
        const AudioAnalysis heard(recorder.stop());

        // Where the outgoing tone ends, and how loud it still was just before: a tenth of a
        // second's level against its steady level before the join.
        const QVector<double> out = heard.toneLevelDb(outgoingHz, 10);
        const QVector<double> in = heard.toneLevelDb(incomingHz, 10);
        // The incoming tone's onset: its first window within 30 dB of its own full level.
        const double incomingFull = *std::max_element(in.begin(), in.end());
        const qsizetype incomingFrom =
            std::find_if(in.begin(), in.end(),
                         [&](double db) { return db > incomingFull - 30.0; }) -
            in.begin();
        QVERIFY2(incomingFull > -40.0 && incomingFrom > 50,
                 qPrintable(QStringLiteral("incoming tone at %1 dB from window %2")
                                .arg(incomingFull)
                                .arg(incomingFrom)));
        const double steady =
            *std::max_element(out.begin() + incomingFrom - 50, out.begin() + incomingFrom);
        // (The list plays on, and the outgoing track comes round again later.)
        qsizetype end = incomingFrom;
        while (end + 1 < out.size() && out[end + 1] >= steady - 50.0)
            ++end;
        const double last = *std::max_element(out.begin() + std::max(incomingFrom, end - 10),
                                              out.begin() + end + 1);
        const double lastShare = std::pow(10.0, (last - steady) / 20.0);
        const double fadeSeconds = (end - incomingFrom) / 100.0;
        qInfo("the outgoing tone ends %.2f s after the incoming one begins, at %.2f of its level",
              fadeSeconds, lastShare);
        if (skipAt <= 0) {
            QVERIFY2(lastShare <= 0.15, qPrintable(QString::number(lastShare)));
            QVERIFY2(fadeSeconds >= 1.2, qPrintable(QString::number(fadeSeconds)));
        }
        const QVector<double> high = heard.bandLevelDb(3000.0, 20000.0, 10);
        const qsizetype from = std::max<qsizetype>(0, incomingFrom - 300);
        const double burst = *std::max_element(high.begin() + from,
                                               high.begin() + std::min(high.size(), end + 100));
        QVERIFY2(burst <= -70.0, qPrintable(QStringLiteral("%1 dBFS in 3-20 kHz").arg(burst)));
    }
};

QTEST_GUILESS_MAIN(TestEngineSound)
#include "tst_engine_sound.moc"
