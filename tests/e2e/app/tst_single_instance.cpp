// Two real launches of the application against one listener's data, inside the sandbox. On a
// private session bus the second launch activates the first and ends with status 0, while the
// first keeps playing and keeps the list it had; without a bus the data folder's lock refuses the
// second launch with one line and a non-zero status, and not one file in the folder changes.
#include "../../unit/desktop/DBusClient.h"
#include "../../unit/desktop/PrivateBus.h"
#include "AudioAnalysis.h"
#include "SinkRecorder.h"
#include "SiteControl.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString applicationName = QStringLiteral("org.ebrinworks.Orvane");
const QString mprisName = QStringLiteral("org.mpris.MediaPlayer2.orvane");
const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString listID = QStringLiteral("0C8E2B43-5E2A-4F0B-9B6E-3D1A2F4C5B6D");

// Every file below `root` with its size, change time and content hash.
QStringList snapshot(const QString &root)
{
    QStringList lines;
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QByteArray hash;
        if (info.isFile()) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                hash = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        }
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(info.filePath())
                     .arg(info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch())
                     .arg(QString::fromLatin1(hash));
    }
    lines.sort();
    return lines;
}

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool hasList(const QJsonObject &preferences)
{
    for (const QJsonValue &list : preferences.value("playlists").toArray()) {
        if (list.toObject().value("id").toString() == listID)
            return true;
    }
    return false;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_data;
    QProcessEnvironment m_env;

    // The first launch tells on its debug channel when it holds the lock and when it is
    // activated; the second one runs as a listener would start it.
    void launch(QProcess &process, bool first)
    {
        QProcessEnvironment env = m_env;
        if (first)
            env.insert("QT_LOGGING_RULES", "orvane.app.debug=true");
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("ORVANE_BINARY"), {});
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!SinkRecorder::available() || !SiteControl::available())
            QSKIP("needs the sandbox's site and sound server (run through scripts/sandbox)");
        QVERIFY(QFileInfo(qEnvironmentVariable("ORVANE_BINARY")).isExecutable());
    }

    void init()
    {
        QVERIFY(m_home.isValid());
        const QString home = m_home.filePath(QString::number(QDateTime::currentMSecsSinceEpoch()));
        m_data = home + "/data/Ebrinworks/Velorin";
        QVERIFY(QDir().mkpath(m_data));
        QVERIFY(QDir().mkpath(home + "/runtime"));
        QFile::setPermissions(home + "/runtime",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("HOME", home);
        m_env.insert("XDG_DATA_HOME", home + "/data");
        m_env.insert("XDG_CONFIG_HOME", home + "/config");
        m_env.insert("XDG_CACHE_HOME", home + "/cache");
        m_env.insert("XDG_RUNTIME_DIR", home + "/runtime");
        m_env.insert("DBUS_SYSTEM_BUS_ADDRESS", "disabled:");

        // A list the listener made in an earlier session, and the cached catalog to play from.
        const QJsonObject preferences{
            {"schemaVersion", 1},
            {"volume", 0.8},
            {"playlists", QJsonArray{QJsonObject{
                              {"id", listID}, {"name", "朝の一曲"}, {"trackIDs", QJsonArray{}}}}},
        };
        QFile lists(m_data + "/playlists.json");
        QVERIFY(lists.open(QIODevice::WriteOnly));
        lists.write(QJsonDocument(preferences).toJson(QJsonDocument::Compact));
        lists.close();
        QVERIFY(QFile::copy(qEnvironmentVariable("ORVANE_SITE_DIR") + "/ebrin-catalog.json",
                            m_data + "/catalog.json"));
        // No fresh catalog arrives, so the first launch writes nothing of its own accord while
        // the second one runs.
        SiteControl site;
        QVERIFY(site.setRules({QJsonObject{{"path", "/?ebrin_catalog=1"}, {"status", 503}}}));
    }

    void cleanup() { SiteControl().reset(); }

    void secondLaunchOnTheBusActivatesTheFirst()
    {
        DBusClient client;
        QProcess first;
        const auto stopFirst = qScopeGuard([&] {
            first.kill();
            first.waitForFinished();
        });
        first.setProcessChannelMode(QProcess::SeparateChannels);
        launch(first, true);
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(client.bus().interface()->isServiceRegistered(mprisName), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(client.get(mprisName, mprisPath, player, "CanPlay").toBool(),
                                 20000);
        QCOMPARE(client.call(mprisName, mprisPath, player, "PlayPause").type(),
                 QDBusMessage::ReplyMessage);
        QTRY_COMPARE_WITH_TIMEOUT(
            client.get(mprisName, mprisPath, player, "PlaybackStatus").toString(),
            QStringLiteral("Playing"), 30000);
        const QStringList before = snapshot(m_data);

        QProcess second;
        const auto stopSecond = qScopeGuard([&] {
            second.kill();
            second.waitForFinished();
        });
        launch(second, false);
        QVERIFY2(second.waitForFinished(20000), "the second launch is still running");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QByteArray firstLog;
        QTRY_VERIFY_WITH_TIMEOUT(
            (firstLog += first.readAllStandardError()).contains("activated by another launch"),
            5000);

        // The first goes on playing, with the data it had, and still answers for the application.
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(client.bus().interface()->isServiceRegistered(applicationName));
        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        QTest::qWait(2500);
        const double loudness = AudioAnalysis(recorder.stop()).loudnessDb(0.5, 2.5);
        qInfo("first instance after the second launch: %.1f dB", loudness);
        QVERIFY(loudness > -50.0);
        QCOMPARE(client.get(mprisName, mprisPath, player, "PlaybackStatus").toString(),
                 QStringLiteral("Playing"));
        QCOMPARE(snapshot(m_data), before);

        // Its next save still holds the list.
        QVERIFY(client.set(mprisName, mprisPath, player, "Volume", 0.3));
        QTRY_COMPARE(readJson(m_data + "/playlists.json").value("volume").toDouble(), 0.3);
        QVERIFY(hasList(readJson(m_data + "/playlists.json")));

        QCOMPARE(client.call(mprisName, mprisPath, "org.mpris.MediaPlayer2", "Quit").type(),
                 QDBusMessage::ReplyMessage);
        QVERIFY(first.waitForFinished(15000));
        QCOMPARE(first.exitCode(), 0);
    }

    // A second launch from a terminal with no display (over SSH, say) still reaches the first
    // over the session bus and hands over; one with no Orvane to hand over to says in one line
    // why it cannot open its window. Neither gets as far as the GUI.
    void withoutADisplayTheSecondHandsOver()
    {
        DBusClient client;
        QProcess first;
        const auto stopFirst = qScopeGuard([&] {
            first.kill();
            first.waitForFinished();
        });
        launch(first, true);
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(client.bus().interface()->isServiceRegistered(mprisName), 20000);

        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            m_env.remove(QString::fromLatin1(name));
        QProcess second;
        launch(second, false);
        QVERIFY2(second.waitForFinished(20000), "the second launch is still running");
        qInfo("second launch without a display: status %d, said '%s'", second.exitCode(),
              second.readAllStandardError().trimmed().constData());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QByteArray firstLog;
        QTRY_VERIFY_WITH_TIMEOUT(
            (firstLog += first.readAllStandardError()).contains("activated by another launch"),
            5000);

        QCOMPARE(client.call(mprisName, mprisPath, "org.mpris.MediaPlayer2", "Quit").type(),
                 QDBusMessage::ReplyMessage);
        QVERIFY(first.waitForFinished(15000));
        QCOMPARE(first.exitCode(), 0);

        QProcess alone;
        launch(alone, false);
        QVERIFY2(alone.waitForFinished(20000), "the launch without a display is still running");
        const QString said = QString::fromUtf8(alone.readAllStandardError()).trimmed();
        qInfo("alone without a display: status %d, said '%s'", alone.exitCode(),
              qUtf8Printable(said));
        QCOMPARE(alone.exitStatus(), QProcess::NormalExit);
        QCOMPARE(alone.exitCode(), 1);
        QVERIFY2(said.contains(QStringLiteral("ディスプレイがありません")) && !said.contains('\n'),
                 qUtf8Printable(said));
    }

    void withoutABusTheLockRefusesTheSecond()
    {
        m_env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        QProcess first;
        const auto stopFirst = qScopeGuard([&] {
            first.kill();
            first.waitForFinished();
        });
        launch(first, true);
        QVERIFY(first.waitForStarted());
        // Up once its window has asked for the catalog.
        SiteControl site;
        QTRY_VERIFY_WITH_TIMEOUT(!site.requestsFor("/?ebrin_catalog=1").isEmpty(), 20000);
        QTest::qWait(1000);
        const QStringList before = snapshot(m_data);

        QProcess second;
        const auto stopSecond = qScopeGuard([&] {
            second.kill();
            second.waitForFinished();
        });
        launch(second, false);
        QVERIFY2(second.waitForFinished(20000), "the second launch is still running");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY(second.exitCode() != 0);
        const QString said = QString::fromUtf8(second.readAllStandardError()).trimmed();
        qInfo("second launch: %s", qUtf8Printable(said));
        QVERIFY2(said.startsWith(QStringLiteral("Orvane はすでに起動しています")) &&
                     !said.contains('\n'),
                 qUtf8Printable(said));
        QCOMPARE(second.readAllStandardOutput(), QByteArray());
        QCOMPARE(snapshot(m_data), before);
        QVERIFY(hasList(readJson(m_data + "/playlists.json")));

        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        QVERIFY(first.waitForFinished(15000));
    }
};

ORVANE_PRIVATE_BUS_TEST_MAIN(QCoreApplication, TestSingleInstance)
#include "tst_single_instance.moc"
