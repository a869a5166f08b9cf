// The media controls over a private session bus, called from a second connection as a desktop
// shell would: the bus name (and the fallback when it is taken), the root properties, play and
// stop mapped onto the mix, Next, the metadata and status announced with PropertiesChanged, and
// the volume set from outside and saved. The models are the real ones on scripted players.
#include "../ambient/FakeLoopOutput.h"
#include "../radio/RadioFixture.h"
#include "DBusClient.h"
#include "FakeClock.h"
#include "FakeNetworkPlayer.h"
#include "PrivateBus.h"

#include "ambient/AmbientModel.h"
#include "ambient/ExclusiveFrequencyModel.h"
#include "ambient/PlaybackMix.h"
#include "common/SystemEvents.h"
#include "desktop/MprisMetadata.h"
#include "desktop/MprisService.h"
#include "radio/StreamingModel.h"
#include "storage/PreferencesStore.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWindow>

#include <limits>

namespace {

// The name is written out in full, so tests that use it instead of serviceName() hold only when
// this service was first to claim it on the bus. Since each test builds its own service, the
// previous one must be gone by then, which cleanup() sees to.
const QString name = QStringLiteral("org.mpris.MediaPlayer2.orvane");
const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString root = QStringLiteral("org.mpris.MediaPlayer2");
const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");

} // namespace

class TestMpris : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The models keep raw pointers to the clock and the events, and the mix and the service to the
    // models. Members are therefore declared from the bottom up: whatever is pointed to comes
    // before what points to it, and outlives it when the fixture is destroyed.
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<SystemEvents> m_events;
    std::unique_ptr<FakeNetworkPlayerFactory> m_players;
    std::unique_ptr<FakeLoopOutputs> m_outputs;
    std::unique_ptr<StreamingModel> m_music;
    std::unique_ptr<AmbientModel> m_rain;
    std::unique_ptr<AmbientModel> m_river;
    std::unique_ptr<ExclusiveFrequencyModel> m_tone;
    std::unique_ptr<PlaybackMix> m_mix;
    std::unique_ptr<MprisService> m_service;
    std::unique_ptr<DBusClient> m_client;
    std::unique_ptr<PropertiesChangedLog> m_log;

    // The cast holds because start() hands the radio m_players' factory before anything plays.
    // Callers dereference the result at once, so use it only after playback was asked for.
    FakeNetworkPlayer *active() const
    {
        return static_cast<FakeNetworkPlayer *>(m_music->activePlayer());
    }

    // The current track's player becomes ready and sounds; the radio notices on its tick.
    void sound()
    {
        // The 60 seconds are the length the player reports. The playerctl test reads them back as
        // 60000000 microseconds, while tracks with a catalog duration keep their own.
        active()->becomeReady(60);
        active()->startSounding();
        // Position and clock move by the same 0.2 s, so at the tick the track has advanced exactly
        // as far as time has.
        active()->setCurrentTime(0.2);
        m_clock->advance(0.2);
        m_music->tick();
    }

    QVariant get(const QString &interface, const QString &property)
    {
        return m_client->get(m_service->serviceName(), path, interface, property);
    }

    // Player interface only; Raise belongs to the root interface and goes through m_client
    // directly. A refused call also comes back as a message, so callers check for the ReplyMessage
    // type.
    QDBusMessage call(const QString &method)
    {
        return m_client->call(m_service->serviceName(), path, player, method);
    }

    // The models on `catalog`, the service on the bus and a client following it.
    void start(const QByteArray &catalog)
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // Written before the radio is built on this directory. The volume test later reads the
        // saved preferences from the same place.
        writeFile(m_dir->filePath("catalog.json"), catalog);
        m_clock = std::make_unique<FakeClock>();
        m_events = std::make_unique<SystemEvents>();
        m_players = std::make_unique<FakeNetworkPlayerFactory>();
        m_outputs = std::make_unique<FakeLoopOutputs>();
        m_music =
            std::make_unique<StreamingModel>(m_dir->path(), false, m_clock.get(), m_events.get());
        m_music->setPlayerFactory(m_players->factory());
        m_music->setSelectedSceneID("all");
        m_rain =
            std::make_unique<AmbientModel>(AmbientModel::rainURL(), false, "雨音", 0.5f,
                                           m_clock.get(), m_events.get(), m_players->factory());
        m_river =
            std::make_unique<AmbientModel>(AmbientModel::riverURL(), false, "川の音", 0.25f,
                                           m_clock.get(), m_events.get(), m_players->factory());
        m_tone = std::make_unique<ExclusiveFrequencyModel>(m_clock.get(), m_events.get(),
                                                           m_players->factory());
        m_mix = std::make_unique<PlaybackMix>(m_music.get(), m_rain.get(), m_river.get(),
                                              m_tone.get(), m_clock.get(), m_outputs->factory());
        m_service = std::make_unique<MprisService>(m_music.get(), m_mix.get());
        // QVERIFY returns from start() only. When init() called it, Qt Test then skips the test
        // function; a test that calls start() itself has to ask currentTestFailed() before going
        // on.
        QVERIFY(m_service->registerOn(QDBusConnection::sessionBus()));
        m_client = std::make_unique<DBusClient>();
        m_log = std::make_unique<PropertiesChangedLog>();
        // Following begins last, with the models set up and the service registered, so a test can
        // compare the log's whole list with just the changes it caused.
        QVERIFY(m_client->follow(m_service->serviceName(), path, m_log.get()));
    }

    // playerctl, the desktop's command-line client, on the private bus.
    static QString playerctl(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("playerctl"),
                      QStringList{QStringLiteral("--player=orvane")} + arguments);
        // The service answers from this thread: keep the event loop running while it asks.
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000))
            return QStringLiteral("(playerctl did not finish)");
        // Standard output only: a value playerctl does not have and a command with nothing to
        // print both come back as an empty string, which the callers compare against.
        return QString::fromUtf8(process.readAllStandardOutput());
    }

private Q_SLOTS:
    void init()
    {
        // The playerctl test needs tracks without creator or duration and calls start() with its
        // own catalog. The others get two tracks of 183.5 and 95.25 seconds, different so that the
        // announced length tells which one is current.
        if (QByteArray(QTest::currentTestFunction()) != "playerctlFollowsATrackChange")
            start(fixtureCatalog({FixtureTrack{"a", {}, 183.5}, FixtureTrack{"b", {}, 95.25}}));
    }

    void cleanup()
    {
        // Users go before what they use: the client side, then the service, the mix and the
        // models. The pool is drained last, so background work has ended before the next start()
        // replaces the directory and the fakes. Resetting an empty pointer does nothing, so this
        // also works after a start() that failed halfway.
        m_log.reset();
        m_client.reset();
        m_service.reset();
        m_mix.reset();
        m_tone.reset();
        m_river.reset();
        m_rain.reset();
        m_music.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    void takesTheNameOrAnInstanceName()
    {
        QCOMPARE(m_service->serviceName(), name);
        QVERIFY(m_client->bus().interface()->isServiceRegistered(name));

        // A second player of ours finds the name taken and appears beside it.
        MprisService second(m_music.get(), m_mix.get());
        // Bus names belong to connections. On the shared session connection the name would already
        // be its own, so the second service needs a connection of its own to find it taken.
        QDBusConnection other = QDBusConnection::connectToBus(
            qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("second"));
        QVERIFY(second.registerOn(other));
        // With process id 4711 this is org.mpris.MediaPlayer2.orvane.instance4711.
        const QString instance = name + QStringLiteral(".instance") +
                                 QString::number(QCoreApplication::applicationPid());
        QCOMPARE(second.serviceName(), instance);
        QVERIFY(m_client->bus().interface()->isServiceRegistered(instance));
        QCOMPARE(m_client->get(instance, path, root, "Identity").toString(),
                 QStringLiteral("Orvane"));
        // This only drops Qt's named entry; the connection itself closes when the last
        // QDBusConnection copy, such as `other`, is gone.
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    }

    void rootAndFixedPlayerProperties_data()
    {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("property");
        // A QVariant column lets one table hold both the strings and the booleans. Every row is
        // read in the state init() leaves: tracks loaded, nothing started, no window set.
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("Identity") << root << "Identity" << QVariant(QStringLiteral("Orvane"));
        QTest::newRow("DesktopEntry")
            << root << "DesktopEntry" << QVariant(QStringLiteral("org.ebrinworks.Orvane"));
        QTest::newRow("CanQuit") << root << "CanQuit" << QVariant(true);
        QTest::newRow("CanRaise without a window") << root << "CanRaise" << QVariant(false);
        QTest::newRow("HasTrackList") << root << "HasTrackList" << QVariant(false);
        QTest::newRow("CanGoPrevious") << player << "CanGoPrevious" << QVariant(false);
        QTest::newRow("CanSeek") << player << "CanSeek" << QVariant(false);
        QTest::newRow("CanControl") << player << "CanControl" << QVariant(true);
        QTest::newRow("CanPlay with tracks") << player << "CanPlay" << QVariant(true);
        // The opposite case is in playPauseStartsAndStopsTheMix, where the same property is true
        // once a track sounds.
        QTest::newRow("CanGoNext while stopped") << player << "CanGoNext" << QVariant(false);
        QTest::newRow("stopped") << player << "PlaybackStatus"
                                 << QVariant(QStringLiteral("Stopped"));
    }
    void rootAndFixedPlayerProperties()
    {
        QFETCH(QString, interface);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        QCOMPARE(get(interface, property), expected);
    }

    void canRaiseFollowsTheWindowAndRaiseShowsIt()
    {
        QWindow window;
        m_service->setWindow(&window);
        QCOMPARE(get(root, "CanRaise"), QVariant(true));
        // The read above is answered directly, but the PropertiesChanged signal arrives through
        // the event loop, hence the retrying compare.
        QTRY_COMPARE(m_log->values("CanRaise"), QVariantList{true});
        QVERIFY(!window.isVisible());
        QCOMPARE(m_client->call(name, path, root, "Raise").type(), QDBusMessage::ReplyMessage);
        QVERIFY(window.isVisible());
    }

    void playPauseStartsAndStopsTheMix()
    {
        QCOMPARE(call("PlayPause").type(), QDBusMessage::ReplyMessage);
        QVERIFY(m_mix->active());
        QVERIFY(m_music->running());
        // Asked to play, nothing sounds yet.
        QCOMPARE(get(player, "PlaybackStatus").toString(), QStringLiteral("Paused"));
        sound();
        QVERIFY(m_music->isPlaying());
        QCOMPARE(get(player, "PlaybackStatus").toString(), QStringLiteral("Playing"));
        QCOMPARE(get(player, "CanGoNext"), QVariant(true));
        QCOMPARE(get(player, "CanPause"), QVariant(true));

        QCOMPARE(call("PlayPause").type(), QDBusMessage::ReplyMessage);
        QVERIFY(!m_mix->active());
        // The status follows the mix and not the radio: it says Stopped at once, while the music
        // may run on for its fade, which the next line waits out.
        QCOMPARE(get(player, "PlaybackStatus").toString(), QStringLiteral("Stopped"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_music->running(), 3000);

        QTRY_COMPARE(m_log->values("PlaybackStatus"),
                     (QVariantList{"Paused", "Playing", "Stopped"}));
        // Nothing on the root interface may be announced by playing or stopping.
        for (const PropertiesChangedLog::Change &c : m_log->changes)
            QCOMPARE(c.interface, player);
    }

    // Play only starts and Pause and Stop only stop: a second press of the same key changes
    // nothing, unlike PlayPause.
    void playPauseStopOnlyChangeWhenTheyMean_data()
    {
        QTest::addColumn<bool>("activeBefore");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("activeAfter");
        QTest::newRow("Play when stopped") << false << "Play" << true;
        QTest::newRow("Play when playing") << true << "Play" << true;
        QTest::newRow("Pause when playing") << true << "Pause" << false;
        QTest::newRow("Pause when stopped") << false << "Pause" << false;
        QTest::newRow("Stop when playing") << true << "Stop" << false;
        QTest::newRow("Stop when stopped") << false << "Stop" << false;
    }
    void playPauseStopOnlyChangeWhenTheyMean()
    {
        QFETCH(bool, activeBefore);
        QFETCH(QString, method);
        QFETCH(bool, activeAfter);
        // init() leaves the mix stopped, so one toggle gives the active starting state. It is made
        // on the mix itself, so that the method under test is the only call over the bus.
        if (activeBefore)
            m_mix->toggle();
        QCOMPARE(m_mix->active(), activeBefore);
        QCOMPARE(call(method).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(m_mix->active(), activeAfter);
    }

    void nextAdvancesAndTheMetadataFollows()
    {
        QCOMPARE(asMap(get(player, "Metadata")).value("mpris:trackid").value<QDBusObjectPath>(),
                 MprisMetadata::noTrack());
        call("Play");
        sound();
        // Two tracks, shuffled: Next brings the other one.
        const QString first = m_music->current()->id;
        const QString second = first == "a" ? "b" : "a";
        // A failing QCOMPARE in a lambda leaves only the lambda, so each use that has more checks
        // after it is followed by a currentTestFailed() test.
        const auto expectMetadata = [](const QVariantMap &metadata, const QString &id) {
            QCOMPARE(metadata.value("mpris:trackid").value<QDBusObjectPath>(),
                     MprisMetadata::trackPath(id));
            QCOMPARE(metadata.value("xesam:title").toString(), QStringLiteral("曲 ") + id);
            QCOMPARE(metadata.value("xesam:artist").toStringList(), QStringList{"作り手"});
            QCOMPARE(metadata.value("xesam:url").toString(),
                     QStringLiteral("https://" ORVANE_SITE_HOST "/track/") + id);
            // MPRIS lengths are in microseconds: 183.5 s becomes 183500000. sound() made the
            // player report 60 s, so this also shows that a catalog duration wins over the
            // player's.
            QCOMPARE(metadata.value("mpris:length").toLongLong(),
                     id == "a" ? 183500000LL : 95250000LL);
        };
        expectMetadata(asMap(get(player, "Metadata")), first);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(!m_log->values("Metadata").isEmpty());
        expectMetadata(asMap(m_log->values("Metadata").constLast()), first);
        if (QTest::currentTestFailed())
            return;

        // No sound() follows: the second track's metadata, length included, must be there before
        // its player is ready.
        QCOMPARE(call("Next").type(), QDBusMessage::ReplyMessage);
        QCOMPARE(m_music->current()->id, second);
        expectMetadata(asMap(get(player, "Metadata")), second);
        if (QTest::currentTestFailed())
            return;
        // The last logged entry can still be the first track's, so the title is waited for before
        // the whole map is checked.
        QTRY_COMPARE(asMap(m_log->values("Metadata").constLast()).value("xesam:title").toString(),
                     QStringLiteral("曲 ") + second);
        expectMetadata(asMap(m_log->values("Metadata").constLast()), second);
    }

    // A listener's applet as playerctl shows it, on tracks whose catalog entry names no creator
    // and no duration: no artist at all, the length the player found, and through Play, Next
    // and Stop a status that goes Paused (asked, not sounding yet), Playing, and Stopped, never
    // Paused while the next track loads.
    void playerctlFollowsATrackChange()
    {
        QJsonArray tracks;
        for (const QString id : {"a", "b"}) {
            QJsonObject track = fixtureTrackJson(FixtureTrack{id, {}, std::nullopt});
            track.insert("creator", "");
            tracks.append(track);
        }
        start(QJsonDocument(QJsonObject{{"version", 1},
                                        {"termsUrl", "https://" ORVANE_SITE_HOST "/terms"},
                                        {"tracks", tracks}})
                  .toJson(QJsonDocument::Compact));
        if (QTest::currentTestFailed())
            return;

        QProcess follow;
        // Runs on every way out, including a failed check, and before `follow` is destroyed, so no
        // playerctl process is left running.
        const auto stopFollowing = qScopeGuard([&] {
            follow.kill();
            follow.waitForFinished();
        });
        follow.start("playerctl", {"--player=orvane", "--follow", "status"});
        QStringList statuses;
        // Takes only whole lines and keeps them across calls, so each call returns the full
        // history since the start.
        const auto heard = [&] {
            while (follow.canReadLine())
                statuses << QString::fromUtf8(follow.readLine()).trimmed();
            return statuses;
        };
        // Waiting for the first line makes sure playerctl is attached before Play; otherwise it
        // could miss the Paused step.
        QTRY_COMPARE_WITH_TIMEOUT(heard(), QStringList{"Stopped"}, 10000);

        QCOMPARE(call("Play").type(), QDBusMessage::ReplyMessage);
        // sound() has to wait until the second status is heard, or Paused could be passed over on
        // the way to Playing.
        QTRY_COMPARE(heard().size(), 2);
        sound();
        QTRY_COMPARE(heard().size(), 3);
        const QString metadata = playerctl({"metadata"});
        QVERIFY2(metadata.contains("xesam:title"), qUtf8Printable(metadata));
        QVERIFY2(!metadata.contains("xesam:artist"), qUtf8Printable(metadata));
        QCOMPARE(playerctl({"metadata", "mpris:length"}).trimmed(), QStringLiteral("60000000"));

        const QString first = m_music->current()->id;
        QCOMPARE(playerctl({"next"}), QString());
        QTRY_VERIFY(m_music->current() && m_music->current()->id != first);
        QVERIFY(!m_music->isPlaying());
        // The new track's length is not the old one's until its player tells.
        QCOMPARE(playerctl({"metadata", "mpris:length"}).trimmed(), QString());
        // Playing is reported although isPlaying() was just false: between tracks the status is
        // held.
        QCOMPARE(playerctl({"status"}).trimmed(), QStringLiteral("Playing"));
        // The steps of sound() with another length, 42.5 s, so the result cannot be mistaken for
        // the first track's 60 s.
        active()->becomeReady(42.5);
        active()->startSounding();
        active()->setCurrentTime(0.2);
        m_clock->advance(0.2);
        m_music->tick();
        QTRY_COMPARE(playerctl({"metadata", "mpris:length"}).trimmed(),
                     QStringLiteral("42500000"));

        QCOMPARE(playerctl({"stop"}), QString());
        QTRY_COMPARE(heard().constLast(), QStringLiteral("Stopped"));
        // Gives a surplus status line time to arrive before the exact list is compared.
        QTest::qWait(300);
        QCOMPARE(heard(), (QStringList{"Stopped", "Paused", "Playing", "Stopped"}));
    }

    void metadataOfWhatTheCatalogLeavesOut()
    {
        WebTrack track{"x", "題", "人"};
        QVariantMap metadata = MprisMetadata::of(track);
        QVERIFY(!metadata.contains("mpris:length"));
        QVERIFY(!metadata.contains("xesam:url"));
        // A duration that is not a number has to count as absent, since converting it to an
        // integer is undefined.
        track.music.durationSeconds = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!MprisMetadata::of(track).contains("mpris:length"));
        QCOMPARE(MprisMetadata::of(std::nullopt).keys(), QStringList{"mpris:trackid"});
    }

    void volumeSetFromOutsideIsTheSavedMusicVolume_data()
    {
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("kept");
        QTest::newRow("within") << 0.3 << 0.3;
        QTest::newRow("louder than full") << 1.7 << 1.0;
        QTest::newRow("below silence") << -0.2 << 0.0;
    }
    void volumeSetFromOutsideIsTheSavedMusicVolume()
    {
        QFETCH(double, asked);
        QFETCH(double, kept);
        QVERIFY(m_client->set(name, path, player, "Volume", asked));
        QCOMPARE(m_music->preferences().volume, float(kept));
        // A fresh store reads the directory again, so this checks what was saved and not what the
        // model remembers.
        QCOMPARE(PreferencesStore(m_dir->path()).load().volume, float(kept));
        // The volume is kept as a float, and 0.3 widened back from float is not the double 0.3, so
        // the expected value takes the same round trip.
        QCOMPARE(get(player, "Volume").toDouble(), double(float(kept)));
        QTRY_COMPARE(m_log->values("Volume"), QVariantList{double(float(kept))});

        // The same value again announces nothing.
        QVERIFY(m_client->set(name, path, player, "Volume", kept));
        QCOMPARE(get(player, "Volume").toDouble(), double(float(kept)));
        QCOMPARE(m_log->values("Volume").size(), 1);
    }

    void trackPathsAreValidAndDistinct()
    {
        // Replacing each forbidden character with an underscore would give "a-b", "a_b" and "a/b"
        // one path; the empty id must still yield a non-empty element.
        const QStringList ids = {"a", "A", "a-b", "a_b", "a/b", "曲", "", "12"};
        QSet<QString> paths;
        for (const QString &id : ids) {
            const QString p = MprisMetadata::trackPath(id).path();
            // QDBusObjectPath empties a path it finds invalid, so getting the same text back means
            // it was accepted.
            QVERIFY2(QDBusObjectPath(p).path() == p && !p.isEmpty(), qPrintable(id));
            QVERIFY2(p.contains(QRegularExpression("^(/[A-Za-z0-9_]+)+$")), qPrintable(p));
            paths.insert(p);
        }
        QCOMPARE(paths.size(), ids.size());
    }
};

// A QGuiApplication because the Raise test opens a QWindow.
ORVANE_PRIVATE_BUS_TEST_MAIN(QGuiApplication, TestMpris)
#include "tst_mpris.moc"
