// The refresh due after a wake waits for the network, as the kernel's routes tell it, with no
// NetworkManager about: the sandbox's private network with a default route of its own that the
// test takes away and gives back. The radio, its refresh over HTTPS, the system's network monitor
// and the routes are real; only the wake is emitted by hand, and the wall clock jumps a day so
// that a refresh is due.
#include "SiteControl.h"

#include "common/Clock.h"
#include "common/SystemEvents.h"
#include "radio/StreamingModel.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString catalogPath = QStringLiteral("/?ebrin_catalog=1");

// The machine's clocks, the wall clock put forward by hand.
class ShiftedClock final : public Clock
{
public:
    QDateTime now() const override { return Clock::system().now().addSecs(m_shift); }
    double monotonic() const override { return Clock::system().monotonic(); }
    void shift(qint64 seconds) { m_shift += seconds; }

private:
    qint64 m_shift = 0;
};

// `ip` inside the sandbox's network namespace; nothing outside it changes.
bool ip(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        qWarning() << "ip" << arguments << process.readAllStandardError();
        return false;
    }
    return true;
}

// A link whose two ends both stay in the namespace, on a documentation network: the default route
// leads nowhere outside, and the site is reached over loopback whatever the route.
const QStringList defaultRoute{QStringLiteral("default"), QStringLiteral("via"),
                               QStringLiteral("192.0.2.2"), QStringLiteral("dev"),
                               QStringLiteral("wake0")};
} // namespace

class TestWakeNetwork : public QObject
{
    Q_OBJECT

    SiteControl m_site;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(SiteControl::available(), "run inside scripts/sandbox");
        QVERIFY(ip({"link", "add", "wake0", "type", "veth", "peer", "name", "wake1"}));
        QVERIFY(ip({"link", "set", "wake0", "up"}));
        QVERIFY(ip({"link", "set", "wake1", "up"}));
        QVERIFY(ip({"address", "add", "192.0.2.1/24", "dev", "wake0"}));
        QVERIFY(ip(QStringList{"route", "add"} + defaultRoute));
    }

    void refreshWaitsForTheDefaultRoute()
    {
        QVERIFY(m_site.reset());
        QTemporaryDir dir;
        ShiftedClock clock;
        SystemEvents events;
        events.followNetwork();
        QCOMPARE(events.networkReachability(), SystemEvents::Reachability::Online);
        StreamingModel radio(dir.path(), true, &clock, &events);
        radio.refresh();
        QSignalSpy loading(&radio, &StreamingModel::loadingCatalogChanged);
        QVERIFY(loading.wait(60000));
        QVERIFY(!radio.loadingCatalog());
        QVERIFY(!radio.tracks().isEmpty());
        QVERIFY(m_site.clearLog());

        Q_EMIT events.willSleep();
        QVERIFY(ip(QStringList{"route", "del"} + defaultRoute));
        clock.shift(24 * 3600); // a night asleep: the six-hourly refresh is due
        QTRY_COMPARE_WITH_TIMEOUT(events.networkReachability(), SystemEvents::Reachability::Offline,
                                  10000);
        QElapsedTimer awake;
        awake.start();
        Q_EMIT events.didWake();

        // The playback timer runs all along; nothing may go out while there is no route.
        while (awake.elapsed() < 30000) {
            QTest::qWait(500);
            const QJsonArray asked = m_site.requestsFor(catalogPath);
            QVERIFY2(asked.isEmpty(), qPrintable(QStringLiteral("a catalog request %1 s after "
                                                                "the wake, without a route")
                                                     .arg(awake.elapsed() / 1000.0)));
        }
        QVERIFY(!radio.loadingCatalog());

        QElapsedTimer back;
        back.start();
        QVERIFY(ip(QStringList{"route", "add"} + defaultRoute));
        QTRY_VERIFY_WITH_TIMEOUT(m_site.requestsFor(catalogPath).size() == 1, 15000);
        qInfo("the refresh went out %.1f s after the route came back", back.elapsed() / 1000.0);
        QTRY_VERIFY_WITH_TIMEOUT(!radio.loadingCatalog(), 60000);
        QVERIFY(radio.lastCatalogAttempt().secsTo(clock.now()) < 120);
        QCOMPARE(radio.notice(), QString());
    }
};

QTEST_GUILESS_MAIN(TestWakeNetwork)
#include "tst_wake_network.moc"
