// The command line of the real binary: --help and --version print and end with 0 without opening
// a window or touching the listener's data; anything else is named in one line on standard error
// and ends with 2. No display is given, so a launch that went on to open the window would fail
// with another status.
#include "OrvaneConfig.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersWithoutStarting_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("error");
        const QString version = QStringLiteral("orvane " ORVANE_VERSION "\n");
        QTest::newRow("--version") << QStringList{"--version"} << 0 << version << "";
        QTest::newRow("-v") << QStringList{"-v"} << 0 << version << "";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "使い方: orvane" << "";
        QTest::newRow("-h with --version") << QStringList{"--version", "-h"} << 0
                                           << "使い方: orvane" << "";
        QTest::newRow("unknown option") << QStringList{"--fullscreen"} << 2 << ""
                                        << "orvane: 不明なオプション '--fullscreen'";
        QTest::newRow("unknown after a known one") << QStringList{"--version", "-x"} << 2 << ""
                                                   << "'-x'";
        QTest::newRow("a file") << QStringList{"song.wav"} << 2 << "" << "'song.wav'";
    }
    void answersWithoutStarting()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, error);

        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        QProcess orvane;
        orvane.setProcessEnvironment(env);
        orvane.start(qEnvironmentVariable("ORVANE_BINARY"), arguments);
        QVERIFY2(orvane.waitForFinished(30000), "still running");
        QCOMPARE(orvane.exitStatus(), QProcess::NormalExit);
        QCOMPARE(orvane.exitCode(), status);
        const QString said = QString::fromUtf8(orvane.readAllStandardOutput());
        const QString complained = QString::fromUtf8(orvane.readAllStandardError());
        if (out.isEmpty())
            QCOMPARE(said, QString());
        else
            QVERIFY2(said.startsWith(out), qUtf8Printable(said));
        if (error.isEmpty()) {
            QCOMPARE(complained, QString());
        } else {
            QVERIFY2(complained.contains(error), qUtf8Printable(complained));
            QCOMPARE(complained.count(QLatin1Char('\n')), 1);
        }
        // Nothing was made for the listener.
        QCOMPARE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    // The help names every option and the statuses the manual page lists.
    void helpNamesOptionsAndStatuses()
    {
        QProcess orvane;
        orvane.start(qEnvironmentVariable("ORVANE_BINARY"), {"--help"});
        QVERIFY(orvane.waitForFinished(30000));
        const QString help = QString::fromUtf8(orvane.readAllStandardOutput());
        for (const char *word : {"--help", "--version", "0 ", "1 ", "2 "})
            QVERIFY2(help.contains(QString::fromLatin1(word)), word);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
