// The window on the small screens many laptops have, 1280 × 720 and 1366 × 768, under a window
// manager that draws a title bar and borders (openbox on a virtual display, made by
// accessibility_walk.py; each screen size is a run of its own). On a first start the whole frame
// is on the screen; through the first play with nothing stored yet, while the loading lines come
// and go, it stays there, the window's minimum height stays within the screen and the play
// button keeps its place.
#include "ScreenHarness.h"
#include "SiteControl.h"

#include "ambient/PlaybackMix.h"
#include "radio/StreamingModel.h"
#include "screens/WindowPlacement.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScreen>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const sizes[] = {"1280x720", "1366x768"};

QString walker()
{
    return qEnvironmentVariable("ORVANE_SOURCE_DIR") +
           QStringLiteral("/tests/ui/screens/accessibility_walk.py");
}

QString box(const QRect &r)
{
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;
    QTemporaryDir m_data;
    std::unique_ptr<RadioHome> m_home;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    QQuickItem *item(const char *name) const
    {
        return ScreenHarness::find(m_window->contentItem(), QLatin1String(name));
    }

    // The screen less what the frame takes: the most the window itself may have.
    QSize room() const
    {
        return m_window->screen()->availableGeometry().marginsRemoved(m_window->frameMargins()).size();
    }

    // Why the window does not fit now, or nothing.
    QString misfit() const
    {
        const QRect screen = m_window->screen()->availableGeometry();
        if (!screen.contains(m_window->frameGeometry()))
            return QStringLiteral("frame %1 outside the screen %2").arg(box(m_window->frameGeometry()), box(screen));
        if (m_window->minimumHeight() > room().height())
            return QStringLiteral("minimum height %1 over the %2 left by the frame")
                .arg(m_window->minimumHeight()).arg(room().height());
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qgetenv("QT_QPA_PLATFORM") == "xcb", "run through accessibility_walk.py env");
        QVERIFY(SiteControl::available());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        m_home.reset();
    }

    // A first start: no stored place, so the window takes what the screen offers, frame included.
    void firstStartFitsTheScreen()
    {
        m_home = std::make_unique<RadioHome>(m_data.path());
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_window = openMainWindow(*m_engine, m_home.get());
        QVERIFY(m_window);
        followWindowPlacement(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        const QString screen = qEnvironmentVariable("ORVANE_FIT_SCREEN");
        QCOMPARE(QStringLiteral("%1x%2").arg(m_window->screen()->size().width()).arg(m_window->screen()->size().height()),
                 screen);
        // The window manager framed the window.
        QTRY_VERIFY(m_window->frameMargins().top() > 0);
        QTRY_VERIFY2(misfit().isEmpty(), qPrintable(misfit()));
        QQuickItem *version = item("versionText");
        QVERIFY(version->mapToScene(QPointF(0, version->height())).y() <= m_window->height());
        qInfo("%s: frame %s, window %s", qPrintable(screen), qPrintable(box(m_window->frameGeometry())),
              qPrintable(box(m_window->geometry())));
    }

    // The first play with nothing stored: the layers load (their loading lines show) and the
    // music starts; nothing of that moves the play button or pushes the window off the screen.
    void firstPlayKeepsTheWindowInPlace()
    {
        QVERIFY(m_window);
        QTRY_VERIFY_WITH_TIMEOUT(m_home->hasTracks(), 30000);
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QQuickItem *play = item("playButton");
        const QPointF place = play->mapToScene(QPointF());
        const int minimum = m_window->minimumHeight();

        QTest::keyClick(m_window, Qt::Key_Space, Qt::ControlModifier);
        bool sawLoading = false;
        QElapsedTimer loading;
        QDeadlineTimer deadline(90000);
        while (!deadline.hasExpired()) {
            QTest::qWait(20);
            const QStringList lines = m_home->problemLines();
            if (!sawLoading && !lines.filter(QStringLiteral("読み込み中")).isEmpty()) {
                sawLoading = true;
                loading.start();
            }
            QVERIFY2(misfit().isEmpty(), qPrintable(misfit() + QStringLiteral(" with ") + lines.join(QLatin1Char('/'))));
            QVERIFY2(play->mapToScene(QPointF()) == place,
                     qPrintable(QStringLiteral("play button at %1 (was %2) with %3")
                                    .arg(play->mapToScene(QPointF()).y()).arg(place.y())
                                    .arg(lines.join(QLatin1Char('/')))));
            if (sawLoading && lines.isEmpty() && m_home->radio()->isPlaying())
                break;
        }
        QVERIFY2(sawLoading, "no loading line was shown: the sounds were stored already");
        qInfo("loading lines shown for %lld ms", loading.elapsed());
        QVERIFY(m_home->problemLines().isEmpty() && m_home->radio()->isPlaying());
        QVERIFY(m_window->minimumHeight() <= minimum);
        QQuickItem *version = item("versionText");
        QVERIFY(version->mapToScene(QPointF(0, version->height())).y() <= m_window->height());

        QTest::keyClick(m_window, Qt::Key_Space, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!m_home->mix()->active(), 10000);
    }
};

int main(int argc, char *argv[])
{
    // Not yet on a framed display: run once on each screen size inside the environment the
    // walker makes; the test fails when either run does.
    if (qEnvironmentVariableIsEmpty("ORVANE_FIT_SCREEN")) {
        const QByteArray script = walker().toLocal8Bit();
        int failed = 0;
        for (const char *size : sizes) {
            const pid_t child = fork();
            if (child == 0) {
                setenv("ORVANE_FIT_SCREEN", size, 1);
                std::vector<char *> args = {const_cast<char *>("/usr/bin/python3"),
                                            const_cast<char *>(script.constData()),
                                            const_cast<char *>("env"), const_cast<char *>("--screen"),
                                            const_cast<char *>(size), const_cast<char *>("--frame")};
                for (int i = 0; i < argc; ++i)
                    args.push_back(argv[i]);
                args.push_back(nullptr);
                execv(args[0], args.data());
                std::perror("python3");
                _exit(1);
            }
            int status = 0;
            if (child < 0 || waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                ++failed;
        }
        return failed;
    }
    QGuiApplication app(argc, argv);
    TestWindowFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowfit.moc"
