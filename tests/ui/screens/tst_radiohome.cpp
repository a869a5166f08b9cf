// The home's own rules, without sound: the time text, which minute the scene shows, the real-time
// minute that turns over exactly at the wall clock's minute, and the effect switches kept across
// runs, also when the settings file is something that cannot be read.
#include "FakeClock.h"

#include "common/SystemEvents.h"
#include "radio/StreamingModel.h"
#include "screens/RadioHome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <future>
#include <limits>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

class TestRadioHome : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    }

    // First, before any settings were read in this process, as at a start. A FIFO where the
    // settings file belongs would hold the start for good, and nothing but a watchdog ends it.
    void settingsFileThatIsNotAFile()
    {
        const QString file = m_config.path() + QStringLiteral("/Ebrinworks/Orvane.conf");
        QVERIFY(QDir().mkpath(m_config.path() + QStringLiteral("/Ebrinworks")));
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        std::promise<void> started;
        std::thread watchdog([done = started.get_future()]() mutable {
            if (done.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
                std::fprintf(stderr, "FAIL: the home is still not made after 15 s\n");
                ::_exit(1);
            }
        });
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("settings file .*Orvane.conf cannot "
                                                               "be read: not a regular file")));
        QTemporaryDir data;
        SystemEvents events;
        FakeClock clock;
        {
            RadioHome home(data.path(), &clock, &events);
            started.set_value();
            watchdog.join();
            QVERIFY(home.rainVisualsEnabled() && home.riverVisualsEnabled() &&
                    home.rippleVisualsEnabled());
            // A change is kept for the run, and the FIFO stays as it was.
            home.setRiverVisualsEnabled(false);
            QVERIFY(!home.riverVisualsEnabled());
        }
        struct stat info;
        QCOMPARE(::lstat(QFile::encodeName(file).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));

        // The other tests read the settings from the folder again.
        QCOMPARE(::unlink(QFile::encodeName(file).constData()), 0);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    }

    void clockText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0:00";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "0:00";
        QTest::newRow("negative") << -5.0 << "0:00";
        QTest::newRow("two minutes") << 125.9 << "2:05";
        QTest::newRow("one hour") << 3600.0 << "60:00";
    }

    void clockText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(RadioHome::clockText(seconds), text);
    }

    // A saved minute outside the day falls back to the old light value.
    void savedMinuteOutOfRangeIsIgnored()
    {
        QTemporaryDir data;
        QFile file(data.filePath(QStringLiteral("playlists.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"schemaVersion":1,"volume":0.25,"clock":{"minute":1440},"playlists":[]})");
        file.close();
        QSettings().setValue("lakeLightPosition", 0.5);
        SystemEvents events;
        FakeClock clock;
        RadioHome home(data.path(), &clock, &events);
        QVERIFY(home.radio()->preferences().clock.has_value());
        QCOMPARE(home.minute(), 375);
        QSettings().remove("lakeLightPosition");
    }

    void realTimeTurnsOverAtTheMinute()
    {
        QTemporaryDir data;
        SystemEvents events;
        FakeClock clock(QDateTime(QDate(2026, 7, 1), QTime(12, 0, 59, 600), Qt::LocalTime).toUTC());
        RadioHome home(data.path(), &clock, &events);
        home.toggleRealtime();
        QVERIFY(home.realtime());
        QCOMPARE(home.minute(), 720);
        QCOMPARE(home.month(), 7);
        QSignalSpy turned(&home, &RadioHome::minuteChanged);
        // The wake-up comes at the minute boundary, 0.4 s away, not a whole minute later.
        clock.advance(0.4);
        QVERIFY(turned.wait(3000));
        QCOMPARE(home.minute(), 721);

        // Turning real time off keeps what is shown and saves it; the minute then stays.
        home.toggleRealtime();
        QCOMPARE(home.radio()->preferences().clock->minute, 721);
        clock.advance(120);
        QTest::qWait(200);
        QCOMPARE(home.minute(), 721);
    }

    void previewIsSavedWhenTheWindowLosesFocus()
    {
        QTemporaryDir data;
        SystemEvents events;
        FakeClock clock;
        RadioHome home(data.path(), &clock, &events);
        home.preview(600);
        QVERIFY(home.previewing());
        QCOMPARE(home.minute(), 600);
        QVERIFY(!home.radio()->preferences().clock.has_value());
        events.setApplicationActive(false);
        QVERIFY(!home.previewing());
        QCOMPARE(home.radio()->preferences().clock->minute, 600);

        home.preview(610);
        Q_EMIT events.willTerminate();
        QCOMPARE(home.radio()->preferences().clock->minute, 610);
    }

    void effectSwitchesPersist()
    {
        QTemporaryDir data;
        SystemEvents events;
        FakeClock clock;
        {
            RadioHome home(data.path(), &clock, &events);
            QVERIFY(home.rainVisualsEnabled() && home.riverVisualsEnabled() && home.rippleVisualsEnabled());
            QSignalSpy changed(&home, &RadioHome::visualsChanged);
            home.setRiverVisualsEnabled(false);
            home.setRiverVisualsEnabled(false);
            QCOMPARE(changed.count(), 1);
        }
        RadioHome again(data.path(), &clock, &events);
        QVERIFY(again.rainVisualsEnabled());
        QVERIFY(!again.riverVisualsEnabled());
        QVERIFY(again.rippleVisualsEnabled());
    }
};

QTEST_GUILESS_MAIN(TestRadioHome)
#include "tst_radiohome.moc"
