// Sleep events without any system bus: nothing fails, and the events still reach listeners when
// emitted by hand.
#include "common/SystemEvents.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QtTest>

class TestSystemEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/orvane-test/system_bus_socket");
        // GLib's monitor that watches nothing, as where neither NetworkManager nor the kernel's
        // routes can be followed.
        qputenv("GIO_USE_NETWORK_MONITOR", "base");
    }

    void survivesWithoutSystemBus()
    {
        QVERIFY(!QDBusConnection::systemBus().isConnected());
        SystemEvents *shared = SystemEvents::shared();
        QVERIFY(shared);
        QCOMPARE(SystemEvents::shared(), shared);

        SystemEvents events;
        events.watchLogind();
        events.watchLogind();
        QSignalSpy sleep(&events, &SystemEvents::willSleep);
        QSignalSpy wake(&events, &SystemEvents::didWake);

        Q_EMIT events.willSleep();
        QCOMPARE(sleep.count(), 1);
        QCOMPARE(wake.count(), 0);
        Q_EMIT events.didWake();
        QCOMPARE(wake.count(), 1);
    }

    // The base monitor always claims a network; believing it would send a refresh out at once
    // after every wake. It is taken for no word at all, which leaves the radio its short delay.
    void aMonitorThatCannotTellLeavesTheNetworkUnknown()
    {
        SystemEvents events;
        QSignalSpy changed(&events, &SystemEvents::networkReachabilityChanged);
        events.followNetwork();
        QCOMPARE(events.networkReachability(), SystemEvents::Reachability::Unknown);
        QCOMPARE(changed.count(), 0);
    }

    void screensSleepOnlyOnChange()
    {
        SystemEvents events;
        QSignalSpy slept(&events, &SystemEvents::screensDidSleep);
        QSignalSpy woke(&events, &SystemEvents::screensDidWake);
        QSignalSpy changed(&events, &SystemEvents::screensAsleepChanged);
        events.setScreensAsleep(true);
        events.setScreensAsleep(true);
        events.setScreensAsleep(false);
        QCOMPARE(slept.count(), 1);
        QCOMPARE(woke.count(), 1);
        QCOMPARE(changed.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestSystemEvents)
#include "tst_systemevents.moc"
