// Music, loops and tones whose file the site redirects, heard for real through the sandbox's null
// sink. A redirect within the site is followed; one to another host or to another port of the
// site's host fails the item as a bad file does, and nothing served there is ever heard. The
// other places serve a pitch that no file of the site has, with a certificate the players trust.
#include "AudioAnalysis.h"
#include "SinkRecorder.h"
#include "SiteControl.h"

#include "ambient/AmbientModel.h"
#include "ambient/ExclusiveFrequencyModel.h"
#include "common/SystemEvents.h"
#include "media/NetworkPlayer.h"
#include "radio/StreamingModel.h"
#include "radio/WebPolicy.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QString skipNotice = QStringLiteral("読み込めない曲をスキップしました。");
const QString rainFailed = QStringLiteral("雨音：音源を読み込めません。接続を確認してください");
const QString rainPlaying = QStringLiteral("雨音 再生中");
const QString toneFailed = QStringLiteral("音源を読み込めませんでした");

// Both test tracks are single organ notes; the redirected one is 523.25 Hz, the next 440 Hz.
const QString redirectedTrack = QStringLiteral("trk-902");
const QString nextTrack = QStringLiteral("trk-901");
constexpr double toneHz = 528.0;

// Heard, the other place's tone stands near -10 dB even in a loop's gain. With nothing of it, a
// window reads far below this: the rain's own hiss reaches about -50 dB at that pitch.
constexpr double notHeardDb = -35.0;
constexpr double heardDb = -40.0;
// Time for anything that slipped through to reach the recording.
constexpr int settleMs = 3000;
constexpr int timeoutMs = 30000;

double loudestWindow(const QVector<double> &levels)
{
    return levels.isEmpty() ? AudioAnalysis::silenceDb
                            : *std::max_element(levels.cbegin(), levels.cend());
}

} // namespace

class TestRedirectSound : public QObject
{
    Q_OBJECT

    SiteControl m_site;
    SystemEvents m_events;
    QJsonObject m_manifest;
    QString m_elsewherePath;
    double m_elsewhereHz = 0;
    // As the application makes its players.
    NetworkPlayerFactory m_players = networkPlayerFactory(&WebPolicy::isAllowed);

    QJsonObject track(const QString &id) const
    {
        for (const QJsonValue &value : m_manifest.value(QStringLiteral("tracks")).toArray()) {
            if (value[QStringLiteral("id")].toString() == id)
                return value.toObject();
        }
        return {};
    }

    // The requests the server saw that went to another place than the site's two hosts.
    QStringList otherPlacesAsked()
    {
        const QString site = qEnvironmentVariable("ORVANE_SITE_HOST").toLower();
        QStringList asked;
        for (const QJsonValue &entry : m_site.log()) {
            QString host = entry[QStringLiteral("host")].toString().toLower();
            if (host.endsWith(QLatin1String(":443")))
                host.chop(4);
            if (host != site && host != QLatin1String("www.") + site)
                asked << host + entry[QStringLiteral("path")].toString();
        }
        return asked;
    }

    // The site answers `path` with a redirect to `place`: the other place's tone, reached
    // directly or through a hop on the www host, or this same file on the www host.
    QJsonArray redirect(const QString &path, const QString &place) const
    {
        const QString www =
            QStringLiteral("https://www.") + qEnvironmentVariable("ORVANE_SITE_HOST");
        if (place == QLatin1String("www host"))
            return {QJsonObject{{"path", path}, {"redirect", www + "/moved" + path}},
                    QJsonObject{{"path", "/moved" + path}, {"file", path}}};
        const QString elsewhere =
            qEnvironmentVariable(place == QLatin1String("other host") ? "ORVANE_OTHER_HOST_URL"
                                                                      : "ORVANE_OTHER_PORT_URL") +
            m_elsewherePath;
        if (place == QLatin1String("www host, then other port"))
            return {QJsonObject{{"path", path}, {"redirect", www + "/hop" + path}},
                    QJsonObject{{"path", "/hop" + path}, {"redirect", elsewhere}}};
        if (place == QLatin1String("other host, then back"))
            return {QJsonObject{{"path", path},
                                {"redirect", qEnvironmentVariable("ORVANE_OTHER_HOST_URL") +
                                                 "/hop" + path}},
                    QJsonObject{{"path", "/hop" + path}, {"redirect", www + "/moved" + path}},
                    QJsonObject{{"path", "/moved" + path}, {"file", path}}};
        return {QJsonObject{{"path", path}, {"redirect", elsewhere}}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(SinkRecorder::available() && SiteControl::available(),
                 "run inside scripts/sandbox");
        QVERIFY(!qEnvironmentVariableIsEmpty("ORVANE_OTHER_HOST_URL"));
        QVERIFY(!qEnvironmentVariableIsEmpty("ORVANE_OTHER_PORT_URL"));
        QFile file(qEnvironmentVariable("ORVANE_SITE_DIR") + QStringLiteral("/manifest.json"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        m_manifest = QJsonDocument::fromJson(file.readAll()).object();
        const QJsonObject elsewhere = m_manifest.value(QStringLiteral("elsewhere")).toObject();
        m_elsewherePath = elsewhere.value(QStringLiteral("path")).toString();
        m_elsewhereHz = elsewhere.value(QStringLiteral("hz")).toDouble();
        QVERIFY(!m_elsewherePath.isEmpty() && m_elsewhereHz > 0);
        QCOMPARE(track(redirectedTrack).value(QStringLiteral("fundamentalHz")).toDouble(), 523.25);
        QCOMPARE(track(nextTrack).value(QStringLiteral("fundamentalHz")).toDouble(), 440.0);
    }

    void init() { QVERIFY2(m_site.reset(), qPrintable(m_site.errorString())); }
    // A released player's sound glides out for a moment: the next recording starts after it.
    void cleanup() { SinkRecorder::waitForNoStreams(); }

    // The other places really serve audio a player accepts: followed there, it would be heard.
    void otherPlacesServePlayableAudio_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("other host") << qEnvironmentVariable("ORVANE_OTHER_HOST_URL");
        QTest::newRow("other port") << qEnvironmentVariable("ORVANE_OTHER_PORT_URL");
    }

    void otherPlacesServePlayableAudio()
    {
        QFETCH(QString, base);
        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        std::unique_ptr<NetworkPlayer> player = m_players(QUrl(base + m_elsewherePath), 4.0);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 1.0, timeoutMs);
        player->clear();
        const AudioAnalysis heard(recorder.stop());
        const double level = loudestWindow(heard.toneLevelDb(m_elsewhereHz));
        QVERIFY2(level > heardDb, qPrintable(QString::number(level)));
    }

private:
    void places()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("followed");
        QTest::newRow("other host") << "other host" << false;
        QTest::newRow("other port") << "other port" << false;
        QTest::newRow("www host, then other port") << "www host, then other port" << false;
        // Every hop is judged before it is asked, also one whose chain ends on the site.
        QTest::newRow("other host, then back") << "other host, then back" << false;
        QTest::newRow("www host") << "www host" << true;
    }

    // Each kind through the engine that plays it, with its own failure text.
    void redirected(const QString &kind)
    {
        QFETCH(QString, place);
        QFETCH(bool, followed);

        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        // The item's own sound, when it is heard.
        double ownHz = 0;

        if (kind == QLatin1String("music")) {
            const QJsonObject redirected = track(redirectedTrack);
            QVERIFY(m_site.setRules(
                redirect(redirected.value(QStringLiteral("path")).toString(), place)));
            QTemporaryDir dir;
            // The radio's own players, as the application has them.
            StreamingModel radio(dir.path(), true, nullptr, &m_events);
            radio.refresh();
            QTRY_VERIFY_WITH_TIMEOUT(!radio.loadingCatalog() && !radio.tracks().isEmpty(),
                                     timeoutMs);
            const QString list = radio.createList(QStringLiteral("試験")).value_or(QString());
            radio.toggleTrack(redirectedTrack, list);
            radio.toggleTrack(nextTrack, list);
            radio.setVolume(1.0f);
            radio.selectList(list);
            radio.setSequential(true);
            radio.start();
            if (followed) {
                QTRY_VERIFY_WITH_TIMEOUT(radio.isPlaying(), timeoutMs);
                QCOMPARE(radio.current()->id, redirectedTrack);
                QVERIFY(radio.notice() != skipNotice);
                ownHz = 523.25;
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(radio.notice(), skipNotice, timeoutMs);
                QTRY_VERIFY_WITH_TIMEOUT(radio.isPlaying(), timeoutMs);
                QCOMPARE(radio.current()->id, nextTrack);
                ownHz = 440.0;
            }
            QTest::qWait(settleMs);
            radio.stop();
        } else if (kind == QLatin1String("rain")) {
            QVERIFY(
                m_site.setRules(redirect(AmbientModel::rainURL().path(QUrl::FullyEncoded), place)));
            AmbientModel rain(AmbientModel::rainURL(), true, QStringLiteral("雨音"), 0.5f, nullptr,
                              &m_events, m_players);
            rain.setVolume(1.0f);
            rain.play();
            QTRY_COMPARE_WITH_TIMEOUT(rain.status(), followed ? rainPlaying : rainFailed,
                                      timeoutMs);
            QTest::qWait(settleMs);
            QCOMPARE(rain.status(), followed ? rainPlaying : rainFailed);
            QCOMPARE(rain.running(), followed);
            rain.stop();
        } else {
            const QUrl url = ExclusiveFrequencyModel::toneURL(int(toneHz));
            QVERIFY(m_site.setRules(redirect(url.path(QUrl::FullyEncoded), place)));
            ExclusiveFrequencyModel tone(nullptr, &m_events, m_players);
            tone.setVolume(1.0f);
            QVERIFY(tone.select(QStringLiteral("528"), url));
            if (followed) {
                QTRY_VERIFY_WITH_TIMEOUT(tone.isPlaying(), timeoutMs);
                ownHz = toneHz;
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(tone.status(), toneFailed, timeoutMs);
            }
            QTest::qWait(settleMs);
            QCOMPARE(tone.running(), followed);
            tone.stop();
        }
        const AudioAnalysis heard(recorder.stop());

        // A refused place is never even asked.
        if (!followed) {
            const QStringList asked = otherPlacesAsked();
            QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QLatin1String(", "))));
        }

        // Not a moment of the other place's tone.
        const double elsewhere = loudestWindow(heard.toneLevelDb(m_elsewhereHz));
        QVERIFY2(elsewhere < notHeardDb,
                 qPrintable(QStringLiteral("%1 Hz at %2 dB").arg(m_elsewhereHz).arg(elsewhere)));
        if (ownHz > 0) {
            const double own = loudestWindow(heard.toneLevelDb(ownHz));
            QVERIFY2(own > heardDb,
                     qPrintable(QStringLiteral("%1 Hz at %2 dB").arg(ownHz).arg(own)));
        } else if (kind == QLatin1String("rain") && followed) {
            QVERIFY2(heard.firstLoudAt(heardDb) >= 0, "the rain was not heard");
        } else if (!followed && kind != QLatin1String("music")) {
            // A loop or tone that failed leaves nothing at all to hear.
            QVERIFY2(heard.loudnessDb(0, -1) < -90.0,
                     qPrintable(QString::number(heard.loudnessDb(0, -1))));
        }
        qInfo("%s Hz loudest at %.1f dB", qPrintable(QString::number(m_elsewhereHz)), elsewhere);
    }

private Q_SLOTS:
    void redirectedMusic_data() { places(); }
    void redirectedMusic() { redirected(QStringLiteral("music")); }
    void redirectedRain_data() { places(); }
    void redirectedRain() { redirected(QStringLiteral("rain")); }
    void redirectedTone_data() { places(); }
    void redirectedTone() { redirected(QStringLiteral("tone")); }
};

QTEST_GUILESS_MAIN(TestRedirectSound)
#include "tst_redirect_sound.moc"
