// The application as a listener starts it: the binary named by ORVANE_BINARY (the build's, or
// the one unpacked from the Debian package) in a process of its own, on a private session bus,
// inside the sandbox. Play is pressed through the desktop's media controls, the music is heard
// in the null sink, a picture of the window is taken, and Quit ends it with status 0.
//
// ORVANE_LAUNCH_DISPLAY=wayland starts a headless Weston in the test and opens the window there
// as a native Wayland client; the picture is then the compositor's own screenshot. Otherwise the
// window is drawn offscreen. ORVANE_LAUNCH_XDG_DATA_DIRS, when set, is where the binary finds its
// installed files (an unpacked package).
#include "../../unit/desktop/DBusClient.h"
#include "../../unit/desktop/PrivateBus.h"
#include "AudioAnalysis.h"
#include "SinkRecorder.h"
#include "SiteControl.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString mprisName = QStringLiteral("org.mpris.MediaPlayer2.orvane");
const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

// The share of the picture in the lake's deep blue; Weston's own desktop is grey.
double lakeShare(const QImage &image)
{
    if (image.isNull())
        return 0;
    qsizetype lake = 0, all = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4, ++all) {
            const QColor c = image.pixelColor(x, y);
            lake += c.blue() > c.red() + 20 && c.value() < 160;
        }
    }
    return all ? double(lake) / all : 0;
}

} // namespace

class TestLaunchedPlayer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        if (!SinkRecorder::available() || !SiteControl::available())
            QSKIP("needs the sandbox's site and sound server (run through scripts/sandbox)");
        QVERIFY2(QFileInfo(qEnvironmentVariable("ORVANE_BINARY")).isExecutable(),
                 "ORVANE_BINARY names no program");
    }

    void playFromTheDesktopAndQuit()
    {
        const bool wayland = qEnvironmentVariable("ORVANE_LAUNCH_DISPLAY") == "wayland";
        const QString home = m_home.path();
        const QString runtime = home + "/runtime";
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString data = home + "/data/Ebrinworks/Velorin";
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QFile::copy(qEnvironmentVariable("ORVANE_SITE_DIR") + "/ebrin-catalog.json",
                            data + "/catalog.json"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_CACHE_HOME", home + "/cache");
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", "disabled:");
        env.remove("DISPLAY");
        if (qEnvironmentVariableIsSet("ORVANE_LAUNCH_XDG_DATA_DIRS"))
            env.insert("XDG_DATA_DIRS", qEnvironmentVariable("ORVANE_LAUNCH_XDG_DATA_DIRS"));

        QProcess weston;
        const auto stopWeston = qScopeGuard([&] { stop(weston); });
        if (wayland) {
            // --debug lets weston-screenshooter ask for the output's pixels; pixman draws them.
            weston.setProcessEnvironment(env);
            weston.setProcessChannelMode(QProcess::MergedChannels);
            weston.start("weston", {"--backend=headless-backend.so", "--use-pixman", "--width=1280",
                                    "--height=1024", "--socket=wayland-orvane", "--idle-time=0",
                                    "--debug", "--log=" + home + "/weston.log"});
            QVERIFY2(weston.waitForStarted(), "weston is not installed");
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(runtime + "/wayland-orvane"), 10000);
            env.insert("WAYLAND_DISPLAY", "wayland-orvane");
            // The headless backend gives the compositor no seat, and Qt 6.4's Wayland text-input
            // context reads the (missing) seat's keyboard as soon as a text is laid out. A
            // desktop always has a seat; here the input method goes through IBus, as it does for
            // many Japanese listeners, and nothing asks for the seat.
            env.insert("QT_IM_MODULE", "ibus");
            env.insert("QT_QPA_PLATFORM", "wayland");
        } else {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        }

        QProcess app;
        const auto stopApp = qScopeGuard([&] { stop(app); });
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(qEnvironmentVariable("ORVANE_BINARY"), {});
        QVERIFY(app.waitForStarted());

        DBusClient client;
        QTRY_VERIFY_WITH_TIMEOUT(client.bus().interface()->isServiceRegistered(mprisName) ||
                                     app.state() == QProcess::NotRunning,
                                 30000);
        QVERIFY2(app.state() == QProcess::Running, app.readAll().constData());
        QTRY_VERIFY_WITH_TIMEOUT(client.get(mprisName, mprisPath, player, "CanPlay").toBool() ||
                                     app.state() == QProcess::NotRunning,
                                 20000);
        QVERIFY2(client.get(mprisName, mprisPath, player, "CanPlay").toBool(),
                 qPrintable(QStringLiteral("state %1 exit %2: %3")
                                .arg(app.state())
                                .arg(app.exitCode())
                                .arg(QString::fromUtf8(app.readAll()))));

        SinkRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.errorString()));
        const double pressed = recorder.secondsSoFar();
        QCOMPARE(client.call(mprisName, mprisPath, player, "PlayPause").type(),
                 QDBusMessage::ReplyMessage);
        QTRY_COMPARE_WITH_TIMEOUT(
            client.get(mprisName, mprisPath, player, "PlaybackStatus").toString(),
            QStringLiteral("Playing"), 30000);
        QTest::qWait(3000);
        const double end = recorder.secondsSoFar();

        if (wayland) {
            QProcess shooter;
            shooter.setProcessEnvironment(env);
            shooter.setWorkingDirectory(home);
            shooter.start("weston-screenshooter", {});
            QVERIFY(shooter.waitForFinished(15000));
            QCOMPARE(shooter.exitCode(), 0);
            const QStringList shots =
                QDir(home).entryList({"wayland-screenshot-*.png"}, QDir::Files);
            QCOMPARE(shots.size(), 1);
            const QImage shot(home + "/" + shots.first());
            qInfo("compositor screenshot %dx%d, %.0f %% of it the lake", shot.width(),
                  shot.height(), 100 * lakeShare(shot));
            // The window is on the compositor's output, drawn: a good part of it is the lake.
            QVERIFY(lakeShare(shot) > 0.15);
            const QString keep = qEnvironmentVariable("ORVANE_SCREENSHOT");
            if (!keep.isEmpty()) {
                QDir().mkpath(QFileInfo(keep).path());
                QFile::remove(keep);
                QFile::copy(home + "/" + shots.first(), keep);
            }
        }

        const AudioAnalysis heard(recorder.stop());
        const double loudness = heard.loudnessDb(pressed + 1.5, end);
        qInfo("music after play: %.1f dB", loudness);
        QVERIFY(loudness > -50.0);

        QCOMPARE(client.call(mprisName, mprisPath, "org.mpris.MediaPlayer2", "Quit").type(),
                 QDBusMessage::ReplyMessage);
        QVERIFY(app.waitForFinished(15000));
        const QByteArray log = app.readAll();
        QVERIFY2(app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0, log.constData());
        if (wayland) {
            // A native Wayland client, not one that fell back to another platform.
            QVERIFY2(!log.contains("Failed to create wl_display") &&
                         !log.contains("Could not load the Qt platform plugin"),
                     log.constData());
        }
    }
};

ORVANE_PRIVATE_BUS_TEST_MAIN(QCoreApplication, TestLaunchedPlayer)
#include "tst_launched_player.moc"
