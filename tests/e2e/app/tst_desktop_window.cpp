// The application's window driven from the desktop, for real: a media-controls client on a
// private session bus starts the stand-in site's music with PlayPause, skips with Next, sets the
// volume the slider shows, and stops again; a stand-in settings portal asks for reduced motion
// and the playing wave symbol stops moving, then moves again when the wish is withdrawn.
#include "../../ui/screens/ScreenHarness.h"
#include "../../unit/desktop/DBusClient.h"
#include "../../unit/desktop/FakeDesktopServices.h"
#include "../../unit/desktop/PrivateBus.h"
#include "SinkRecorder.h"

#include "ambient/PlaybackMix.h"
#include "common/SystemEvents.h"
#include "desktop/DesktopAppearance.h"
#include "desktop/MprisMetadata.h"
#include "desktop/MprisService.h"
#include "radio/StreamingModel.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

namespace {

// Plays one continuous session in which commands go in over D-Bus and their effects are read back
// in three places: the service's properties, its logged change signals and the items in the
// window. The stages depend on each other: the wave and Next checks need the music that the first
// PlayPause started, and the second PlayPause stops it. Effects that arrive through the event loop
// or the network are waited for; the others are checked at once.
const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString appearance = QStringLiteral("org.freedesktop.appearance");

} // namespace

class TestDesktopWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase()
    {
        if (!SinkRecorder::available())
            QSKIP("needs the sandbox's site and sound server (run through scripts/sandbox)");
        // Set before the window or its settings exist, so that configuration goes to the temporary
        // directory and not to the user's own.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        qunsetenv("ORVANE_REDUCE_MOTION");
        QCoreApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    }

    void playSkipVolumeAndReducedMotionFromTheDesktop()
    {
        FakePortal portal;
        // Published with a value before DesktopAppearance starts below, so there is a portal to
        // ask from the beginning. The value is unsigned, as the portal's setting is.
        portal.setValue(appearance, "reduced-motion", 0u);
        QVERIFY(portal.publish());

        ScreenHarness screen;
        // QFile::copy does not overwrite and returns false when the source is missing, so a wrong
        // ORVANE_SITE_DIR fails here and not later as an empty window.
        QVERIFY(QFile::copy(qEnvironmentVariable("ORVANE_SITE_DIR") + "/ebrin-catalog.json",
                            screen.data.filePath("catalog.json")));
        QVERIFY(screen.open());
        RadioHome *home = screen.home.get();
        // Works on the radio and mix of the window's home. Declared after screen, it is destroyed
        // before it.
        MprisService mpris(home->radio(), home->mix());
        QVERIFY(mpris.registerOn(QDBusConnection::sessionBus()));
        mpris.setWindow(screen.window);
        DesktopAppearance motion(SystemEvents::shared(), QDBusConnection::sessionBus());
        motion.start();

        DBusClient client;
        const QString name = QStringLiteral("org.mpris.MediaPlayer2.orvane");
        QVERIFY(client.bus().interface()->isServiceRegistered(name));
        PropertiesChangedLog log;
        // Followed before anything plays: D-Bus does not repeat signals to late listeners, so the
        // first change to Playing would be missed.
        QVERIFY(client.follow(name, path, &log));
        QCOMPARE(client.get(name, path, "org.mpris.MediaPlayer2", "CanRaise"), QVariant(true));

        QTRY_VERIFY_WITH_TIMEOUT(screen.item(QStringLiteral("playButton"))->isEnabled(), 20000);
        // A reply shows only that the call was accepted; the music starts later, hence the long
        // wait that follows.
        QCOMPARE(client.call(name, path, player, "PlayPause").type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(home->radio()->isPlaying(), 30000);
        QCOMPARE(client.get(name, path, player, "PlaybackStatus").toString(),
                 QStringLiteral("Playing"));
        // The property above was asked for directly. This checks that clients that only listen
        // were told as well, and the signal may arrive later.
        QTRY_COMPARE(log.values("PlaybackStatus").constLast().toString(),
                     QStringLiteral("Playing"));
        QCOMPARE(screen.item(QStringLiteral("playButton"))->property("text").toString(),
                 QStringLiteral("すべて停止"));
        // Kept to tell later that Next really moved to another piece.
        const QString first = home->currentID();
        QTRY_COMPARE(asMap(log.values("Metadata").constLast())
                         .value("mpris:trackid")
                         .value<QDBusObjectPath>(),
                     MprisMetadata::trackPath(first));
        QCOMPARE(asMap(log.values("Metadata").constLast()).value("xesam:title").toString(),
                 home->currentTitle());

        // The wave symbol sways while music plays, until the desktop asks for less motion.
        QQuickItem *wave = screen.item(QStringLiteral("waveLogo"));
        QVERIFY(wave);
        // Motion has to be seen first, or the check for stillness would pass on a wave that never
        // moved.
        QTRY_VERIFY(wave->property("moving").toBool());
        QVERIFY(!SystemEvents::shared()->reduceMotion());
        portal.change(appearance, "reduced-motion", 1u);
        // The shared setting is awaited before the symbol, so a failure shows whether the portal's
        // signal or the window's response was lost.
        QTRY_VERIFY(SystemEvents::shared()->reduceMotion());
        QTRY_VERIFY(!wave->property("moving").toBool());
        portal.change(appearance, "reduced-motion", 0u);
        QTRY_VERIFY(wave->property("moving").toBool());

        QCOMPARE(client.call(name, path, player, "Next").type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(home->currentID() != first, 10000);
        // Both sides are read again on each try, so the comparison follows the current piece even
        // if it changes during the wait.
        QTRY_COMPARE(asMap(log.values("Metadata").constLast())
                         .value("mpris:trackid")
                         .value<QDBusObjectPath>(),
                     MprisMetadata::trackPath(home->currentID()));

        // The volume from outside is the slider's.
        QVERIFY(client.set(name, path, player, "Volume", 0.4));
        QCOMPARE(home->radio()->preferences().volume, 0.4f);
        // The volume is kept as a float, and 0.4f widened to double is about 0.400000006, which
        // QCOMPARE would not accept as 0.4.
        QTRY_COMPARE(screen.item(QStringLiteral("volumeSlider"))->property("value").toDouble(),
                     double(0.4f));

        // The same method now stops, because music is playing. The mix must be inactive as soon as
        // the call returns, while the radio gets up to five seconds to finish. The status then
        // reads Stopped, not Paused.
        QCOMPARE(client.call(name, path, player, "PlayPause").type(), QDBusMessage::ReplyMessage);
        QVERIFY(!home->mix()->active());
        QTRY_VERIFY_WITH_TIMEOUT(!home->radio()->running(), 5000);
        QCOMPARE(client.get(name, path, player, "PlaybackStatus").toString(),
                 QStringLiteral("Stopped"));
        QTRY_COMPARE(log.values("PlaybackStatus").constLast().toString(),
                     QStringLiteral("Stopped"));
    }
};

// A window needs QGuiApplication, and the private bus keeps the player's name apart from one
// running on the real desktop.
ORVANE_PRIVATE_BUS_TEST_MAIN(QGuiApplication, TestDesktopWindow)
#include "tst_desktop_window.moc"
