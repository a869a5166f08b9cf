// The window as a screen reader meets it. The test runs the real window on a virtual X display
// with the accessibility bus (accessibility_walk.py sets both up and runs this test inside them);
// a separate process reads the window's accessible tree over the bus, as a screen reader does,
// and the test holds what it found against what the window shows: every text, every control with
// a name of its own, the dial's time. It also opens the window on the 1366 × 768 display the
// way the application does, to see it fit.
#include "ScreenHarness.h"

#include "ambient/PlaybackMix.h"
#include "radio/StreamingModel.h"
#include "screens/DesktopFileChooser.h"
#include "screens/WindowPlacement.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QInputMethodEvent>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QtTest>

#include <algorithm>
#include <unistd.h>

namespace {

// What the window tells assistive technology about one item, taken on the way to the bus.
QObject *watched = nullptr;
QList<QAccessible::Event> told;

void tellAndRecord(QAccessibleEvent *event)
{
    if (watched && event->object() == watched)
        told << event->type();
    // On to the bus as if nothing listened in between.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(tellAndRecord);
}

QString walker()
{
    return qEnvironmentVariable("ORVANE_SOURCE_DIR") +
           QStringLiteral("/tests/ui/screens/accessibility_walk.py");
}

const QStringList actionable = {"push button", "toggle button", "check box", "radio button",
                                "slider", "dial", "menu item", "link", "spin button",
                                "combo box", "entry", "text", "page tab"};

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;
    ScreenHarness m_screen;

    RadioHome *home() const { return m_screen.home.get(); }

    // The accessible tree as another process reads it over the bus (only what is showing).
    QJsonArray walk()
    {
        QProcess process;
        process.start(QStringLiteral("/usr/bin/python3"),
                      {walker(), QStringLiteral("walk"),
                       QString::number(QCoreApplication::applicationPid())});
        // The window answers the walker's questions, so its events keep flowing meanwhile.
        QDeadlineTimer deadline(60000);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        const QByteArray err = process.readAllStandardError();
        if (!err.isEmpty())
            qWarning("%s", err.constData());
        return QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    }

    // What a sighted listener reads inside `area` (scene coordinates): every shown text that is
    // not part of a control (a control's text is its name).
    static void visibleTexts(QQuickItem *at, const QRectF &area, QStringList &texts)
    {
        if (!at->isVisible() || at->opacity() <= 0.01)
            return;
        if (at->inherits("QQuickAbstractButton") || at->inherits("QQuickTextInput") ||
            at->inherits("QQuickTextEdit"))
            return;
        if (at->inherits("QQuickText")) {
            const QString text = at->property("text").toString().trimmed();
            // Symbols drawn from the icon font are pictures, not text.
            const bool symbol = std::all_of(text.begin(), text.end(), [](QChar c) {
                return c.category() == QChar::Other_PrivateUse || c.isSurrogate();
            });
            if (symbol)
                return;
            const QRectF box = at->mapRectToScene(QRectF(0, 0, at->width(), at->height()));
            if (!text.isEmpty() && area.intersects(box) && !texts.contains(text))
                texts << text;
        }
        for (QQuickItem *child : at->childItems())
            visibleTexts(child, area, texts);
    }

    // The names of the controls a sighted listener sees greyed out inside `area`.
    static void disabledControls(QQuickItem *at, const QRectF &area, QStringList &names)
    {
        if (!at->isVisible() || at->opacity() <= 0.01)
            return;
        if (at->inherits("QQuickControl") && !at->isEnabled()) {
            const QRectF box = at->mapRectToScene(QRectF(0, 0, at->width(), at->height()));
            if (QAccessibleInterface *control = QAccessible::queryAccessibleInterface(at);
                control && area.intersects(box))
                names << control->text(QAccessible::Name);
        }
        for (QQuickItem *child : at->childItems())
            disabledControls(child, area, names);
    }

    static bool inside(const QJsonObject &node, const QRectF &area)
    {
        const QJsonArray box = node.value(QStringLiteral("extents")).toArray();
        if (box.size() != 4)
            return false;
        const QPointF centre(box[0].toDouble() + box[2].toDouble() / 2,
                             box[1].toDouble() + box[3].toDouble() / 2);
        return area.contains(centre);
    }

    // Walks the tree and checks one screen: the texts shown by `shown` (and all inside it) in
    // `area` against the nodes whose centre lies there; prints what was found. Returns the tree.
    QJsonArray check(QQuickItem *shown, const QRectF &area, const char *screen)
    {
        // Only what stays the same while the walk reads it (a running clock moves on).
        QStringList before, texts;
        visibleTexts(shown, area, before);
        const QJsonArray tree = walk();
        visibleTexts(shown, area, texts);
        texts.removeIf([&](const QString &text) { return !before.contains(text); });
        const QRectF onScreen = area.translated(m_screen.window->position());
        QStringList heard;
        QHash<QString, int> names;
        QStringList unnamed;
        QStringList disabled, greyed, reportedDisabled;
        // Controls of the screen under a sheet are still read where they show.
        disabledControls(m_screen.window->contentItem(), area, greyed);
        int controls = 0;
        for (const QJsonValue &value : tree) {
            const QJsonObject node = value.toObject();
            if (!inside(node, onScreen))
                continue;
            const QString name = node.value(QStringLiteral("name")).toString();
            heard << name << node.value(QStringLiteral("description")).toString();
            if (!actionable.contains(node.value(QStringLiteral("role")).toString()))
                continue;
            ++controls;
            // A screen reader takes a control without both of these for one it cannot use.
            const QJsonArray states = node.value(QStringLiteral("states")).toArray();
            if (!states.contains(QStringLiteral("sensitive")) ||
                !states.contains(QStringLiteral("enabled")))
                reportedDisabled << name;
            if (greyed.contains(name))
                disabled << name;
            if (name.isEmpty())
                unnamed << node.value(QStringLiteral("role")).toString();
            else
                ++names[name];
        }
        QStringList shared;
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            if (it.value() > 1)
                shared << it.key();
        // The running clock may tick between the walk and the look; a clock heard as a clock
        // counts.
        const QRegularExpression clock(QStringLiteral("^\\d+:\\d\\d$"));
        const bool clockHeard = !heard.filter(clock).isEmpty();
        QStringList missing;
        for (const QString &text : texts)
            if (!heard.contains(text) && !(clockHeard && clock.match(text).hasMatch()))
                missing << text;
        disabled.sort();
        reportedDisabled.sort();
        qInfo("%s: %d controls; texts shown %lld, not heard: [%s]; unnamed: [%s]; shared: [%s]; "
              "disabled: [%s], heard disabled: [%s]",
              screen, controls, qlonglong(texts.size()), qPrintable(missing.join(" | ")),
              qPrintable(unnamed.join(' ')), qPrintable(shared.join(" | ")),
              qPrintable(disabled.join(" | ")), qPrintable(reportedDisabled.join(" | ")));
        [&] {
            QVERIFY(controls > 5);
            QVERIFY2(missing.isEmpty(), qPrintable(missing.join(" | ")));
            QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(' ')));
            QVERIFY2(shared.isEmpty(), qPrintable(shared.join(" | ")));
            // Heard disabled exactly when shown disabled.
            QCOMPARE(reportedDisabled, disabled);
        }();
        return tree;
    }

    static QJsonObject named(const QJsonArray &tree, const QString &name)
    {
        for (const QJsonValue &value : tree)
            if (value.toObject().value(QStringLiteral("name")).toString() == name)
                return value.toObject();
        return {};
    }

    static bool sensitive(const QJsonObject &node)
    {
        return node.value(QStringLiteral("states")).toArray().contains(QStringLiteral("sensitive"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qgetenv("QT_QPA_PLATFORM") == "xcb", "run through accessibility_walk.py env");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
        QVERIFY(m_screen.open());
    }

    void cleanupTestCase() { m_screen.close(); }

    // On a first start the window opens inside a 1366 × 768 screen, footer included; its place
    // is kept and a saved place is brought back inside the screen.
    void windowFitsTheScreen()
    {
        QQuickWindow *window = m_screen.window;
        const QRect available = window->screen()->availableGeometry();
        QCOMPARE(available.size(), QSize(1366, 768));
        QVERIFY(window->height() > available.height());
        followWindowPlacement(window);
        QVERIFY2(available.contains(window->geometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(window->x()).arg(window->y())
                                .arg(window->width()).arg(window->height())));
        QCOMPARE(window->height(), std::max(available.height(), window->minimumHeight()));
        QTRY_VERIFY(window->height() <= available.height());
        QQuickItem *version = m_screen.item(QStringLiteral("versionText"));
        QTRY_VERIFY(version->mapToScene(QPointF(0, version->height())).y() <= window->height());

        window->setGeometry(QRect(100, 40, 760, 700));
        QTRY_COMPARE(QSettings().value(QStringLiteral("windowGeometry")).toRect().size(),
                     QSize(760, 700));
        QCOMPARE(windowPlacement(available, QRect(1300, 700, 760, 700), QSize(740, 830),
                                 QSize(740, 650)),
                 QRect(606, 68, 760, 700));
    }

    void mainScreenAsAScreenReaderHearsIt()
    {
        QTRY_VERIFY_WITH_TIMEOUT(home()->hasTracks(), 30000);
        QTest::qWait(500);
        const QRectF window(QPointF(0, 0), m_screen.window->size());
        QQuickItem *root = m_screen.window->contentItem();
        QJsonArray tree = check(root, window, "main screen, stopped");
        QVERIFY(!QTest::currentTestFailed());
        // Nothing plays: "次の曲" is greyed out and heard so; "再生" is not.
        QVERIFY(!named(tree, QStringLiteral("次の曲")).isEmpty());
        QVERIFY(!sensitive(named(tree, QStringLiteral("次の曲"))));
        QVERIFY(sensitive(named(tree, QStringLiteral("再生"))));

        // The dial is heard as its time, never as a count of minutes.
        const QJsonObject dial = named(tree, QStringLiteral("ソルネの24時間時計"));
        QCOMPARE(dial.value(QStringLiteral("role")).toString(), QStringLiteral("dial"));
        const QString time = m_screen.item(QStringLiteral("dial"))->property("timeText").toString();
        QCOMPARE(dial.value(QStringLiteral("description")).toString(), time);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(time).hasMatch());
        QVERIFY(!dial.contains(QStringLiteral("value")));
        // A level is heard in percent, never as the bare number 0.4.
        const QJsonObject volume = named(tree, QStringLiteral("音楽の音量"));
        QCOMPARE(volume.value(QStringLiteral("role")).toString(), QStringLiteral("slider"));
        QCOMPARE(volume.value(QStringLiteral("description")).toString(),
                 QString::number(qRound(home()->volume() * 100)) + QLatin1Char('%'));
        QVERIFY(!volume.contains(QStringLiteral("value")));
        // The switches are heard with their state.
        for (const auto &[name, on] : {std::pair{QStringLiteral("音楽ミュート"), !home()->radio()->musicEnabled()},
                                      std::pair{QStringLiteral("リアルタイム"), home()->realtime()}}) {
            const QJsonObject toggle = named(tree, name);
            QCOMPARE(toggle.value(QStringLiteral("role")).toString(), QStringLiteral("check box"));
            QCOMPARE(toggle.value(QStringLiteral("states")).toArray().contains(QStringLiteral("checked")), on);
        }

        home()->mix()->toggle();
        QTRY_VERIFY_WITH_TIMEOUT(home()->hasCurrent() && home()->radio()->isPlaying(), 30000);
        QTest::qWait(500);
        tree = check(root, window, "main screen, playing");
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(m_screen.window->title(), home()->currentTitle() + QStringLiteral(" — Orvane"));
        QVERIFY(!named(tree, home()->currentTitle()).isEmpty());
        QVERIFY(sensitive(named(tree, QStringLiteral("次の曲"))));
        const QJsonObject more = named(tree, QStringLiteral("もっと流す"));
        QCOMPARE(more.value(QStringLiteral("role")).toString(), QStringLiteral("check box"));
        QVERIFY(!more.value(QStringLiteral("states")).toArray().contains(QStringLiteral("checked")));
        home()->mix()->toggle();
        QTRY_VERIFY_WITH_TIMEOUT(!home()->mix()->active(), 10000);
    }

    // The dial tells nothing while its time stays, in real time too (where the seconds run on);
    // a step of the dial is told.
    void dialQuietWhileItsTimeStays()
    {
        if (!home()->realtime())
            home()->toggleRealtime();
        QVERIFY(home()->realtime());
        QQuickItem *dial = m_screen.item(QStringLiteral("dial"));
        const int minute = home()->minute();
        watched = dial;
        told.clear();
        QAccessible::installUpdateHandler(tellAndRecord);
        QTest::qWait(2500);
        const QList<QAccessible::Event> quiet = told;
        const bool sameMinute = home()->minute() == minute;
        home()->toggleRealtime();
        dial->forceActiveFocus(Qt::TabFocusReason);
        told.clear();
        QTest::keyClick(m_screen.window, Qt::Key_PageUp);
        const QList<QAccessible::Event> stepped = told;
        QAccessible::installUpdateHandler(nullptr);
        watched = nullptr;
        if (sameMinute)
            QVERIFY2(quiet.isEmpty(), qPrintable(QString::number(quiet.size()) + QStringLiteral(" events")));
        QVERIFY(stepped.contains(QAccessible::DescriptionChanged));
    }

    void librarySheetAsAScreenReaderHearsIt()
    {
        m_screen.screen()->setProperty("showLibrary", true);
        QQuickItem *sheet = nullptr;
        QTRY_VERIFY((sheet = m_screen.item(QStringLiteral("LibrarySheet"))) && sheet->isVisible());
        QTest::qWait(800);
        const QRectF area = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
        const QJsonArray tree = check(sheet, area, "library sheet");
        QVERIFY(!QTest::currentTestFailed());
        // No name typed yet: making a list is not possible.
        QVERIFY(!named(tree, QStringLiteral("リストを作る")).isEmpty());
        QVERIFY(!sensitive(named(tree, QStringLiteral("リストを作る"))));
        // The sheet is a dialog with its title; the view picker's choice is heard as checked.
        QCOMPARE(named(tree, QStringLiteral("曲を探す・マイリスト")).value(QStringLiteral("role")).toString(),
                 QStringLiteral("dialog"));
        QVERIFY(named(tree, QStringLiteral("表示：すべての曲")).value(QStringLiteral("states")).toArray()
                    .contains(QStringLiteral("checked")));
        QVERIFY(!named(tree, QStringLiteral("表示：お気に入り")).value(QStringLiteral("states")).toArray()
                     .contains(QStringLiteral("checked")));

        // The delete confirmation is a dialog named by its question, its message inside it.
        QVERIFY(m_screen.click(QStringLiteral("deleteButton")));
        QTRY_VERIFY(m_screen.object(QStringLiteral("deleteDialog"))->property("opened").toBool());
        const QJsonArray asked = walk();
        const QJsonObject question = named(asked, QStringLiteral("このリストを削除しますか？"));
        QCOMPARE(question.value(QStringLiteral("role")).toString(), QStringLiteral("dialog"));
        QVERIFY(!named(asked, QStringLiteral("リストの保存情報だけを削除します。Webの曲は消えません。")).isEmpty());
        m_screen.key(Qt::Key_Escape);
        QTRY_VERIFY(!m_screen.object(QStringLiteral("deleteDialog"))->property("opened").toBool());
        m_screen.screen()->setProperty("showLibrary", false);
    }

    // Where the desktop runs a portal the save dialog is its own file chooser (here the GTK one,
    // a window of another process on the same display), typed into with real keys: the name
    // typed there is where the notes land.
    void exportThroughTheDesktopChooser()
    {
        QCOMPARE(qgetenv("QT_QPA_PLATFORMTHEME"), QByteArray("xdgdesktopportal"));
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
        const QByteArray realHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", realHome); });

        m_screen.screen()->setProperty("showAbout", true);
        QQuickItem *scroller = nullptr;
        QTRY_VERIFY((scroller = m_screen.item(QStringLiteral("aboutScroller"))) &&
                    scroller->isVisible());
        const auto press = [&](const QString &name) {
            QQuickItem *target = m_screen.item(name);
            if (!target)
                return false;
            auto *content = scroller->property("contentItem").value<QQuickItem *>();
            const qreal most = std::max<qreal>(
                0, scroller->property("contentHeight").toReal() - scroller->height());
            scroller->setProperty("contentY",
                                  std::clamp<qreal>(target->mapToItem(content, QPointF()).y() -
                                                        scroller->height() / 2, 0, most));
            QTest::qWait(100);
            QTest::mouseClick(m_screen.window, Qt::LeftButton, {}, m_screen.centre(target));
            return true;
        };
        QVERIFY(press(QStringLiteral("feedbackField")));
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("夜の雨が好き"));
        QCoreApplication::sendEvent(m_screen.window->focusObject(), &typed);
        QVERIFY(press(QStringLiteral("feedbackSubmit")));
        const QString notes = m_screen.data.filePath(QStringLiteral("Feedback/feedback.json"));
        QTRY_VERIFY(QFile::exists(notes));
        QVERIFY(press(QStringLiteral("feedbackExport")));

        // The chooser's window, found on the display by its title.
        const auto xdotool = [](const QStringList &arguments) {
            QProcess process;
            process.start(QStringLiteral("xdotool"), arguments);
            process.waitForFinished(10000);
            return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        };
        QString chooser;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(chooser = xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                                 QStringLiteral("^意見を書き出す$")}))
                 .isEmpty(),
            20000);
        // The Qt Quick dialog stays closed.
        QVERIFY(!m_screen.item(QStringLiteral("fileNameTextField")) ||
                !m_screen.item(QStringLiteral("fileNameTextField"))->isVisible());
        chooser = chooser.section(QLatin1Char('\n'), 0, 0);
        QTest::qWait(1000);
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), chooser});
        QTest::qWait(300);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                 QStringLiteral("mine.json")});
        QTest::qWait(300);
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});

        const QString written = home.filePath(QStringLiteral("Documents/mine.json"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(written), 15000);
        QFile exported(written), kept(notes);
        QVERIFY(exported.open(QIODevice::ReadOnly) && kept.open(QIODevice::ReadOnly));
        QCOMPARE(exported.readAll(), kept.readAll());
        QTRY_COMPARE(m_screen.item(QStringLiteral("feedbackSection"))->property("exporting").toBool(),
                     false);
        m_screen.screen()->setProperty("showAbout", false);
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
    preferDesktopFileChooser();
    QGuiApplication app(argc, argv);
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
