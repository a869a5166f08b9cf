// The main screen driven through its items with real models on a temporary data root, against
// the stand-in site: the catalog, the loops and the tone really load and play into the sandbox's
// null sink.
#include "ScreenHarness.h"
#include "SiteControl.h"

#include "ambient/AmbientModel.h"
#include "ambient/ExclusiveFrequencyModel.h"
#include "common/LakeClock.h"
#include "ambient/PlaybackMix.h"
#include "radio/PlaybackPosition.h"
#include "radio/StreamingModel.h"
#include "scene/LakeBackdrop.h"
#include "scene/LakeDialFace.h"
#include "storage/PreferencesStore.h"

#include <QAccessible>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Path and query that the site's rules match for catalog requests. One rule delays the answer, a
// later one makes it fail with status 500, so both must use the same string.
const QString catalogPath = QStringLiteral("/?ebrin_catalog=1");

} // namespace

// Qt Test runs the private slots in the order they are declared, and the tests here lean on that.
// They share one open screen: layerSwitchedWhileStoppedPlaysAtStart starts the sound that the
// timeline, rating and list tests need, choosingAnotherToneShowsTheSwitch leaves the panel open
// for closingThePanelKeepsEverySound, and stopAll ends it all. A test moved, or run alone, can
// fail for want of the state an earlier one leaves behind.
class TestMainScreen : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;
    // Declared before the screen, so that it is destroyed after it: members go in reverse order.
    SiteControl m_site;
    ScreenHarness m_screen;

    // A borrowed pointer; the harness keeps ownership, so it must not be deleted or kept past
    // close().
    RadioHome *home() const { return m_screen.home.get(); }
    // Builds a new store over the data folder on each call, so the tests compare against what was
    // written there and not against values the running screen holds in memory.
    Preferences saved() const { return PreferencesStore(m_screen.data.path()).load(); }
    // Gives no value when the saved preferences carry no clock. Comparing the optional with an
    // expected minute then fails as an ordinary test failure instead of reading an empty value.
    std::optional<qint64> savedMinute() const
    {
        const auto clock = saved().clock;
        return clock ? std::optional<qint64>(clock->minute) : std::nullopt;
    }

private Q_SLOTS:
    // The order matters. The settings location and the application names must be set before the
    // first QSettings is made, and the delay rule must be in force before open(), or the first
    // catalog request could be answered at once and playWaitsForTheCatalog would have nothing to
    // see.
    void initTestCase()
    {
        QVERIFY(SiteControl::available());
        // QSettings on Linux keeps its files under this folder, so the tests read and write their
        // own settings rather than those of the user running them.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
        // The catalog answers late, so the screen can be seen before it arrives.
        QVERIFY(m_site.setRules({QJsonObject{{"path", catalogPath}, {"delayMs", 2500}}}));
        QVERIFY(m_screen.open());
    }

    // Runs before each test and each data row. Key presses and focus need an active window, and
    // other harnesses open windows of their own during the run; if activation fails here, Qt Test
    // skips the test function.
    void init() { QVERIFY(m_screen.activate()); }

    // The screen goes first, while the site is still there to answer it; then the rules are
    // dropped.
    void cleanupTestCase()
    {
        m_screen.close();
        m_site.reset();
    }

    // Has to be the first test. The checks for a disabled button hold only during the 2500 ms that
    // the catalog is held back; after that the same button must become enabled by itself.
    void playWaitsForTheCatalog()
    {
        QQuickItem *play = m_screen.item(QStringLiteral("playButton"));
        QVERIFY(play);
        QVERIFY(!home()->hasTracks());
        QVERIFY(!play->isEnabled());
        QCOMPARE(play->property("text").toString(), QStringLiteral("再生"));
        QTRY_VERIFY_WITH_TIMEOUT(play->isEnabled(), 30000);
        // Lifts the delay, so that the harnesses opened by later tests get their catalog without
        // waiting.
        QVERIFY(m_site.reset());
    }

    // The light position is not a plain fraction of the day: 0.5 gives 375, which is 6 * 60 + 15
    // or 06:15, where half of 1440 would be 720. The zero row checks that a stored 0.0 counts as
    // midnight.
    void legacyLightGivesTheMinute_data()
    {
        QTest::addColumn<double>("light");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("shown");
        QTest::newRow("half") << 0.5 << 375 << QStringLiteral("06:15");
        QTest::newRow("none") << 0.0 << 0 << QStringLiteral("00:00");
    }

    // Writes the old setting and then opens a second screen, since the value has to be in place
    // before a screen starts. The minute is followed through three places: the home object, the
    // text on the dial and the palette of the backdrop.
    void legacyLightGivesTheMinute()
    {
        QFETCH(double, light);
        QFETCH(int, minute);
        QFETCH(QString, shown);
        // The temporary QSettings object is gone at the end of the statement and writes its change
        // out then, so the value is stored before the screen opens.
        QSettings().setValue("lakeLightPosition", light);
        ScreenHarness other;
        QVERIFY(other.open());
        QCOMPARE(other.home->minute(), minute);
        QCOMPARE(other.item(QStringLiteral("dial"))->property("timeText").toString(), shown);
        auto *backdrop = qobject_cast<LakeBackdrop *>(other.item(QStringLiteral("backdrop")));
        QVERIFY(backdrop);
        QCOMPARE(backdrop->palette().minute, double(minute));
        // Leaves no old light position behind for screens opened by later tests.
        QSettings().remove("lakeLightPosition");
    }

    // Real time is turned on first so that the press has something to turn off. Press and move
    // must change the minute and the backdrop at once without saving; the release alone saves, and
    // it saves the last minute previewed.
    void draggingTheDialPreviewsAndSavesOnce()
    {
        QVERIFY(m_screen.click(QStringLiteral("realtimeSwitch")));
        QTRY_VERIFY(home()->realtime());
        QQuickItem *dial = m_screen.item(QStringLiteral("dial"));
        auto *face = dial->findChild<LakeDialFace *>();
        QVERIFY(face);
        auto *backdrop = qobject_cast<LakeBackdrop *>(m_screen.item(QStringLiteral("backdrop")));
        QVERIFY(backdrop);
        // Made after the switch has settled, so a change signalled by turning real time on is not
        // counted among the saves of the drag.
        QSignalSpy saves(home()->radio(), &StreamingModel::preferencesChanged);

        // Two points on the dial at 0.38 of its size from the centre, one straight left and one
        // straight below, so the drag covers a quarter turn and the two minutes differ clearly.
        const QPointF left(face->width() * 0.12, face->height() * 0.5);
        const QPointF below(face->width() * 0.5, face->height() * 0.88);
        QTest::mousePress(m_screen.window, Qt::LeftButton, {}, face->mapToScene(left).toPoint());
        QVERIFY(!home()->realtime());
        // The expected minute comes from the face's own conversion. The test therefore checks that
        // the press reaches the home object, not the formula that turns a point into a time.
        QCOMPARE(home()->minute(), face->minuteAt(left.x(), left.y(), -1));
        QTest::mouseMove(m_screen.window, face->mapToScene(below).toPoint());
        const int dragged = face->minuteAt(below.x(), below.y(), -1);
        QCOMPARE(home()->minute(), dragged);
        QCOMPARE(backdrop->palette().minute, double(dragged));
        // Still zero with the button held down: a save for every mouse move would show up here.
        QCOMPARE(saves.count(), 0);

        QTest::mouseRelease(m_screen.window, Qt::LeftButton, {}, face->mapToScene(below).toPoint());
        QCOMPARE(saves.count(), 1);
        QCOMPARE(savedMinute(), std::optional<qint64>(dragged));
        QCOMPARE(home()->minute(), dragged);
    }

    // Goes one minute forward and two back, so it ends one before the start. Each key press must
    // also be saved, unlike the moves of a drag. Real time has to be off, as the drag before left
    // it, or the clock could change the minute between the steps.
    void arrowKeysMoveTheDialByAMinute()
    {
        QQuickItem *dial = m_screen.item(QStringLiteral("dial"));
        // Arrow keys go to the item with focus, so without this line they would not reach the
        // dial.
        dial->forceActiveFocus();
        const int start = home()->minute();
        m_screen.key(Qt::Key_Right);
        QCOMPARE(home()->minute(), (start + 1) % 1440);
        QCOMPARE(savedMinute(), std::optional<qint64>((start + 1) % 1440));
        m_screen.key(Qt::Key_Left);
        m_screen.key(Qt::Key_Left);
        // Adding 1439 is the same as taking one away within a day of 1440 minutes, but never goes
        // negative. From 0 it gives 1439, while (0 - 1) % 1440 is -1 in C++.
        QCOMPARE(home()->minute(), (start + 1439) % 1440);
        QCOMPARE(savedMinute(), std::optional<qint64>((start + 1439) % 1440));
    }

    // Turning real time on makes the dial show the local time; turning it off must freeze the
    // minute then shown and save it, not return to the one set by hand before.
    void realTimeOffKeepsTheMinuteShown()
    {
        QQuickItem *toggle = m_screen.item(QStringLiteral("realtimeSwitch"));
        QVERIFY(m_screen.click(QStringLiteral("realtimeSwitch")));
        QVERIFY(home()->realtime());
        QCOMPARE(ScreenHarness::accessibleDescription(toggle), QStringLiteral("オン"));
        const int now = LakeClock::localMinute(QDateTime::currentDateTime());
        // The minute may change between the two readings, so a difference of one passes. At
        // midnight that shows as 1439: the clock read 1439 and the screen already shows 0.
        QVERIFY(std::abs(home()->minute() - now) <= 1 || std::abs(home()->minute() - now) == 1439);
        // Taken before the switch is pressed, so it can be compared with both the saved and the
        // shown minute afterwards.
        const int shown = home()->minute();
        QVERIFY(m_screen.click(QStringLiteral("realtimeSwitch")));
        QVERIFY(!home()->realtime());
        QCOMPARE(ScreenHarness::accessibleDescription(toggle), QStringLiteral("オフ"));
        QCOMPARE(savedMinute(), std::optional<qint64>(shown));
        QCOMPARE(home()->minute(), shown);
    }

    // Starts from silence and walks through the whole start: rain is switched off and on while
    // stopped, which must change only the setting, and then the play button must bring in the
    // music, the rain, its mark and its effect. It leaves everything playing for the tests that
    // follow.
    void layerSwitchedWhileStoppedPlaysAtStart()
    {
        QVERIFY(!home()->mix()->active());
        // Nothing has shown yet, so neither the panel nor the water effects have been made.
        for (const char *name : {"environmentPanel", "rainEffect", "riverEffect", "rippleEffect"})
            QVERIFY2(!m_screen.item(QLatin1String(name)), name);
        QVERIFY(m_screen.click(QStringLiteral("environmentButton")));
        QTRY_VERIFY(m_screen.item(QStringLiteral("environmentPanel"))->isVisible());
        QQuickItem *toggle = m_screen.item(QStringLiteral("rainRowToggle"));
        // The name tells what a press will do, not the present state: while the rain is on it
        // reads as turning it off, and after the press the reverse.
        QCOMPARE(ScreenHarness::accessibleName(toggle), QStringLiteral("雨をオフ"));
        QVERIFY(m_screen.click(QStringLiteral("rainRowToggle")));
        QCOMPARE(home()->environment().value("rainEnabled").toBool(), false);
        QCOMPARE(ScreenHarness::accessibleName(toggle), QStringLiteral("雨をオン"));
        QVERIFY(m_screen.click(QStringLiteral("rainRowToggle")));
        QCOMPARE(home()->environment().value("rainEnabled").toBool(), true);
        QCOMPARE(saved().environment->rainEnabled, true);
        QCOMPARE(m_screen.item(QStringLiteral("rainRowSlider"))->opacity(), 1.0);
        // Leaves time for a player wrongly started by the switch to show itself; checked at once,
        // a late start would go unnoticed.
        QTest::qWait(300);
        QVERIFY(!home()->rain()->running());
        QVERIFY(!m_screen.item(QStringLiteral("rainMark"))->isVisible());

        m_screen.key(Qt::Key_Escape);
        QTRY_VERIFY(!m_screen.item(QStringLiteral("environmentPanel"))->isVisible());
        // Nothing under the track row moves when the first track arrives with its rating row.
        QVERIFY(!home()->hasCurrent());
        // Items placed under the track row, whose positions are taken before the first track and
        // compared after it. The two lists go by the same index, so names and places must stay in
        // step.
        QStringList below = {"playButton", "nextButton", "volumeSlider", "statusLine", "timeline"};
        QList<QPointF> places;
        for (const QString &name : below)
            places << m_screen.item(name)->mapToScene(QPointF());
        QVERIFY(m_screen.click(QStringLiteral("playButton")));
        // The press shows at once that the sounds start; making the players, which can hold
        // the window a moment the first time, waits until that is drawn.
        QCOMPARE(m_screen.item(QStringLiteral("playButton"))->property("text").toString(),
                 QStringLiteral("開始中…"));
        // Checked before any waiting, because the mix becomes active only once events have been
        // handled.
        QVERIFY(!home()->mix()->active());
        QTRY_VERIFY_WITH_TIMEOUT(home()->radio()->isPlaying(), 30000);
        QTRY_VERIFY(m_screen.item(QStringLiteral("moreButton"))->isVisible());
        // The status line is centred on its own text, which changes as the music starts; only
        // its height on the screen is fixed.
        for (int i = 0; i < below.size(); ++i) {
            const QPointF now = m_screen.item(below[i])->mapToScene(QPointF());
            QVERIFY2(now.y() == places[i].y() && (below[i] == u"statusLine" || now.x() == places[i].x()),
                     qPrintable(below[i]));
        }
        QTRY_VERIFY_WITH_TIMEOUT(home()->rain()->running(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.item(QStringLiteral("rainMark"))->isVisible(), 30000);
        // The rain now falls over the lake.
        QTRY_VERIFY_WITH_TIMEOUT(m_screen.item(QStringLiteral("rainEffect")) &&
                                     m_screen.item(QStringLiteral("rainEffect"))->isVisible(),
                                 30000);
        // The same button now stops everything and must stay enabled, since stopAll presses it
        // later.
        QQuickItem *play = m_screen.item(QStringLiteral("playButton"));
        QCOMPARE(play->property("text").toString(), QStringLiteral("すべて停止"));
        QVERIFY(play->isEnabled());
    }

    // While the track plays the bar and the elapsed clock keep up with the position, sampled on
    // the window's beat: at most a step behind.
    void timelineFollowsThePlayingTrack()
    {
        QTRY_VERIFY_WITH_TIMEOUT(home()->radio()->isPlaying(), 30000);
        QQuickItem *fill = m_screen.item(QStringLiteral("timelineFill"));
        QQuickItem *elapsed = m_screen.item(QStringLiteral("elapsedText"));
        QQuickItem *timeline = m_screen.item(QStringLiteral("timeline"));
        QVERIFY(fill && elapsed && timeline);
        PlaybackPosition *position = home()->playbackPosition();
        // Waiting for the text to differ from this first reading proves the clock is running;
        // otherwise a bar and clock that both stood still could pass the comparisons below.
        const QString first = elapsed->property("text").toString();
        QTRY_VERIFY_WITH_TIMEOUT(elapsed->property("text").toString() != first, 3000);
        // At most one beat behind: within a second of the clock, a hair of the bar.
        const auto keepsUp = [&] {
            // The bar is compared as a share of its track, from 0 to 1. The allowed 0.02 is 4
            // seconds on a track of 200 seconds, so the elapsed text is the stricter check. With
            // the position at 7.0 seconds, the texts for 7.0 and 6.0 both pass.
            const double shown = fill->width() / timeline->width();
            const QString text = elapsed->property("text").toString();
            return std::abs(shown - position->progress()) <= 0.02 &&
                   (text == home()->clockText(position->elapsed()) ||
                    text == home()->clockText(position->elapsed() - 1));
        };
        // Three samples, 300 ms apart, so that agreement at one lucky moment is not enough. Each
        // may retry for up to two seconds, as a sample can fall between a change of position and
        // the next drawn frame.
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(300);
            QTRY_VERIFY_WITH_TIMEOUT(keepsUp(), 2000);
        }
    }

    // At a track change the bar and both clocks start from the new track at once: no frame
    // shows the old track's time.
    void timelineStartsAtZeroForANewTrack()
    {
        QTRY_VERIFY_WITH_TIMEOUT(home()->radio()->isPlaying(), 30000);
        QQuickItem *elapsed = m_screen.item(QStringLiteral("elapsedText"));
        QQuickItem *length = m_screen.item(QStringLiteral("lengthText"));
        QQuickItem *title = m_screen.item(QStringLiteral("currentTitle"));
        // The old track must be well past the two values accepted below. At 2.5 seconds or more
        // its clock can no longer read 0:00 or 0:01, so a frame that pairs the new title with the
        // old time is sure to be caught.
        QTRY_VERIFY_WITH_TIMEOUT(home()->playbackPosition()->elapsed() >= 2.5, 15000);
        const QString before = title->property("text").toString();
        struct Frame
        {
            // The three texts are kept together as they stood in one frame; read at different
            // moments they could not show a mismatch within a frame.
            QString title, elapsed, length;
        };
        QList<Frame> frames;
        // What each frame takes from the items, just before it is drawn.
        const auto record = connect(m_screen.window, &QQuickWindow::afterAnimating, this, [&] {
            frames << Frame{title->property("text").toString(), elapsed->property("text").toString(),
                            length->property("text").toString()};
        });
        home()->radio()->next();
        QTRY_VERIFY_WITH_TIMEOUT(title->property("text").toString() != before, 15000);
        // Goes on recording past the change, so that the first frames of the new track are in the
        // list and not just the moment the title changed.
        QTest::qWait(600);
        // The recorder holds references to local variables, so it has to be cut off before they go
        // out of scope.
        disconnect(record);
        // Guards against an empty success: if no recorded frame had the new title, the loop would
        // skip them all and check nothing.
        bool changed = false;
        for (const Frame &frame : frames) {
            if (frame.title == before)
                continue;
            changed = true;
            QVERIFY2(frame.elapsed == QStringLiteral("0:00") ||
                         frame.elapsed == QStringLiteral("0:01"),
                     qPrintable(frame.elapsed + " of " + frame.length));
        }
        QVERIFY(changed);
    }

    // The rating is one value, 1, -1 or 0, shared by both buttons. Pressing the other button goes
    // straight from 1 to -1 and clears the first one's mark; pressing the chosen one again returns
    // to 0. The help and accessible name must follow each time.
    void ratingButtons()
    {
        QTRY_VERIFY_WITH_TIMEOUT(home()->hasCurrent(), 30000);
        QQuickItem *more = m_screen.item(QStringLiteral("moreButton"));
        QQuickItem *less = m_screen.item(QStringLiteral("lessButton"));
        QVERIFY(more->isVisible() && more->isEnabled());
        QCOMPARE(ScreenHarness::accessibleName(more), QStringLiteral("もっと流す"));

        QVERIFY(m_screen.click(QStringLiteral("moreButton")));
        QCOMPARE(home()->currentRating(), 1);
        QCOMPARE(ScreenHarness::accessibleName(more), QStringLiteral("もっと流す、選択中。押すと解除"));
        QCOMPARE(more->property("help").toString(), QStringLiteral("押すと評価を解除します"));
        QCOMPARE(less->property("help").toString(), QStringLiteral("このパソコンの好みに保存します"));

        QVERIFY(m_screen.click(QStringLiteral("lessButton")));
        QCOMPARE(home()->currentRating(), -1);
        QCOMPARE(ScreenHarness::accessibleName(less), QStringLiteral("控えめに、選択中。押すと解除"));
        QCOMPARE(ScreenHarness::accessibleName(more), QStringLiteral("もっと流す"));
        QVERIFY(m_screen.click(QStringLiteral("lessButton")));
        QCOMPARE(home()->currentRating(), 0);
    }

    // One menu entry both adds and removes the playing track, so the loop presses it twice and
    // ends with the list as it was. The second half then checks the order of the entries after a
    // new list and a track change.
    void listMenuAddsAndRemovesTheTrack()
    {
        const QString track = home()->currentID();
        QVERIFY(!track.isEmpty());
        // Kept to make sure that the first list is the one edited, rather than being replaced or
        // moved.
        const QString favourites = saved().playlists.first().id;
        for (bool added : {true, false}) {
            QVERIFY(m_screen.click(QStringLiteral("listMenuButton")));
            QQuickItem *entry = nullptr;
            // The lookup is repeated inside the wait, because the entry may not exist until the
            // menu has opened.
            QTRY_VERIFY((entry = m_screen.item(QStringLiteral("listItem"))) && entry->isVisible());
            // The list that holds the track is marked (heard as checked), not written in its name.
            QCOMPARE(entry->property("text").toString(), QStringLiteral("お気に入り"));
            // Read before the press, hence the negation: the entry is unmarked in the round that
            // adds the track and marked in the round that removes it.
            QCOMPARE(entry->property("marked").toBool(), !added);
            QVERIFY(m_screen.click(QStringLiteral("listItem")));
            QTRY_COMPARE(saved().playlists.first().trackIDs.contains(track), added);
            QCOMPARE(saved().playlists.first().id, favourites);
            // Choosing closes the menu.
            QTRY_VERIFY(!m_screen.object(QStringLiteral("listMenu"))->property("opened").toBool());
        }

        // The entries keep their order through track changes and list changes: the
        // lists, a separator, then "リストを作る・編集"; unchanged lists are not published again.
        QVERIFY(home()->radio()->createList(QStringLiteral("夜のリスト")).has_value());
        // Made after the new list, so the signal for that real change is not counted; from here on
        // a track change alone must send none.
        QSignalSpy republished(home(), &RadioHome::playlistsChanged);
        const QString playing = home()->currentID();
        home()->radio()->next();
        QTRY_VERIFY_WITH_TIMEOUT(home()->currentID() != playing, 30000);
        QCOMPARE(republished.count(), 0);
        QVERIFY(m_screen.click(QStringLiteral("listMenuButton")));
        QObject *menu = nullptr;
        QTRY_VERIFY((menu = m_screen.object(QStringLiteral("listMenu"))) &&
                    menu->property("opened").toBool());
        QStringList order;
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem *entry = nullptr;
            // Called by name because Qt Quick Controls has no public C++ class for its menu. The
            // separator further down is recognised by class name for the same reason.
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry),
                                      Q_ARG(int, i));
            order << (entry->inherits("QQuickMenuSeparator") ? QStringLiteral("—")
                                                              : entry->property("text").toString());
        }
        QCOMPARE(order, QStringList({QStringLiteral("お気に入り"), QStringLiteral("夜のリスト"),
                                     QStringLiteral("—"), QStringLiteral("リストを作る・編集")}));
        m_screen.key(Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("opened").toBool());
    }

    // Mute is pressed twice and so ends with the music on again, which the later sound checks
    // need. The volume is then set by a click on the slider, not a drag.
    void muteAndVolume()
    {
        QQuickItem *mute = m_screen.item(QStringLiteral("muteButton"));
        QCOMPARE(ScreenHarness::accessibleName(mute), QStringLiteral("音楽ミュート"));
        QCOMPARE(ScreenHarness::accessibleDescription(mute), QStringLiteral("オフ"));
        QVERIFY(m_screen.click(QStringLiteral("muteButton")));
        QVERIFY(!home()->radio()->musicEnabled());
        QVERIFY(m_screen.item(QStringLiteral("muteBar"))->isVisible());
        QCOMPARE(ScreenHarness::accessibleDescription(mute), QStringLiteral("オン"));
        QVERIFY(m_screen.click(QStringLiteral("muteButton")));
        QVERIFY(home()->radio()->musicEnabled());
        QVERIFY(!m_screen.item(QStringLiteral("muteBar"))->isVisible());

        QQuickItem *slider = m_screen.item(QStringLiteral("volumeSlider"));
        QCOMPARE(ScreenHarness::accessibleName(slider), QStringLiteral("音楽の音量"));
        // A point at 0.8 of the slider's full width. The handle and padding take some of that
        // width, so the volume is allowed to be up to 0.05 off.
        const QPoint at = slider->mapToScene(QPointF(slider->width() * 0.8, slider->height() / 2)).toPoint();
        QTest::mousePress(m_screen.window, Qt::LeftButton, {}, at);
        QTest::mouseRelease(m_screen.window, Qt::LeftButton, {}, at);
        QVERIFY2(std::abs(home()->volume() - 0.8) < 0.05, qPrintable(QString::number(home()->volume())));
        // The stored volume is a float, so the shown one is narrowed before comparing; 0.8 as a
        // double and as a float are different numbers.
        QCOMPARE(saved().volume, float(home()->volume()));
    }

    // Plays one tone, then chooses another and records the lines shown in between. Each wait
    // checks the chosen tone together with playing, since the old tone may still be sounding just
    // after the choice.
    void choosingAnotherToneShowsTheSwitch()
    {
        QVERIFY(m_screen.click(QStringLiteral("environmentButton")));
        QTRY_VERIFY(m_screen.item(QStringLiteral("environmentPanel"))->isVisible());
        // Returns a bool instead of using QVERIFY inside: that macro leaves with a plain return,
        // which a function giving a value cannot use. The callers do the verifying.
        const auto choose = [&](const QString &item) {
            if (!m_screen.click(QStringLiteral("toneMenuButton")))
                return false;
            QQuickItem *entry = nullptr;
            if (!QTest::qWaitFor([&] { return (entry = m_screen.item(item)) && entry->isVisible(); }))
                return false;
            return m_screen.click(item);
        };
        QVERIFY(choose(QStringLiteral("tone396")));
        QTRY_VERIFY_WITH_TIMEOUT(home()->frequency()->isPlaying() && home()->toneID() == "396", 30000);
        QCOMPARE(m_screen.item(QStringLiteral("toneMenuButton"))->property("text").toString(),
                 QStringLiteral("ソルフェジオ周波数 · 396 Hz"));

        QStringList seen;
        QQuickItem *line = m_screen.item(QStringLiteral("toneProblem"));
        connect(home(), &RadioHome::problemLinesChanged, this, [&] {
            // The item must already show the new text when the signal arrives. If it lags, this
            // extra entry goes into the list and the final comparison fails.
            if (line->property("text").toString() != home()->toneProblem())
                seen << QStringLiteral("(text not shown)");
            // The signal can come more than once with the same text, so repeats in a row are kept
            // once. The expected list is then exactly the switching line followed by the loading
            // line.
            if (line->isVisible() && (seen.isEmpty() || seen.last() != home()->toneProblem()))
                seen << home()->toneProblem();
        });
        QVERIFY(choose(QStringLiteral("tone528")));
        QTRY_VERIFY_WITH_TIMEOUT(home()->frequency()->isPlaying() && home()->toneID() == "528", 30000);
        // Ends the recording before the local list it writes to is gone.
        disconnect(home(), &RadioHome::problemLinesChanged, this, nullptr);
        QCOMPARE(seen, (QStringList{QStringLiteral("切替中…"), QStringLiteral("読み込み中…")}));
        QVERIFY(!line->isVisible());
    }

    // Needs the panel open and all five sounds running, as the tests before leave them. It closes
    // the panel by Escape and by a click outside, as either path could stop something by mistake.
    void closingThePanelKeepsEverySound()
    {
        QQuickItem *panel = m_screen.item(QStringLiteral("environmentPanel"));
        QVERIFY(panel->isVisible());
        // The order is mix, music, rain, river, tone; a failed comparison reports an index into
        // this list.
        const auto sounds = [&] {
            return QList<bool>{home()->mix()->active(), home()->radio()->running(),
                               home()->rain()->running(), home()->river()->running(),
                               home()->frequency()->isPlaying()};
        };
        const QList<bool> before = sounds();
        QCOMPARE(before, (QList<bool>{true, true, true, true, true}));
        m_screen.key(Qt::Key_Escape);
        QTRY_VERIFY(!panel->isVisible());
        QVERIFY(m_screen.click(QStringLiteral("environmentButton")));
        QTRY_VERIFY(panel->isVisible());
        // A click outside the panel closes it too.
        QTest::mouseClick(m_screen.window, Qt::LeftButton, {}, QPoint(8, m_screen.window->height() - 8));
        QTRY_VERIFY(!panel->isVisible());
        // A stop set off by closing may take effect a little later, so the second reading waits a
        // second.
        QTest::qWait(1000);
        QCOMPARE(sounds(), before);
    }

    // Presses the button that started everything and waits for music, rain and tone to end,
    // leaving this screen silent before the last test opens its own.
    void stopAll()
    {
        QVERIFY(m_screen.click(QStringLiteral("playButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!home()->radio()->running() && !home()->rain()->running()
                                     && !home()->frequency()->isPlaying(), 10000);
        QCOMPARE(m_screen.item(QStringLiteral("playButton"))->property("text").toString(),
                 QStringLiteral("再生"));
    }

    // In a tall window the column sits in the middle, and neither a notice with its reload
    // button nor the first track with its rating row moves the controls by a pixel.
    void columnCentredAndStill()
    {
        // A screen of its own, so the large size and the failing catalog do not disturb the shared
        // one. It still uses the same site, whose rules are changed further down.
        ScreenHarness tall;
        QVERIFY(tall.open());
        tall.window->resize(1200, 1400);
        QTRY_COMPARE(tall.window->contentItem()->height(), 1400.0);
        // The starting position must be taken with the catalog loaded and no notice showing, or
        // the later comparison would not cover the notice's arrival.
        QTRY_VERIFY_WITH_TIMEOUT(tall.home->hasTracks() && tall.home->radio()->notice().isEmpty() &&
                                     !tall.home->radio()->loadingCatalog(),
                                 30000);
        // Where the play button rests once the window has laid itself out.
        QQuickItem *play = tall.item(QStringLiteral("playButton"));
        // Reads the position every 200 ms until two readings agree, for at most 25 rounds or about
        // five seconds. The first round always waits, because there is no earlier reading to
        // compare with yet.
        const auto settled = [&] {
            QPointF last;
            QPointF now = play->mapToScene(QPointF());
            for (int i = 0; i < 25 && (i == 0 || now != last); ++i) {
                last = now;
                QTest::qWait(200);
                now = play->mapToScene(QPointF());
            }
            return now;
        };
        const QPointF place = settled();
        QQuickItem *header = tall.item(QStringLiteral("libraryButton"));
        QQuickItem *version = tall.item(QStringLiteral("versionText"));
        const auto sceneY = [](QQuickItem *item) { return item->mapToScene(QPointF()).y(); };
        // The resize takes effect over several frames; a header more than 200 down shows that the
        // column has left the top edge.
        QTRY_VERIFY(sceneY(header) > 200);
        const qreal above = sceneY(header);
        // The space under the version text, measured from the window height of 1400. With 250
        // above and 190 below, the difference of 60 passes; one of 80 or more fails.
        const qreal below = 1400 - (sceneY(version) + version->height());
        QVERIFY2(qAbs(above - below) < 80, qPrintable(QStringLiteral("%1 above, %2 below")
                                                          .arg(above).arg(below)));

        // The catalog cannot be fetched: the notice and the reload button show.
        QVERIFY(m_site.setRules({QJsonObject{{"path", catalogPath}, {"status", 500}}}));
        // Asks for the catalog again under the failing rule. The tracks already loaded stay
        // usable, which is why the play button can still bring a first track below.
        tall.home->radio()->refresh();
        QTRY_VERIFY_WITH_TIMEOUT(tall.item(QStringLiteral("radioNotice"))->isVisible() &&
                                     tall.item(QStringLiteral("reloadButton"))->isVisible(),
                                 30000);
        QCOMPARE(settled(), place);

        QVERIFY(tall.click(QStringLiteral("playButton")));
        QTRY_VERIFY_WITH_TIMEOUT(tall.home->hasCurrent(), 30000);
        QTRY_VERIFY(tall.item(QStringLiteral("moreButton"))->isVisible());
        QCOMPARE(settled(), place);
        // The second press stops the sounds, and the wait lets them end before the screen is
        // closed.
        QVERIFY(tall.click(QStringLiteral("playButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!tall.home->mix()->active(), 10000);
        tall.close();
    }
};

// The class with Q_OBJECT lives in this source file, so its generated moc code has to be included
// after it, below the main function.
QTEST_MAIN(TestMainScreen)
#include "tst_mainscreen.moc"
