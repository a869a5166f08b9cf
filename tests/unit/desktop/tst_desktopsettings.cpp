// Reduced motion from the settings portal and the screens going dark from the screen saver, with
// stand-ins for both services on a private session bus: which setting decides, following changes
// live, the environment override, and absent services changing nothing.
#include "DBusClient.h"
#include "FakeDesktopServices.h"
#include "PrivateBus.h"

#include "common/SystemEvents.h"
#include "desktop/DesktopAppearance.h"
#include "desktop/ScreenSaverWatch.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QSignalSpy>
#include <QTest>

namespace {

// Group of the desktop-wide "reduced-motion" key, a number: 1 asks for less motion, 0 states no
// preference.
const QString appearance = QStringLiteral("org.freedesktop.appearance");
// Group of GNOME's "enable-animations" key, a bool with the opposite sense: false asks for less
// motion.
const QString gnome = QStringLiteral("org.gnome.desktop.interface");

} // namespace

// Counts arrivals of a bus signal, which QSignalSpy cannot watch as it needs a sending QObject.
// The slot takes no arguments, as only the arrival matters.
class SignalSeen : public QObject
{
    Q_OBJECT

public:
    int count = 0;

public Q_SLOTS:
    void seen() { ++count; }
};

class TestDesktopSettings : public QObject
{
    Q_OBJECT

    // Starts the watcher and waits until its first answers are in.
    static bool settle(DesktopAppearance &watcher)
    {
        // The spy is in place before start(), and its list is looked at before waiting: wait()
        // notices only new signals and would time out if settled had come from within start().
        QSignalSpy settled(&watcher, &DesktopAppearance::settled);
        watcher.start();
        return !settled.isEmpty() || settled.wait(5000);
    }

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each test and each data row. Clearing before drops
    // a value inherited from the shell; clearing after also works when a test fails and returns
    // early.
    void init() { qunsetenv("ORVANE_REDUCE_MOTION"); }
    void cleanup() { qunsetenv("ORVANE_REDUCE_MOTION"); }

    // Where a setting decides, "before" is the opposite of "reduce", so the row passes only if the
    // watcher wrote the value. In the two rows with Source::None both are true, which shows that
    // the value was left alone.
    void whichSettingDecides_data()
    {
        QTest::addColumn<bool>("portal");
        QTest::addColumn<bool>("withReadOne");
        QTest::addColumn<QVariant>("reducedMotion");
        QTest::addColumn<QVariant>("animations");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<DesktopAppearance::Source>("source");
        using S = DesktopAppearance::Source;
        // An invalid QVariant stands for a key that the portal does not have.
        const QVariant none;
        QTest::newRow("reduced") << true << true << QVariant(1u) << none << false << true
                                 << S::Appearance;
        // That the freedesktop key exists is what counts, not its value: 0 still outranks GNOME's
        // request for less motion.
        QTest::newRow("no preference beats GNOME")
            << true << true << QVariant(0u) << QVariant(false) << true << false << S::Appearance;
        QTest::newRow("GNOME animations off")
            << true << true << none << QVariant(false) << false << true << S::Gnome;
        QTest::newRow("GNOME animations on")
            << true << true << none << QVariant(true) << true << false << S::Gnome;
        // ReadOne fails here, so the 1 can only be found through Read, under two variant layers.
        QTest::newRow("older portal, wrapped value")
            << true << false << QVariant(1u) << none << false << true << S::Appearance;
        QTest::newRow("portal knows neither")
            << true << true << none << none << true << true << S::None;
        QTest::newRow("no portal") << false << true << none << none << true << true << S::None;
    }
    void whichSettingDecides()
    {
        QFETCH(bool, portal);
        QFETCH(bool, withReadOne);
        QFETCH(QVariant, reducedMotion);
        QFETCH(QVariant, animations);
        QFETCH(bool, before);
        QFETCH(bool, reduce);
        QFETCH(DesktopAppearance::Source, source);

        FakePortal fake(withReadOne);
        if (reducedMotion.isValid())
            fake.setValue(appearance, "reduced-motion", reducedMotion);
        if (animations.isValid())
            fake.setValue(gnome, "enable-animations", animations);
        // Without publish() the fake owns no service name, which to the watcher is the same as no
        // portal at all.
        if (portal)
            QVERIFY(fake.publish());

        SystemEvents events;
        // Set before the watcher exists, so that a later difference is the watcher's doing.
        events.setReduceMotion(before);
        DesktopAppearance watcher(&events, QDBusConnection::sessionBus());
        QVERIFY(settle(watcher));
        QCOMPARE(events.reduceMotion(), reduce);
        QCOMPARE(watcher.source(), source);
    }

    void followsChangesLive()
    {
        FakePortal fake;
        fake.setValue(appearance, "reduced-motion", 0u);
        fake.setValue(gnome, "enable-animations", true);
        QVERIFY(fake.publish());
        SystemEvents events;
        DesktopAppearance watcher(&events, QDBusConnection::sessionBus());
        QVERIFY(settle(watcher));
        // Created after settling, so the first reading is not among the counted changes.
        QSignalSpy changed(&events, &SystemEvents::reduceMotionChanged);

        fake.change(appearance, "reduced-motion", 1u);
        QTRY_VERIFY(events.reduceMotion());
        // GNOME's switch does not override the desktop-wide wish.
        fake.change(gnome, "enable-animations", true);
        fake.change(appearance, "color-scheme", 1u);
        // Signals from one connection arrive in the order sent. Once this one has taken effect,
        // the two before it have been handled as well, and the count below covers them.
        fake.change(appearance, "reduced-motion", 0u);
        QTRY_VERIFY(!events.reduceMotion());
        // One change to reduced and one back; neither GNOME's key nor the colour scheme may add a
        // third.
        QCOMPARE(changed.count(), 2);
    }

    void gnomeSwitchFollowedWhenItDecides()
    {
        FakePortal fake;
        // With no "reduced-motion" key the portal answers NotFound for it, which leaves the
        // decision to GNOME's.
        fake.setValue(gnome, "enable-animations", true);
        QVERIFY(fake.publish());
        SystemEvents events;
        DesktopAppearance watcher(&events, QDBusConnection::sessionBus());
        QVERIFY(settle(watcher));
        QVERIFY(!events.reduceMotion());
        fake.change(gnome, "enable-animations", false);
        QTRY_VERIFY(events.reduceMotion());
        // A desktop that starts announcing the freedesktop key takes over from GNOME's.
        fake.change(appearance, "reduced-motion", 0u);
        // GNOME's key still says false, so motion can only have come back through the new
        // freedesktop key.
        QTRY_VERIFY(!events.reduceMotion());
        QCOMPARE(watcher.source(), DesktopAppearance::Source::Appearance);
    }

    void environmentOverrideWins()
    {
        // Set before SystemEvents and the watcher are built, so either of them finds it whenever
        // it looks.
        qputenv("ORVANE_REDUCE_MOTION", "0");
        FakePortal fake;
        fake.setValue(appearance, "reduced-motion", 1u);
        QVERIFY(fake.publish());
        SystemEvents events;
        QVERIFY(!events.reduceMotion());
        DesktopAppearance watcher(&events, QDBusConnection::sessionBus());
        QVERIFY(settle(watcher));
        // Another listener on the bus sees the change arrive; by then ours has had it too.
        DBusClient client;
        // Proves that the signal went over the bus; without it, a value that stays the same could
        // just mean that nothing has arrived yet.
        SignalSeen seen;
        QVERIFY(client.bus().connect(
            "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
            "org.freedesktop.portal.Settings", "SettingChanged", &seen, SLOT(seen())));
        // The stored value is already 1, but change() announces it all the same.
        fake.change(appearance, "reduced-motion", 1u);
        QTRY_COMPARE(seen.count, 1);
        // Delivers what is still queued for the watcher before checking that nothing changed.
        QCoreApplication::processEvents();
        QVERIFY(!events.reduceMotion());
        // The portal offers a usable 1, yet no portal setting counts as the source while the
        // override is set.
        QCOMPARE(watcher.source(), DesktopAppearance::Source::None);
    }

    void screensAsleepFromTheScreenSaver_data()
    {
        QTest::addColumn<bool>("gnome");
        QTest::newRow("org.freedesktop.ScreenSaver") << false;
        QTest::newRow("org.gnome.ScreenSaver") << true;
    }
    void screensAsleepFromTheScreenSaver()
    {
        QFETCH(bool, gnome);
        // Created active but without a signal, so the watch can learn the first state only by
        // asking.
        std::unique_ptr<FakeScreenSaver> saver(gnome ? new FakeGnomeScreenSaver(true)
                                                     : new FakeScreenSaver(true));
        QVERIFY(saver->publish());
        SystemEvents events;
        QSignalSpy woke(&events, &SystemEvents::screensDidWake);
        ScreenSaverWatch watch(&events, QDBusConnection::sessionBus());
        QSignalSpy settled(&watch, &ScreenSaverWatch::settled);
        watch.start();
        QVERIFY(settled.wait(5000));
        QVERIFY(events.screensAsleep());
        saver->setActive(false);
        QTRY_VERIFY(!events.screensAsleep());
        // Only the step from asleep to awake may count; the first answer was asleep and must not
        // report a wake.
        QCOMPARE(woke.count(), 1);
        saver->setActive(true);
        QTRY_VERIFY(events.screensAsleep());
    }

    // The screens count as asleep while at least one saver is active. In the order freedesktop,
    // GNOME the test goes through off/off awake, off/on asleep, on/off still asleep, off/off
    // awake.
    void bothScreenSaversAsleepWhileEitherIs()
    {
        FakeScreenSaver freedesktop(false);
        FakeGnomeScreenSaver gnome(false);
        QVERIFY(freedesktop.publish() && gnome.publish());
        SystemEvents events;
        ScreenSaverWatch watch(&events, QDBusConnection::sessionBus());
        QSignalSpy settled(&watch, &ScreenSaverWatch::settled);
        watch.start();
        QVERIFY(settled.wait(5000));
        QVERIFY(!events.screensAsleep());
        gnome.setActive(true);
        QTRY_VERIFY(events.screensAsleep());
        freedesktop.setActive(true);
        gnome.setActive(false);
        // A call behind the signal on the same connections: once answered, the signal is in.
        QDBusPendingCall behind = QDBusConnection::sessionBus().asyncCall(
            QDBusMessage::createMethodCall("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver",
                                           "org.gnome.ScreenSaver", "GetActive"));
        QTRY_VERIFY(behind.isFinished());
        // The reply shows that the signal has reached the connection; this runs handlers that may
        // still be queued, so that a wrong wake would show in the next check.
        QCoreApplication::processEvents();
        // The freedesktop one still says asleep.
        QVERIFY(events.screensAsleep());
        freedesktop.setActive(false);
        QTRY_VERIFY(!events.screensAsleep());
    }

    // Settling must come even when no service answers. The state is preset to asleep because a
    // watch that took silence for an inactive saver would then be caught.
    void noScreenSaverChangesNothing()
    {
        SystemEvents events;
        events.setScreensAsleep(true);
        ScreenSaverWatch watch(&events, QDBusConnection::sessionBus());
        QSignalSpy settled(&watch, &ScreenSaverWatch::settled);
        watch.start();
        QVERIFY(settled.wait(5000));
        QVERIFY(events.screensAsleep());
    }
};

// Starts the bus before the application and the tests, so sessionBus() in each of them reaches the
// private daemon.
ORVANE_PRIVATE_BUS_TEST_MAIN(QCoreApplication, TestDesktopSettings)
#include "tst_desktopsettings.moc"
