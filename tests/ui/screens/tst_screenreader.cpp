// What a screen reader says while the window is used from the keyboard. The real window runs on a
// virtual display with the accessibility bus (accessibility_walk.py makes both and runs this test
// inside them) and the real screen reader, Orca, reads it: no speech synthesizer is needed, as
// Orca's debug log holds every line it would speak. Each case presses real keys and waits for
// Orca to speak what the listener must hear: the result of a press, a change nobody pressed for,
// the name of what opened.
#include "ScreenHarness.h"
#include "SiteControl.h"

#include "ambient/PlaybackMix.h"
#include "radio/StreamingModel.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <unistd.h>

namespace {

const QString catalogPath = QStringLiteral("/?ebrin_catalog=1");

QString walker()
{
    return qEnvironmentVariable("ORVANE_SOURCE_DIR") +
           QStringLiteral("/tests/ui/screens/accessibility_walk.py");
}

} // namespace

class TestScreenReader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;
    QTemporaryDir m_orcaHome;
    QProcess m_orca;
    qint64 m_read = 0;
    SiteControl m_site;
    ScreenHarness m_screen;

    RadioHome *home() const { return m_screen.home.get(); }
    QQuickWindow *window() const { return m_screen.window; }
    QQuickItem *item(const char *name) const { return m_screen.item(QLatin1String(name)); }
    QString log() const { return m_orcaHome.filePath(QStringLiteral("orca.log")); }

    // The lines Orca spoke since the last call.
    QStringList spoken()
    {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(m_read);
        const QByteArray added = file.readAll();
        const int complete = added.lastIndexOf('\n') + 1;
        m_read += complete;
        static const QRegularExpression speech(QStringLiteral("SPEECH OUTPUT: '(.*)'\\{"));
        QStringList lines;
        for (const QString &line : QString::fromUtf8(added.left(complete)).split(QLatin1Char('\n')))
            if (const auto match = speech.match(line); match.hasMatch())
                lines << match.captured(1);
        return lines;
    }

    // Waits (generously: Orca reads a whole sheet through the bus as it opens, which takes long
    // on a busy machine) for a spoken line matching `expected`; all lines heard meanwhile.
    QStringList hear(const QRegularExpression &expected)
    {
        QStringList heard;
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            heard << spoken();
            for (const QString &line : heard)
                if (expected.match(line).hasMatch())
                    return heard;
            QTest::qWait(100);
        }
        return heard;
    }

    void focus(const char *name) { item(name)->forceActiveFocus(Qt::TabFocusReason); }

    // Types Japanese text into the focused field as an input method commits it.
    void type(const QString &text)
    {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(window()->activeFocusItem(), &commit);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qgetenv("QT_QPA_PLATFORM") == "xcb", "run through accessibility_walk.py env");
        QVERIFY(SiteControl::available());
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("orca")).isEmpty(),
                 "the screen reader Orca is not installed (scripts/setup installs it)");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane"));

        // Orca with settings of its own and its debug log; it must run before the window shows
        // so that it sees the window become active.
        QProcessEnvironment orcaEnvironment = QProcessEnvironment::systemEnvironment();
        orcaEnvironment.insert(QStringLiteral("HOME"), m_orcaHome.path());
        orcaEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_orcaHome.filePath(QStringLiteral("config")));
        orcaEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), m_orcaHome.filePath(QStringLiteral("data")));
        orcaEnvironment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        m_orca.setProcessEnvironment(orcaEnvironment);
        m_orca.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_orca.setStandardOutputFile(QProcess::nullDevice());
        m_orca.start(QStringLiteral("/usr/bin/python3"), {walker(), QStringLiteral("orca"), log()});
        QVERIFY(m_orca.waitForStarted());
        QVERIFY2(!hear(QRegularExpression(QStringLiteral("^Screen reader on"))).isEmpty(), "Orca did not start");

        QVERIFY(m_screen.open());
        QTRY_VERIFY_WITH_TIMEOUT(home()->hasTracks(), 30000);
        spoken();
    }

    void cleanupTestCase()
    {
        m_screen.close();
        m_orca.terminate();
        if (!m_orca.waitForFinished(10000))
            m_orca.kill();
    }

    // Each case: what is done with real keys, and what Orca must speak after it. `expected` is a
    // pattern; "%1" in it stands for a text the window shows after the action (the title, the
    // status, the notice, the dial's time, the count), filled in from what the action saw.
    void heard_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        QTest::newRow("play") << "play" << "再生中";
        QTest::newRow("track change") << "next" << "%1";
        QTest::newRow("rating") << "rate" << "^checked$";
        QTest::newRow("mute") << "mute" << "^checked$";
        QTest::newRow("unmute") << "mute" << "^not checked$";
        QTest::newRow("stop") << "stop" << "%1";
        QTest::newRow("environment panel opens") << "panel" << "環境音";
        QTest::newRow("rain off") << "rain" << "^not checked$";
        QTest::newRow("dial by PageUp") << "dial" << "%1";
        QTest::newRow("volume in percent") << "volume" << "(^| )%1\\.?$";
        QTest::newRow("library opens") << "library" << "曲を探す・マイリスト";
        QTest::newRow("search result count") << "search" << "%1";
        QTest::newRow("delete asks its question") << "delete" << "このリストを削除しますか？";
        QTest::newRow("catalog failure notice") << "catalogFails" << "%1";
        QTest::newRow("feedback saved") << "feedback" << "%1";
    }

    void heard()
    {
        QFETCH(QString, action);
        QFETCH(QString, expected);
        QVERIFY(m_screen.activate());
        spoken();
        QString shown;
        if (action == QLatin1String("play")) {
            QTest::keyClick(window(), Qt::Key_Space, Qt::ControlModifier);
            QTRY_VERIFY_WITH_TIMEOUT(home()->radio()->isPlaying() && home()->hasCurrent(), 30000);
        } else if (action == QLatin1String("next")) {
            const QString playing = home()->currentID();
            QTest::keyClick(window(), Qt::Key_Right, Qt::ControlModifier);
            QTRY_VERIFY_WITH_TIMEOUT(home()->currentID() != playing, 15000);
            shown = home()->currentTitle();
        } else if (action == QLatin1String("rate") || action == QLatin1String("mute")) {
            focus(action == QLatin1String("rate") ? "moreButton" : "muteButton");
            hear(QRegularExpression(QStringLiteral("button|check box")));
            QTest::keyClick(window(), Qt::Key_Space);
        } else if (action == QLatin1String("stop")) {
            QTest::keyClick(window(), Qt::Key_Space, Qt::ControlModifier);
            QTRY_VERIFY_WITH_TIMEOUT(!home()->mix()->active() && !home()->radio()->running(), 10000);
            QTRY_VERIFY(!home()->statusLine().isEmpty());
            shown = home()->statusLine();
        } else if (action == QLatin1String("panel")) {
            QTest::keyClick(window(), Qt::Key_E, Qt::ControlModifier);
        } else if (action == QLatin1String("rain")) {
            QTest::keyClick(window(), Qt::Key_Tab);
            QTRY_COMPARE(window()->activeFocusItem(), item("rainRowToggle"));
            hear(QRegularExpression(QStringLiteral("雨をオフ")));
            QTest::keyClick(window(), Qt::Key_Space);
        } else if (action == QLatin1String("dial")) {
            QTest::keyClick(window(), Qt::Key_Escape);
            focus("dial");
            hear(QRegularExpression(QStringLiteral("dial")));
            const int before = home()->minute();
            QTest::keyClick(window(), Qt::Key_PageUp);
            QTRY_COMPARE(home()->minute(), (before + 60) % 1440);
            shown = item("dial")->property("timeText").toString();
        } else if (action == QLatin1String("volume")) {
            focus("volumeSlider");
            hear(QRegularExpression(QStringLiteral("slider")));
            const double before = item("volumeSlider")->property("value").toDouble();
            QTest::keyClick(window(), Qt::Key_Right);
            QTRY_VERIFY(item("volumeSlider")->property("value").toDouble() != before);
            shown = item("volumeSlider")->property("valueText").toString();
            QVERIFY(shown.endsWith(QLatin1Char('%')));
        } else if (action == QLatin1String("library")) {
            QTest::keyClick(window(), Qt::Key_F, Qt::ControlModifier);
            QTRY_VERIFY(item("LibrarySheet") && item("deleteButton")->isVisible());
        } else if (action == QLatin1String("search")) {
            QTRY_COMPARE(window()->activeFocusItem(), item("searchField"));
            const int all = item("results")->property("count").toInt();
            type(QStringLiteral("雨"));
            QTRY_VERIFY(item("results")->property("count").toInt() < all);
            shown = QStringLiteral("検索結果 %1曲").arg(item("results")->property("count").toInt());
        } else if (action == QLatin1String("delete")) {
            QVERIFY(m_screen.click(QStringLiteral("deleteButton")));
        } else if (action == QLatin1String("catalogFails")) {
            QTest::keyClick(window(), Qt::Key_Escape);
            QTest::keyClick(window(), Qt::Key_Escape);
            QTRY_VERIFY(!item("LibrarySheet"));
            QVERIFY(m_site.setRules({QJsonObject{{"path", catalogPath}, {"status", 500}}}));
            home()->radio()->refresh();
            QTRY_VERIFY_WITH_TIMEOUT(!home()->radio()->notice().isEmpty(), 30000);
            shown = home()->radio()->notice();
            QVERIFY(m_site.reset());
        } else if (action == QLatin1String("feedback")) {
            QTest::keyClick(window(), Qt::Key_F1);
            QTRY_VERIFY(item("AboutSheet") && item("feedbackField"));
            focus("feedbackField");
            type(QStringLiteral("静かで良い"));
            QVERIFY(m_screen.click(QStringLiteral("feedbackSubmit")));
            QTRY_VERIFY(!item("feedbackStatus")->property("text").toString().isEmpty());
            shown = item("feedbackStatus")->property("text").toString();
        }
        const QRegularExpression pattern(expected.contains(QLatin1String("%1"))
                                             ? expected.arg(QRegularExpression::escape(shown))
                                             : expected);
        const QStringList heard = hear(pattern);
        qInfo("%s: %s", QTest::currentDataTag(), qPrintable(heard.join(QStringLiteral(" | "))));
        QVERIFY2(!heard.filter(pattern).isEmpty(),
                 qPrintable(pattern.pattern() + QStringLiteral(" not in: ") + heard.join(QStringLiteral(" | "))));
    }
};

int main(int argc, char *argv[])
{
    // Not yet on the accessibility bus: run again inside the environment the walker makes.
    if (qEnvironmentVariableIsEmpty("ORVANE_ACCESSIBILITY_RUN")) {
        qputenv("ORVANE_ACCESSIBILITY_RUN", "1");
        const QByteArray script = walker().toLocal8Bit();
        std::vector<char *> args = {const_cast<char *>("/usr/bin/python3"),
                                    const_cast<char *>(script.constData()),
                                    const_cast<char *>("env")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(args[0], args.data());
        std::perror("python3");
        return 1;
    }
    QGuiApplication app(argc, argv);
    TestScreenReader test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenreader.moc"
