// A tone repeating for real, from the stand-in site through GStreamer into the sandbox's null
// sink: the recording runs from the end of one pass straight into the start of the next.
#include "AudioAnalysis.h"
#include "BusyMachine.h"
#include "SinkRecorder.h"
#include "SiteControl.h"

#include "ambient/ExclusiveFrequencyModel.h"
#include "common/SystemEvents.h"
#include "media/NetworkPlayer.h"
#include "radio/WebPolicy.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Whole periods and no fades: played end to start, it runs on as one steady note.
constexpr auto steadyPath = "/test-audio/steady-441Hz-4s.wav";
constexpr double steadySeconds = 4.0;
constexpr int passes = 3;
// The note at listener volume 1 reads about -23 dBFS; a hole reads as silence.
constexpr double quietDb = -50.0;
constexpr double longestHole = 0.02;

} // namespace

class TestToneRepeat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!SinkRecorder::available() || !SiteControl::available())
            QSKIP("needs the sandbox's site and sound server (run through scripts/sandbox)");
    }

    void cleanupTestCase()
    {
        if (SiteControl::available())
            SiteControl().reset();
    }

    void repeatsWithoutAHole_data()
    {
        QTest::addColumn<bool>("localCopy");
        QTest::addColumn<bool>("redirected");
        QTest::addColumn<bool>("busy"); // with other work on every core
        QTest::newRow("streamed") << false << false << false;
        QTest::newRow("streamed after a redirect") << false << true << false;
        QTest::newRow("from the local copy") << true << false << false;
        QTest::newRow("from the local copy, machine busy") << true << false << true;
    }

    void repeatsWithoutAHole()
    {
        QFETCH(bool, localCopy);
        QFETCH(bool, redirected);
        QFETCH(bool, busy);
        SiteControl site;
        const QString tonePath = ExclusiveFrequencyModel::toneURL(528).path(QUrl::FullyEncoded);
        // Within the site: from the www. host to the bare one, at another path.
        const QString hop = QStringLiteral("/hop") + QLatin1String(steadyPath);
        const QJsonArray rules =
            redirected
                ? QJsonArray{QJsonObject{{"path", tonePath},
                                         {"redirect", qEnvironmentVariable("ORVANE_SITE_URL") + hop}},
                             QJsonObject{{"path", hop}, {"file", steadyPath}}}
                : QJsonArray{QJsonObject{{"path", tonePath}, {"file", steadyPath}}};
        QVERIFY2(site.setRules(rules), qPrintable(site.errorString()));
        QTemporaryDir cacheHome;
        qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
        SystemEvents events;
        ExclusiveFrequencyModel tone(
            nullptr, &events,
            localCopy ? localCopyPlayerFactory(&WebPolicy::isAllowed, QStringLiteral("トーン"))
                      : networkPlayerFactory(&WebPolicy::isAllowed));
        tone.setVolume(1.0f);

        BusyMachine others;
        if (busy)
            QVERIFY(others.start());
        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        QVERIFY(tone.select(QStringLiteral("528"), ExclusiveFrequencyModel::toneURL(528)));
        QTRY_VERIFY_WITH_TIMEOUT(tone.isPlaying(), 15000);
        QTest::qWait(int(passes * steadySeconds * 1000));
        QVERIFY2(tone.running(), qPrintable(tone.status()));
        tone.stop();
        const AudioAnalysis heard(recorder.stop());

        const double onset = heard.firstLoudAt(quietDb);
        QVERIFY2(onset >= 0.0, "the tone was never heard");
        const double end = heard.lastLoudAt(quietDb);
        // At least two repeats between the fade-in and the stop.
        QVERIFY2(end - onset > 2.0 * steadySeconds + 0.5, qPrintable(QString::number(end - onset)));
        const double hole = heard.longestQuietRun(quietDb, onset + 0.5, end - 0.1, 5);
        qInfo("tone heard %.2f s from %.2f s; longest hole %.3f s", end - onset, onset, hole);
        QVERIFY2(hole < longestHole, qPrintable(QStringLiteral("a hole of %1 s").arg(hole)));
    }

    // A player repeating by itself says so once the next pass is heard, and from then on its
    // position stands in that pass. The tone takes the repeat for the start of a new pass: had
    // the position still read from the end of the pass before, a tone longer than the 20 s a
    // tone may stand still was stopped as one whose loading had stalled.
    void positionStartsOverWithTheRepeat()
    {
        std::unique_ptr<NetworkPlayer> player = networkPlayerFactory(&WebPolicy::isAllowed)(
            SiteControl::siteUrl(QLatin1String(steadyPath)), 4.0);
        QVERIFY(player->setRepeating(true));
        int repeats = 0;
        double latest = 0.0; // the furthest position read in the half second after a repeat
        QElapsedTimer sinceRepeat;
        QTimer reader;
        reader.setInterval(20);
        connect(&reader, &QTimer::timeout, this, [&] {
            const double at = player->currentTime();
            if (repeats > 0 && sinceRepeat.elapsed() < 500 && std::isfinite(at))
                latest = std::max(latest, at);
        });
        connect(player.get(), &NetworkPlayer::repeated, this, [&] {
            ++repeats;
            sinceRepeat.start();
            const double at = player->currentTime();
            if (std::isfinite(at))
                latest = std::max(latest, at);
        });
        QTRY_VERIFY_WITH_TIMEOUT(player->status() == NetworkPlayer::Status::Ready, 15000);
        player->play();
        reader.start();
        QTRY_VERIFY_WITH_TIMEOUT(repeats >= 2, int((passes + 1) * steadySeconds * 1000));
        QTest::qWait(1000);
        qInfo("%d repeats; the furthest position in the half second after one: %.3f s", repeats,
              latest);
        QVERIFY2(latest < 1.0, qPrintable(QStringLiteral("%1 s").arg(latest)));
    }
};

QTEST_GUILESS_MAIN(TestToneRepeat)
#include "tst_tonerepeat.moc"
