// The logind sleep lock while anything plays, against a stand-in logind on a private bus: the
// lock is asked for as a "sleep" "delay" lock when playback starts, held as the file descriptor
// logind handed out, and closed when everything has stopped, on sleep only after the models'
// own stop. The stand-in hands out one end of a pipe, so a closed lock shows as a hang-up on
// the other end. The idle lock beside it is checked against python-dbusmock's logind.
#include "../ambient/FakeLoopOutput.h"
#include "../radio/RadioFixture.h"
#include "FakeClock.h"
#include "FakeNetworkPlayer.h"
#include "PrivateBus.h"

#include "ambient/AmbientModel.h"
#include "ambient/ExclusiveFrequencyModel.h"
#include "ambient/PlaybackMix.h"
#include "common/SystemEvents.h"
#include "desktop/SleepLock.h"
#include "radio/StreamingModel.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QScopeGuard>
#include <QDBusContext>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <poll.h>
#include <unistd.h>

class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    QList<QStringList> calls;
    // Our ends of the pipes whose other ends went out as locks.
    QList<int> ends;

    FakeLogind()
        : m_bus(QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                              QStringLiteral("logind")))
    {}
    ~FakeLogind() override
    {
        for (int fd : ends)
            ::close(fd);
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    }

    bool publish()
    {
        return m_bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.login1"));
    }

    // Whether the holder closed the lock with this index.
    bool released(int index) const
    {
        pollfd p{ends.at(index), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLIN));
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode)
    {
        calls.append({what, who, why, mode});
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        ends.append(fds[0]);
        const QDBusUnixFileDescriptor lock(fds[1]);
        ::close(fds[1]);
        return lock;
    }
    // Answered in order with the calls from the same sender: a barrier for "nothing was asked".
    void Ping() {}

private:
    QDBusConnection m_bus;
};

class TestSleepLock : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeClock m_clock;
    SystemEvents m_events;
    FakeNetworkPlayerFactory m_players;
    FakeLoopOutputs m_outputs;

    // Everything the lock's requests went out before has reached the stand-in.
    static bool barrier()
    {
        QDBusMessage ping =
            QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", "Ping");
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(ping);
        return QTest::qWaitFor([&] { return pending.isFinished(); }, 5000) && !pending.isError();
    }

private Q_SLOTS:
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    void heldWhilePlayingReleasedAfterStopAndSleep()
    {
        FakeLogind logind;
        QVERIFY(logind.publish());
        QVERIFY(QDBusConnection::sessionBus().connectionCapabilities() &
                QDBusConnection::UnixFileDescriptorPassing);

        writeFile(m_dir.filePath("catalog.json"), fixtureCatalog(plainTracks({"a", "b"})));
        // The radio with its sleep observer, as in the application.
        StreamingModel music(m_dir.path(), true, &m_clock, &m_events);
        music.setPlayerFactory(m_players.factory());
        music.setSelectedSceneID("all");
        AmbientModel rain(AmbientModel::rainURL(), false, "雨音", 0.5f, &m_clock, &m_events,
                          m_players.factory());
        AmbientModel river(AmbientModel::riverURL(), false, "川の音", 0.25f, &m_clock, &m_events,
                           m_players.factory());
        ExclusiveFrequencyModel tone(&m_clock, &m_events, m_players.factory());
        PlaybackMix mix(&music, &rain, &river, &tone, &m_clock, m_outputs.factory());
        // The system bus in the application; here the stand-in's bus.
        SleepLock lock(&mix, &music, &m_events, QDBusConnection::sessionBus());

        // Nothing plays: nothing is asked.
        QVERIFY(barrier());
        QVERIFY(logind.calls.isEmpty());

        mix.toggle();
        QTRY_VERIFY(lock.held());
        QCOMPARE(logind.calls.size(), 1);
        const QStringList call = logind.calls.first();
        QCOMPARE(call.at(0), QStringLiteral("sleep"));
        QCOMPARE(call.at(1), QStringLiteral("Orvane"));
        QVERIFY(!call.at(2).isEmpty());
        QCOMPARE(call.at(3), QStringLiteral("delay"));
        QVERIFY(!logind.released(0));

        // Stop all: the lock goes once the fade has ended and the music stopped.
        mix.toggle();
        QVERIFY(lock.held());
        QTRY_VERIFY_WITH_TIMEOUT(!music.running(), 3000);
        QTRY_VERIFY(!lock.held());
        QTRY_VERIFY(logind.released(0));

        // Playing again takes a new lock; going to sleep releases it after the stop on sleep.
        mix.toggle();
        QTRY_VERIFY(lock.held());
        QCOMPARE(logind.calls.size(), 2);
        bool stillPlayingAtRelease = true;
        connect(&lock, &SleepLock::heldChanged, this,
                [&] { stillPlayingAtRelease = music.running() || mix.active() || rain.running(); });
        Q_EMIT m_events.willSleep();
        QVERIFY(!lock.held());
        QVERIFY(!stillPlayingAtRelease);
        QTRY_VERIFY(logind.released(1));

        // Waking with nothing playing asks for nothing.
        Q_EMIT m_events.didWake();
        QVERIFY(barrier());
        QCOMPARE(logind.calls.size(), 2);
        QVERIFY(!lock.held());
    }

    // The idle lock beside the sleep lock, as the application holds them, against python-dbusmock's
    // logind: while anything plays logind lists an "idle" "block" inhibitor of Orvane (so the
    // desktop's idle suspend waits), gone after Stop all and on sleep.
    void idleBlockedWhilePlayingOnMockLogind()
    {
        QProcess logind;
        logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's Python, where python3-dbusmock is installed.
        logind.start("/usr/bin/python3", {"-m", "dbusmock", "--session", "--template", "logind"});
        const auto stopLogind = qScopeGuard([&] {
            logind.terminate();
            logind.waitForFinished();
        });
        QDBusConnection bus = QDBusConnection::sessionBus();
        QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered("org.freedesktop.login1"),
                                 20000);
        // What logind lists, as "what mode who" per lock.
        const auto inhibitors = [&bus] {
            QStringList list;
            const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
                "org.freedesktop.login1", "/org/freedesktop/login1",
                "org.freedesktop.login1.Manager", "ListInhibitors"));
            if (reply.type() != QDBusMessage::ReplyMessage)
                return QStringList{reply.errorMessage()};
            const QDBusArgument array = reply.arguments().constFirst().value<QDBusArgument>();
            array.beginArray();
            while (!array.atEnd()) {
                QString what, who, why, mode;
                uint uid = 0, pid = 0;
                array.beginStructure();
                array >> what >> who >> why >> mode >> uid >> pid;
                array.endStructure();
                list << what + ' ' + mode + ' ' + who;
            }
            array.endArray();
            list.sort();
            return list;
        };
        QCOMPARE(inhibitors(), QStringList());

        writeFile(m_dir.filePath("catalog.json"), fixtureCatalog(plainTracks({"a", "b"})));
        StreamingModel music(m_dir.path(), true, &m_clock, &m_events);
        music.setPlayerFactory(m_players.factory());
        music.setSelectedSceneID("all");
        AmbientModel rain(AmbientModel::rainURL(), false, "雨音", 0.5f, &m_clock, &m_events,
                          m_players.factory());
        ExclusiveFrequencyModel tone(&m_clock, &m_events, m_players.factory());
        PlaybackMix mix(&music, &rain, nullptr, &tone, &m_clock, m_outputs.factory());
        SleepLock sleep(&mix, &music, &m_events, bus);
        SleepLock idle(&mix, &music, &m_events, bus, nullptr, SleepLock::Kind::IdleBlock);
        const QStringList both{"idle block Orvane", "sleep delay Orvane"};

        mix.toggle();
        QTRY_COMPARE(inhibitors(), both);
        mix.toggle();
        QTRY_VERIFY_WITH_TIMEOUT(!music.running(), 3000);
        QTRY_COMPARE(inhibitors(), QStringList());

        mix.toggle();
        QTRY_COMPARE(inhibitors(), both);
        Q_EMIT m_events.willSleep();
        QVERIFY(!music.running() && !mix.active());
        QTRY_COMPARE(inhibitors(), QStringList());
        // A lock asked for on waking would reach logind before this question on the same
        // connection.
        Q_EMIT m_events.didWake();
        QCOMPARE(inhibitors(), QStringList());
    }

    void anAnswerAfterTheStopIsClosedAtOnce()
    {
        FakeLogind logind;
        QVERIFY(logind.publish());
        writeFile(m_dir.filePath("catalog.json"), fixtureCatalog(plainTracks({"a"})));
        StreamingModel music(m_dir.path(), true, &m_clock, &m_events);
        music.setPlayerFactory(m_players.factory());
        music.setSelectedSceneID("all");
        PlaybackMix mix(&music, nullptr, nullptr, nullptr, &m_clock, m_outputs.factory());
        SleepLock lock(&mix, &music, &m_events, QDBusConnection::sessionBus());

        // The request is on its way; sleep stops everything before logind answers.
        mix.toggle();
        Q_EMIT m_events.willSleep();
        QVERIFY(!music.running());
        QVERIFY(barrier());
        QCOMPARE(logind.calls.size(), 1);
        QTRY_VERIFY(logind.released(0));
        QVERIFY(!lock.held());
    }
};

ORVANE_PRIVATE_BUS_TEST_MAIN(QCoreApplication, TestSleepLock)
#include "tst_sleeplock.moc"
