// One instance per listener, in one process: each SingleInstance stands for a launch, each on a
// connection of its own to a private session bus (or on none). A later launch on the same bus
// activates the first and ends; without a bus, or from another session's bus, the data folder's
// lock refuses it and leaves the folder as it was.
#include "PrivateBus.h"

#include "app/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

// A launch's own connection to the private bus, as a separate process would have.
QDBusConnection launchConnection(const QString &name)
{
    return QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), name);
}

bool nameOwned()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(SingleInstance::serviceName));
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_data;
    int m_runs = 0;

private Q_SLOTS:
    void init() { m_data = QDir(m_home.path()).filePath(QStringLiteral("data-%1").arg(++m_runs)); }
    void cleanup()
    {
        for (const QString &name : {QStringLiteral("first"), QStringLiteral("second")})
            QDBusConnection::disconnectFromBus(name);
    }

    void secondLaunchOnTheBusActivatesTheFirst()
    {
        SingleInstance first(launchConnection(QStringLiteral("first")), m_data);
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        QVERIFY(nameOwned());
        QVERIFY(QFileInfo::exists(QDir(m_data).filePath(SingleInstance::lockFileName)));
        QSignalSpy activated(&first, &SingleInstance::activated);

        // The window is out of sight when the second launch comes.
        QWindow window;
        window.resize(200, 150);
        first.setWindow(&window);
        window.showMinimized();
        QTRY_VERIFY(window.windowStates() & Qt::WindowMinimized);

        {
            SingleInstance second(launchConnection(QStringLiteral("second")), m_data);
            QCOMPARE(second.claim(), SingleInstance::Claim::HandedOver);
            QCOMPARE(second.endThisLaunch(), std::optional<int>(0));
        }
        QCOMPARE(activated.count(), 2);
        QVERIFY(!(window.windowStates() & Qt::WindowMinimized));
        QVERIFY(window.isVisible());
        QTRY_COMPARE(QGuiApplication::focusWindow(), &window);
        // The first keeps the name after the second has gone.
        QVERIFY(nameOwned());
    }

    void activateBeforeTheWindowIsAppliedToIt()
    {
        // The desktop starts the application through the bus and activates it at once, before
        // the window exists.
        SingleInstance first(launchConnection(QStringLiteral("first")), m_data);
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        SingleInstance second(launchConnection(QStringLiteral("second")), m_data);
        QCOMPARE(second.claim(), SingleInstance::Claim::HandedOver);
        QWindow window;
        window.resize(200, 150);
        QVERIFY(!window.isVisible());
        first.setWindow(&window);
        QVERIFY(window.isVisible());
        QTRY_COMPARE(QGuiApplication::focusWindow(), &window);
    }

    void theDataFolderLockRefusesASecondLaunch_data()
    {
        QTest::addColumn<bool>("firstOnBus");
        QTest::addColumn<bool>("secondOnBus");
        QTest::newRow("no bus at all") << false << false;
        // Two sessions of one listener, each with its own bus, share one home.
        QTest::newRow("second on another session's bus") << false << true;
        QTest::newRow("first on a bus, second without") << true << false;
    }
    void theDataFolderLockRefusesASecondLaunch()
    {
        QFETCH(bool, firstOnBus);
        QFETCH(bool, secondOnBus);
        const QDBusConnection none{QString()};
        QDir().mkpath(m_data);
        QFile lists(QDir(m_data).filePath(QStringLiteral("playlists.json")));
        QVERIFY(lists.open(QIODevice::WriteOnly));
        lists.write(R"({"savedLists":[]})");
        lists.close();

        auto first = std::make_unique<SingleInstance>(
            firstOnBus ? launchConnection(QStringLiteral("first")) : none, m_data);
        QCOMPARE(first->claim(), SingleInstance::Claim::First);
        const QStringList files = QDir(m_data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QDateTime lockTime =
            QFileInfo(QDir(m_data).filePath(SingleInstance::lockFileName)).lastModified();

        SingleInstance second(secondOnBus ? launchConnection(QStringLiteral("second")) : none,
                              m_data);
        QCOMPARE(second.claim(), SingleInstance::Claim::AlreadyRunning);
        QVERIFY2(second.message().contains(QStringLiteral("すでに起動しています")),
                 qPrintable(second.message()));
        QVERIFY(second.message().contains(m_data));
        QVERIFY(!second.message().contains('\n'));
        QCOMPARE(QDir(m_data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files);
        QCOMPARE(QFileInfo(QDir(m_data).filePath(SingleInstance::lockFileName)).lastModified(),
                 lockTime);
        // A refused launch does not keep the bus name from the desktop.
        QCOMPARE(nameOwned(), firstOnBus);

        // Once the first has ended, the folder is free again.
        first.reset();
        SingleInstance third(none, m_data);
        QCOMPARE(third.claim(), SingleInstance::Claim::First);
    }
};

ORVANE_PRIVATE_BUS_TEST_MAIN(QGuiApplication, TestSingleInstance)
#include "tst_singleinstance.moc"
