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
