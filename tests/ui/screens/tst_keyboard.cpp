// The window used from the keyboard alone, with real key events on the real window against the
// stand-in site: the Tab order and a visible focus ring on every control in the day and the
// night palette, the window-wide shortcuts, and Enter and Escape in the fields and dialogs.
#include "ScreenHarness.h"
#include "SiteControl.h"

#include "ambient/PlaybackMix.h"
#include "radio/StreamingModel.h"
#include "storage/PreferencesStore.h"

#include <QtTest>

class TestKeyboard : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;
    SiteControl m_site;
    ScreenHarness m_screen;

    RadioHome *home() const { return m_screen.home.get(); }
    QQuickWindow *window() const { return m_screen.window; }
    QQuickItem *item(const QString &name) const { return m_screen.item(name); }

    // The named control that has the keys: the focused item or its nearest named ancestor.
    QQuickItem *focused() const
    {
        QQuickItem *at = window()->activeFocusItem();
        while (at && at->objectName().isEmpty())
            at = at->parentItem();
        return at;
    }
    QString focusedName() const { return focused() ? focused()->objectName() : QString(); }

    static QQuickItem *ring(QQuickItem *control)
    {
        for (QQuickItem *child : control->childItems())
            if (child->objectName() == QLatin1String("focusRing"))
                return child;
        return nullptr;
    }

    // The controls Tab visits on the main screen, from the top, once round.
    QList<QQuickItem *> tabCycle()
    {
        window()->contentItem()->forceActiveFocus();
        QList<QQuickItem *> seen;
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(window(), Qt::Key_Tab);
            QQuickItem *at = window()->activeFocusItem();
            if (!at || seen.contains(at))
                break;
            seen << at;
        }
        return seen;
    }

    bool sheetShown(const char *name) const
    {
        QQuickItem *sheet = item(QLatin1String(name));
        return sheet && sheet->isVisible();
    }

    // Whether the popup (a dialog over a sheet) with that object name is open.
    bool opened(const char *name) const
    {
        QObject *popup = m_screen.object(QLatin1String(name));
        return popup && popup->property("opened").toBool();
    }

    QStringList listNames() const
    {
        QStringList names;
        for (const auto &list : home()->radio()->preferences().playlists)
            names << list.name;
        return names;
    }

    // The nearest ancestor of `at` (itself included) whose object name starts with `prefix`.
    static QQuickItem *within(QQuickItem *at, const QString &prefix)
    {
        while (at && !at->objectName().startsWith(prefix))
            at = at->parentItem();
        return at;
    }

    // Whether the item with the keys draws its ring.
    bool ringShown() const
    {
        QQuickItem *shown = focused() ? ring(focused()) : nullptr;
        return shown && shown->isVisible();
    }

    static QRectF sceneBox(QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    // Presses Tab until the keys reach an item with that object name (or give up after a round).
    bool tabTo(const QString &name)
    {
        for (int i = 0; i < 60; ++i) {
            if (focusedName() == name)
                return true;
            QTest::keyClick(window(), Qt::Key_Tab);
        }
        return false;
    }

    bool panelShown() const
    {
        QQuickItem *panel = item(QStringLiteral("environmentPanel"));
        return panel && panel->isVisible();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(SiteControl::available());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
        QVERIFY(m_screen.open());
        QTRY_VERIFY_WITH_TIMEOUT(home()->hasTracks(), 30000);
    }

    void init() { QVERIFY(m_screen.activate()); }

    void cleanupTestCase() { m_screen.close(); }

    // Tab walks the screen in reading order; each stop draws its ring, which stands out from
    // what is under it in the day and in the night palette.
    void tabFollowsReadingOrderWithARing_data()
    {
        QTest::addColumn<int>("minute");
        QTest::newRow("noon") << 720;
        QTest::newRow("night") << 60;
    }

    void tabFollowsReadingOrderWithARing()
    {
        QFETCH(int, minute);
        home()->preview(minute);
        home()->commitPreview();
        const QList<QQuickItem *> cycle = tabCycle();
        QStringList names;
        for (QQuickItem *stop : cycle) {
            QQuickItem *named = stop;
            while (named && named->objectName().isEmpty())
                named = named->parentItem();
            names << (named ? named->objectName() : QStringLiteral("?"));
        }
        // Round from the first control ("次の曲" takes no keys while nothing plays).
        const int first = names.indexOf(QStringLiteral("libraryButton"));
        QVERIFY(first >= 0);
        names = names.mid(first) + names.mid(0, first);
        const QStringList reading = {"libraryButton", "aboutButton", "dial", "realtimeSwitch",
                                     "playButton", "sceneButton", "muteButton", "volumeSlider",
                                     "environmentButton"};
        int from = -1;
        for (const QString &name : reading) {
            const int at = names.indexOf(name);
            QVERIFY2(at > from, qPrintable(name + " in " + names.join(' ')));
            from = at;
        }

        for (QQuickItem *stop : cycle) {
            stop->forceActiveFocus(Qt::TabFocusReason);
            QQuickItem *shown = ring(stop);
            QVERIFY2(shown && shown->isVisible(), qPrintable(stop->objectName()));
        }

        // The ring round the play button, in pixels: with and without the keys on it.
        QQuickItem *play = item(QStringLiteral("playButton"));
        play->forceActiveFocus(Qt::TabFocusReason);
        QTest::qWait(200);
        const QImage withRing = window()->grabWindow();
        item(QStringLiteral("dial"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::qWait(200);
        const QImage without = window()->grabWindow();
        const QRectF box = play->mapRectToScene(QRectF(-5, -5, play->width() + 10, play->height() + 10));
        int strong = 0;
        for (int y = int(box.top()); y <= int(box.bottom()); ++y) {
            for (int x = int(box.left()); x <= int(box.right()); ++x) {
                if (QRectF(box.adjusted(7, 7, -7, -7)).contains(x, y))
                    continue;
                const QRgb a = withRing.pixel(x, y), b = without.pixel(x, y);
                if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))}) >= 60)
                    ++strong;
            }
        }
        // The ring runs all round the 174 × 68 button: several hundred clearly changed pixels.
        QVERIFY2(strong > 400, qPrintable(QString::number(strong)));
    }

    // Ctrl+F opens the library with the search field taking the typed keys; F1 the guide;
    // Ctrl+E the environment panel and back; Escape closes each.
    void shortcutsOpenWhatTheyName()
    {
        QTest::keyClick(window(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(sheetShown("LibrarySheet"));
        QTRY_COMPARE(focusedName(), QStringLiteral("searchField"));
        m_screen.typeKeys(QStringLiteral("rain"));
        QCOMPARE(item(QStringLiteral("searchField"))->property("text").toString(),
                 QStringLiteral("rain"));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("LibrarySheet")));

        QTest::keyClick(window(), Qt::Key_F1);
        QTRY_VERIFY(sheetShown("AboutSheet"));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("AboutSheet")));

        QTest::keyClick(window(), Qt::Key_E, Qt::ControlModifier);
        QTRY_VERIFY(item(QStringLiteral("environmentPanel")) &&
                    item(QStringLiteral("environmentPanel"))->isVisible());
        QTest::keyClick(window(), Qt::Key_E, Qt::ControlModifier);
        QTRY_VERIFY(!item(QStringLiteral("environmentPanel"))->isVisible());
        QCOMPARE(m_screen.screen()->property("showEnvironment").toBool(), false);

        // The tooltips name the keys.
        QCOMPARE(item(QStringLiteral("libraryButton"))->property("tip").toString(),
                 QStringLiteral("Ctrl+F"));
        QCOMPARE(item(QStringLiteral("aboutButton"))->property("tip").toString(),
                 QStringLiteral("使い方と利用上の注意（F1）"));
    }

    // Ctrl+Space plays everything and stops it again, even with a button holding the keys
    // (Space alone would press that button); Ctrl+→ moves to the next track.
    void ctrlSpacePlaysAndStops()
    {
        item(QStringLiteral("muteButton"))->forceActiveFocus(Qt::TabFocusReason);
        const bool music = home()->radio()->musicEnabled();
        QTest::keyClick(window(), Qt::Key_Space, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(home()->radio()->isPlaying(), 30000);
        QVERIFY(home()->mix()->active());
        QCOMPARE(home()->radio()->musicEnabled(), music);
        QTRY_VERIFY_WITH_TIMEOUT(home()->hasCurrent(), 10000);
        const QString playing = home()->currentID();
        QTest::keyClick(window(), Qt::Key_Right, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(home()->currentID() != playing, 15000);
        QTest::keyClick(window(), Qt::Key_Space, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!home()->mix()->active() && !home()->radio()->running(), 10000);
    }

    // Tab enters the library's list at a row, Up and Down reach every row (there are more than
    // fit on the sheet) and scroll it into view with its ring showing; Left and Right move
    // between a row's buttons and Down keeps the button; the next Tab leaves the list.
    void everyLibraryRowReachedAndShown()
    {
        QTest::keyClick(window(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(sheetShown("LibrarySheet"));
        QTRY_COMPARE(focusedName(), QStringLiteral("searchField"));
        QQuickItem *list = item(QStringLiteral("results"));
        QTRY_VERIFY(list->property("count").toInt() > 0);
        const int count = list->property("count").toInt();
        const QRectF shown = sceneBox(list);
        for (int i = 0; i < 20 && !within(window()->activeFocusItem(), QStringLiteral("row_")); ++i)
            QTest::keyClick(window(), Qt::Key_Tab);
        QVERIFY2(within(window()->activeFocusItem(), QStringLiteral("row_")), qPrintable(focusedName()));

        QStringList reached;
        const auto look = [&] {
            QQuickItem *row = within(window()->activeFocusItem(), QStringLiteral("row_"));
            QVERIFY(row);
            QVERIFY2(!reached.contains(row->objectName()), qPrintable(row->objectName()));
            reached << row->objectName();
            const QRectF box = sceneBox(focused());
            QVERIFY2(shown.contains(box), qPrintable(QStringLiteral("%1 at %2 outside %3..%4")
                                                         .arg(row->objectName()).arg(box.top())
                                                         .arg(shown.top()).arg(shown.bottom())));
            QVERIFY2(ringShown(), qPrintable(row->objectName()));
        };
        look();
        QCOMPARE(focusedName(), QStringLiteral("rowPlay"));
        for (int i = 1; i < count; ++i) {
            QTest::keyClick(window(), Qt::Key_Down);
            look();
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(reached.size(), count);
        QVERIFY(count > 12);
        // Past the last row the keys stay on it; Home goes back to the first, shown.
        QTest::keyClick(window(), Qt::Key_Down);
        QCOMPARE(within(window()->activeFocusItem(), QStringLiteral("row_"))->objectName(), reached.last());
        QTest::keyClick(window(), Qt::Key_Home);
        QCOMPARE(within(window()->activeFocusItem(), QStringLiteral("row_"))->objectName(), reached.first());
        QVERIFY(shown.contains(sceneBox(focused())));

        // The list mark of the row, then the same button one row down.
        QTest::keyClick(window(), Qt::Key_Left);
        QCOMPARE(focusedName(), QStringLiteral("rowToggle"));
        QVERIFY(ringShown());
        QTest::keyClick(window(), Qt::Key_Down);
        QCOMPARE(focusedName(), QStringLiteral("rowToggle"));
        QCOMPARE(within(window()->activeFocusItem(), QStringLiteral("row_"))->objectName(), reached.at(1));
        QTest::keyClick(window(), Qt::Key_Right);
        QCOMPARE(focusedName(), QStringLiteral("rowPlay"));

        QTest::keyClick(window(), Qt::Key_Tab);
        QVERIFY(!within(window()->activeFocusItem(), QStringLiteral("row_")));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("LibrarySheet")));
    }

    // The environment panel holds the keys while it is open: they start on it, Tab goes round
    // its own controls only, and Escape gives them back, with the ring, to the control that had
    // them; a Space then never reaches the hidden panel (rain stays as it was, saved so).
    void panelHoldsTheKeysWhileOpen_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<bool>("byShortcut");
        QTest::newRow("environment button") << QStringLiteral("environmentButton") << false;
        QTest::newRow("Ctrl+E from the play button") << QStringLiteral("playButton") << true;
    }

    void panelHoldsTheKeysWhileOpen()
    {
        QFETCH(QString, opener);
        QFETCH(bool, byShortcut);
        const bool rain = home()->environment().value(QStringLiteral("rainEnabled")).toBool();
        item(opener)->forceActiveFocus(Qt::TabFocusReason);
        if (byShortcut)
            QTest::keyClick(window(), Qt::Key_E, Qt::ControlModifier);
        else
            QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY(panelShown());
        QTRY_VERIFY(within(window()->activeFocusItem(), QStringLiteral("environmentPanel")));

        QStringList round;
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(window(), Qt::Key_Tab);
            QVERIFY2(within(window()->activeFocusItem(), QStringLiteral("environmentPanel")),
                     qPrintable(focusedName() + " after " + round.join(' ')));
            QVERIFY2(ringShown(), qPrintable(focusedName()));
            round << focusedName();
        }
        for (const char *name : {"closeEnvironment", "rainRowToggle", "rainRowSlider", "toneMenuButton"})
            QVERIFY2(round.contains(QLatin1String(name)), name);
        QTest::keyClick(window(), Qt::Key_Backtab);
        QVERIFY(within(window()->activeFocusItem(), QStringLiteral("environmentPanel")));

        QVERIFY(tabTo(QStringLiteral("rainRowToggle")));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!panelShown());
        QCOMPARE(focusedName(), opener);
        QVERIFY(ringShown());
        QTest::keyClick(window(), Qt::Key_Space);
        QCOMPARE(home()->environment().value(QStringLiteral("rainEnabled")).toBool(), rain);
        QCOMPARE(home()->radio()->preferences().environment.value_or(EnvironmentPreferences{}).rainEnabled, rain);
        if (panelShown()) {
            QTest::keyClick(window(), Qt::Key_Escape);
            QTRY_VERIFY(!panelShown());
        }
        // Space on the play button started the music, once the frame that shows it starting
        // was drawn (on a busy machine, after this case would otherwise have ended): stop it
        // again.
        QVERIFY(m_screen.screen()->property("starting").isValid());
        QTRY_VERIFY(!m_screen.screen()->property("starting").toBool());
        if (home()->mix()->active()) {
            QTest::keyClick(window(), Qt::Key_Space, Qt::ControlModifier);
            QTRY_VERIFY_WITH_TIMEOUT(!home()->mix()->active(), 10000);
        }
    }

    // The window-wide keys work over every sheet: play and stop, the next track, and Ctrl+F
    // leaves the sheet for the library with its search field taking the keys.
    void shortcutsWorkOverASheet_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::newRow("guide") << QStringLiteral("AboutSheet");
        QTest::newRow("scenes") << QStringLiteral("SceneSheet");
        QTest::newRow("library") << QStringLiteral("LibrarySheet");
    }

    void shortcutsWorkOverASheet()
    {
        QFETCH(QString, sheet);
        const QHash<QString, QString> shows = {{"AboutSheet", "showAbout"},
                                               {"SceneSheet", "showScenes"},
                                               {"LibrarySheet", "showLibrary"}};
        m_screen.screen()->setProperty(qPrintable(shows.value(sheet)), true);
        QTRY_VERIFY(sheetShown(qPrintable(sheet)));
        // The keys are inside the sheet, where the main screen's own shortcuts are not heard.
        QTRY_VERIFY(window()->activeFocusItem() && !within(window()->activeFocusItem(), QStringLiteral("mainScreen")));
        if (sheet == QLatin1String("LibrarySheet")) {
            // In the search field Ctrl+→ moves by a word, as in every text field (a screen reader
            // reads the word passed over): the window's keys are tried from the next control.
            QTRY_COMPARE(focusedName(), QStringLiteral("searchField"));
            m_screen.typeKeys(QStringLiteral("ab cd"));
            QTest::keyClick(window(), Qt::Key_Home);
            QTest::keyClick(window(), Qt::Key_Right, Qt::ControlModifier);
            QVERIFY(focused()->property("cursorPosition").toInt() > 0);
            QTest::keyClick(window(), Qt::Key_Tab);
            QVERIFY(focusedName() != QLatin1String("searchField"));
            QVERIFY(within(focused(), QStringLiteral("LibrarySheet")));
        }

        QTest::keyClick(window(), Qt::Key_Space, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(home()->radio()->isPlaying() && home()->hasCurrent(), 30000);
        const QString playing = home()->currentID();
        QTest::keyClick(window(), Qt::Key_Right, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(home()->currentID() != playing, 60000);
        QTest::keyClick(window(), Qt::Key_Space, Qt::ControlModifier);
        QTRY_VERIFY2_WITH_TIMEOUT(
            !home()->mix()->active() && !home()->radio()->running(),
            qPrintable(QStringLiteral("mix %1, radio %2 (%3), the play button %4")
                           .arg(home()->mix()->active() ? "active" : "inactive",
                                home()->radio()->running() ? "running" : "stopped",
                                home()->radio()->status(),
                                item(QStringLiteral("playButton"))
                                    ? item(QStringLiteral("playButton"))->property("text").toString()
                                    : QStringLiteral("not found"))),
            30000);
        QVERIFY(sheetShown(qPrintable(sheet)));

        QTest::keyClick(window(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(sheetShown("LibrarySheet"));
        QTRY_COMPARE(focusedName(), QStringLiteral("searchField"));
        if (sheet != QLatin1String("LibrarySheet"))
            QTRY_VERIFY(!item(sheet));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("LibrarySheet")));
    }

    // The guide opens with the keys on it: PageDown and Down read on, PageUp goes back, and
    // every control Tab reaches is scrolled into view.
    void guideReadByKeys()
    {
        QTest::keyClick(window(), Qt::Key_F1);
        QTRY_VERIFY(sheetShown("AboutSheet"));
        QTRY_COMPARE(focusedName(), QStringLiteral("closeAbout"));
        QVERIFY(ringShown());
        QQuickItem *scroller = item(QStringLiteral("aboutScroller"));
        const auto at = [&] { return scroller->property("contentY").toReal(); };
        QCOMPARE(at(), 0.0);
        QTest::keyClick(window(), Qt::Key_PageDown);
        QTRY_VERIFY(at() > scroller->height() / 2);
        const qreal paged = at();
        QTest::keyClick(window(), Qt::Key_Down);
        QTRY_VERIFY(at() > paged);
        QTest::keyClick(window(), Qt::Key_PageUp);
        QTRY_VERIFY(at() < paged);

        const QRectF shown = sceneBox(scroller);
        QStringList round;
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(window(), Qt::Key_Tab);
            QTest::qWait(50);
            round << focusedName();
            QVERIFY2(shown.contains(sceneBox(focused()).center()), qPrintable(round.join(' ')));
        }
        QVERIFY(round.contains(QStringLiteral("feedbackField")));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("AboutSheet")));
    }

    // The menu that adds the current track to a list closes after a choice made with the keys,
    // and the keys go back to its button, ring shown.
    void listMenuClosesAfterAChoice()
    {
        QTest::keyClick(window(), Qt::Key_Space, Qt::ControlModifier);
        // The track shown while stopped may still be the last one; the menu is for the one playing.
        QTRY_VERIFY_WITH_TIMEOUT(home()->radio()->isPlaying() && home()->hasCurrent(), 60000);
        const QString track = home()->currentID();
        QObject *menu = m_screen.object(QStringLiteral("listMenu"));
        for (bool added : {true, false}) {
            item(QStringLiteral("listMenuButton"))->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(window(), Qt::Key_Space);
            QTRY_VERIFY(menu->property("opened").toBool());
            QTest::keyClick(window(), Qt::Key_Down);
            QTest::keyClick(window(), Qt::Key_Return);
            QTRY_VERIFY(!menu->property("opened").toBool());
            QTRY_COMPARE(home()->radio()->preferences().playlists.first().trackIDs.contains(track), added);
            QTest::qWait(300);
            QVERIFY(!menu->property("opened").toBool());
            QCOMPARE(focusedName(), QStringLiteral("listMenuButton"));
            QVERIFY(ringShown());
        }
        QTest::keyClick(window(), Qt::Key_Space, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!home()->mix()->active(), 30000);
    }

    // Enter accepts a field and a dialog's default button; Escape cancels; a removal asks with
    // "キャンセル" as the default, so Enter never deletes.
    void enterAndEscapeInTheLibrary()
    {
        QTest::keyClick(window(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(sheetShown("LibrarySheet"));
        QTest::mouseClick(window(), Qt::LeftButton, {},
                          m_screen.centre(item(QStringLiteral("newListField"))));
        QTRY_COMPARE(focusedName(), QStringLiteral("newListField"));
        m_screen.typeKeys(QStringLiteral("night"));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(listNames().contains(QStringLiteral("night")));

        QVERIFY(m_screen.click(QStringLiteral("renameButton")));
        QTRY_COMPARE(focusedName(), QStringLiteral("renameField"));
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        m_screen.typeKeys(QStringLiteral("late"));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(listNames().contains(QStringLiteral("late")));
        QTRY_VERIFY(!opened("renameDialog"));

        QVERIFY(m_screen.click(QStringLiteral("renameButton")));
        QTRY_COMPARE(focusedName(), QStringLiteral("renameField"));
        m_screen.typeKeys(QStringLiteral("xyz"));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!opened("renameDialog"));
        QVERIFY(listNames().contains(QStringLiteral("late")));
        QVERIFY(item(QStringLiteral("LibrarySheet")));

        QVERIFY(m_screen.click(QStringLiteral("deleteButton")));
        QTRY_COMPARE(focusedName(), QStringLiteral("deleteCancel"));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(!opened("deleteDialog"));
        QVERIFY(listNames().contains(QStringLiteral("late")));
        // Tab to the destructive button and Enter removes it.
        QVERIFY(m_screen.click(QStringLiteral("deleteButton")));
        QTRY_COMPARE(focusedName(), QStringLiteral("deleteCancel"));
        QTest::keyClick(window(), Qt::Key_Tab);
        QTRY_COMPARE(focusedName(), QStringLiteral("deleteConfirm"));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(!listNames().contains(QStringLiteral("late")));

        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("LibrarySheet")));
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
