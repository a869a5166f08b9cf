// Sleep and wake from logind's PrepareForSleep, sent on a private bus that stands in for the
// system bus.
#include "common/SystemEvents.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestSystemEventsLogind : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;

    bool sendPrepareForSleep(QDBusConnection &connection, bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        signal << start;
        return connection.send(signal);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_address = QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus"));
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=/usr/share/dbus-1/session.conf"),
                        QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--address=") + m_address});
        QVERIFY2(m_daemon.waitForStarted(5000), "dbus-daemon is needed for this test");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir.filePath(QStringLiteral("bus"))), 5000);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }

    void followsPrepareForSleep()
    {
        // As on a real system, logind owns its name before the application starts watching.
        QDBusConnection logind = QDBusConnection::connectToBus(m_address, QStringLiteral("logind"));
        QVERIFY(logind.isConnected());
        QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));

        SystemEvents events;
        events.watchLogind();
        QSignalSpy sleep(&events, &SystemEvents::willSleep);
        QSignalSpy wake(&events, &SystemEvents::didWake);

        // The match rule goes out without waiting for a reply; one blocking call on the same
        // connection makes sure the bus has it before the first signal is sent.
        QDBusConnectionInterface *bus = QDBusConnection::systemBus().interface();
        QVERIFY(bus);
        QVERIFY(bus->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value());

        QVERIFY(sendPrepareForSleep(logind, true));
        QVERIFY(sleep.wait(5000));
        QCOMPARE(wake.count(), 0);

        QVERIFY(sendPrepareForSleep(logind, false));
        QVERIFY(wake.wait(5000));
        QCOMPARE(sleep.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSystemEventsLogind)
#include "tst_systemevents_logind.moc"
