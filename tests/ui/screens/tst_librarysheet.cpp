// The library sheet over the real window, with the radio's real lists on a temporary data root
// and a cached catalog (the site's, plus one track with many tags): searching, the tag menu,
// making, renaming and deleting lists, editing a list's order, and playing from the sheet.
#include "ScreenHarness.h"
#include "SiteControl.h"

#include "radio/StreamingModel.h"
#include "storage/PreferencesStore.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// The request path, query included, that the rule in initTestCase answers with an error.
const QString catalogPath = QStringLiteral("/?ebrin_catalog=1");
const QString favourites = QStringLiteral("お気に入り");

// Text arrives the way an input method delivers Japanese: one committed string.
void commit(QQuickWindow *window, const QString &text)
{
    // The event goes straight to the window's focus object and is handled before sendEvent
    // returns, so a field must already hold the keys. The committed string goes in at the cursor
    // and replaces any selected text.
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(window->focusObject(), &event);
}

} // namespace

// Each test opens its own window on its own data root through openWith, so lists saved by one test
// do not reach the next. Only the config folder and the site's rules are shared by the whole run.
class TestLibrarySheet : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;
    SiteControl m_site;
    // Null until the first openWith. The helpers below use it unchecked, and item pointers taken
    // from one window must not be kept past the next openWith, which destroys that window.
    std::unique_ptr<ScreenHarness> m_screen;

    StreamingModel *radio() const { return m_screen->home->radio(); }
    QQuickItem *item(const QString &name) const { return m_screen->item(name); }
    QList<SavedList> saved() const
    {
        // A new store reads the data root on each call, so a check on saved() proves what was
        // written and not merely what the radio holds in memory.
        return PreferencesStore(m_screen->data.path()).load().playlists;
    }

    // Opens the window on a fresh data root holding `lists`, then the library sheet.
    bool openWith(const QList<SavedList> &lists)
    {
        // Resetting first ends the old window before the new harness is built; a plain assignment
        // would construct the new one while the old still existed.
        m_screen.reset();
        m_screen = std::make_unique<ScreenHarness>();
        Preferences preferences;
        preferences.playlists = lists;
        // The lists must be stored before open(), because the radio takes them from the data root
        // when the window starts.
        PreferencesStore(m_screen->data.path()).save(preferences);
        QFile source(qEnvironmentVariable("ORVANE_SITE_DIR") + "/ebrin-catalog.json");
        if (!source.open(QIODevice::ReadOnly))
            return false;
        QJsonObject catalog = QJsonDocument::fromJson(source.readAll()).object();
        QJsonArray tracks = catalog.value("tracks").toArray();
        // A copy of the first track keeps every field not replaced below, so its row shows that
        // track's length.
        QJsonObject many = tracks.first().toObject();
        many["id"] = QStringLiteral("trk-many");
        many["title"] = QStringLiteral("八つのタグ");
        // Eight tags are two more than a row displays; rowShowsSixTagsAndLength relies on the
        // surplus.
        many["tags"] = QJsonArray{"一", "二", "三", "四", "五", "六", "七", "八"};
        // Added at the end, so its row lies out of view when the sheet opens and has to be
        // searched for.
        tracks.append(many);
        // toArray() gave a copy, so the longer array has to be put back into the object.
        catalog["tracks"] = tracks;
        QFile cached(m_screen->data.filePath(QStringLiteral("catalog.json")));
        if (!cached.open(QIODevice::WriteOnly))
            return false;
        cached.write(QJsonDocument(catalog).toJson());
        // Closing flushes the file, so the whole catalog is on disk before the window looks for
        // it.
        cached.close();
        // The failed refresh leaves its notice; the tests read notices only after it.
        // The refresh starts once the window shows, which may come after open() returned.
        return m_screen->open() &&
               QTest::qWaitFor(
                   [&] { return !radio()->loadingCatalog() && !radio()->notice().isEmpty(); },
                   20000) &&
               showSheet();
    }

    // Also used alone by tests that close the sheet and open it again in the same window.
    bool showSheet()
    {
        if (!m_screen->click(QStringLiteral("libraryButton")))
            return false;
        // Waiting for enabled as well as visible matters: a click sent to a sheet that is still
        // disabled would be lost.
        return QTest::qWaitFor([&] {
            QQuickItem *sheet = item(QStringLiteral("LibrarySheet"));
            return sheet && sheet->isVisible() && sheet->isEnabled();
        });
    }

    bool closed() const
    {
        // Both sides must agree: the sheet item is gone, and the screen's own flag is off. With
        // the flag still set the screen would count the sheet as open.
        return QTest::qWaitFor([&] { return !item(QStringLiteral("LibrarySheet")); }) &&
               !m_screen->screen()->property("showLibrary").toBool();
    }

    bool press(QQuickItem *target)
    {
        // A mouse click lands on whatever lies at that point, so a hidden or disabled target is
        // refused here instead of letting the click reach something else.
        if (!target || !target->isVisible() || !target->isEnabled())
            return false;
        QTest::mouseClick(m_screen->window, Qt::LeftButton, {}, m_screen->centre(target));
        return true;
    }

    bool type(const QString &field, const QString &text)
    {
        // The click gives the field the keys that commit() needs. Text already there is not
        // cleared, so a test that wants to start over empties the field first.
        if (!m_screen->click(field))
            return false;
        commit(m_screen->window, text);
        return true;
    }

    // Picks an entry of a menu opened by `button`.
    bool choose(const QString &button, const QString &entry)
    {
        if (!m_screen->click(button))
            return false;
        // The lambda stores the item it finds, so the entry waited for is the very one pressed.
        // The entry is looked up on each try because it may not exist until the menu has opened.
        QQuickItem *found = nullptr;
        if (!QTest::qWaitFor([&] { return (found = item(entry)) && found->isVisible(); }))
            return false;
        return press(found);
    }

    // The track ids of the rows, top to bottom, as the list shows them.
    QStringList rows() const
    {
        // The ids come from the view's model and not from its row items, since only rows near the
        // visible part exist as items.
        auto *model =
            qvariant_cast<QAbstractItemModel *>(item(QStringLiteral("results"))->property("model"));
        // Models number their roles as they like, so the number is looked up by name. Renaming the
        // role in the model must be matched here.
        const int role = model->roleNames().key("trackID");
        QStringList ids;
        for (int i = 0; i < model->rowCount(); ++i)
            ids << model->index(i, 0).data(role).toString();
        return ids;
    }

    bool shown(const QString &name) const
    {
        // False both for an item that does not exist and for one that is hidden, so waiting for
        // !shown() works whether a dialog is destroyed or only closed.
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    // Null while the view has not made that track's row, even if the track is in the model.
    QQuickItem *row(const QString &trackID) const { return item(QStringLiteral("row_") + trackID); }
    // A part of a row; a row that is not made yet gives a part of nothing, which fails the test.
    QQuickItem *rowPart(const QString &trackID, const QString &part) const
    {
        // A bare item counts as visible and enabled and has no text or symbol, so a check such as
        // !isVisible() or a text comparison fails on it where a null pointer would crash.
        static QQuickItem nothing;
        QQuickItem *found = ScreenHarness::find(row(trackID), part);
        if (!found)
            qWarning() << "no" << part << "in row" << trackID;
        return found ? found : &nothing;
    }

private:
    // Opens the tag menu with a click and finds its list.
    void openTagMenu(QObject *&menu, QQuickItem *&list)
    {
        // A failing QVERIFY returns only from this helper, so callers must test
        // currentTestFailed() before using menu or list.
        QVERIFY(m_screen->click(QStringLiteral("tagMenuButton")));
        // The menu is looked up anew on every try, as it may not be there until the click has
        // taken effect.
        QTRY_VERIFY((menu = m_screen->object(QStringLiteral("tagMenu"))) &&
                    menu->property("opened").toBool());
        list = qobject_cast<QQuickItem *>(menu->property("contentItem").value<QObject *>());
        QVERIFY(list);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(SiteControl::available());
        // Set before the first window opens, so settings kept under the config folder go to the
        // temporary directory and not to the user's own.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
        // The cached catalog stays: the site's catalog never arrives.
        QVERIFY(m_site.setRules({QJsonObject{{"path", catalogPath}, {"status", 503}}}));
    }

    void cleanupTestCase()
    {
        // The window goes before the site is reset, so no open window is left to fetch the real
        // catalog.
        m_screen.reset();
        m_site.reset();
    }

    void withoutListsEverythingListIsOff()
    {
        QVERIFY(openWith({}));
        QCOMPARE(item(QStringLiteral("listPicker"))->property("text").toString(),
                 QStringLiteral("リストを選ぶ"));
        // These three act on the chosen list, so with none chosen they must be off.
        for (const QString name : {"renameButton", "deleteButton", "playListButton"})
            QVERIFY2(!item(name)->isEnabled(), qPrintable(name));
        // The row's mark has no list to add to. Its plus symbol is the one for a track outside the
        // list.
        QVERIFY(!rowPart("trk-001", "rowToggle")->isEnabled());
        QCOMPARE(rowPart("trk-001", "rowToggle")->property("symbol").toString(),
                 QStringLiteral("plus.circle"));

        // "お気に入り" without a chosen list still shows every track, without move buttons.
        QVERIFY(m_screen->click(QStringLiteral("showList")));
        QCOMPARE(rows().size(), radio()->tracks().size());
        QVERIFY(!rowPart("trk-001", "rowUp")->isVisible());
        QVERIFY(!item(QStringLiteral("missingLine"))->isVisible());
    }

    void listOrderSearchAndMissingTracks()
    {
        // Built to tell the orders apart: trk-026 stands before trk-001, unlike in the catalog,
        // and trk-gone is in no catalog at all.
        const SavedList list{.name = favourites,
                             .trackIDs = {"trk-026", "trk-gone", "trk-001", "trk-002"}};
        QVERIFY(openWith({list}));
        QCOMPARE(item(QStringLiteral("listPicker"))->property("text").toString(), favourites);
        // The list is chosen but not yet the filter, so the catalog's order holds; the list's own
        // order would put trk-026 first.
        QCOMPARE(rows().first(), QStringLiteral("trk-001"));
        QVERIFY(!item(QStringLiteral("emptyResults"))->isVisible());
        QVERIFY(!item(QStringLiteral("missingLine"))->isVisible());

        QVERIFY(m_screen->click(QStringLiteral("showList")));
        // Three rows for four stored ids: trk-gone has no row and is counted in the line below
        // instead.
        QCOMPARE(rows(), (QStringList{"trk-026", "trk-001", "trk-002"}));
        QQuickItem *missing = item(QStringLiteral("missingLine"));
        QVERIFY(missing->isVisible());
        QCOMPARE(missing->property("text").toString(),
                 QStringLiteral(
                     "公開一覧から見つからない曲が1曲あります。リストの記録は保持しています。"));
        QQuickItem *up = rowPart("trk-002", "rowUp");
        QVERIFY(up->isVisible() && rowPart("trk-002", "rowDown")->isVisible());
        QCOMPARE(ScreenHarness::accessibleName(up), QStringLiteral("「桜の雨」を上へ"));
        // Each row's buttons say which track they act on.
        QCOMPARE(ScreenHarness::accessibleName(rowPart("trk-002", "rowPlay")),
                 QStringLiteral("「桜の雨」を再生"));
        QCOMPARE(ScreenHarness::accessibleName(rowPart("trk-002", "rowToggle")),
                 QStringLiteral("「桜の雨」をリストから外す"));
        QCOMPARE(rowPart("trk-002", "rowToggle")->property("symbol").toString(),
                 QStringLiteral("checkmark.circle.fill"));

        // A search keeps the list's order, not the catalog's.
        QVERIFY(type(QStringLiteral("searchField"), QStringLiteral("雨")));
        // trk-001 does not match and drops out. Catalog order would have put trk-002 first.
        QCOMPARE(rows(), (QStringList{"trk-026", "trk-002"}));

        // Moving swaps with the stored neighbour, missing ids included.
        QVERIFY(press(rowPart("trk-002", "rowUp")));
        // The stored order was 026, gone, 001, 002. Moving 002 up swaps it with 001, although the
        // search hides 001 and the row above on screen is 026.
        QCOMPARE(saved().first().trackIDs,
                 (QStringList{"trk-026", "trk-gone", "trk-002", "trk-001"}));
        // This swap is with trk-gone, so the stored order changes while the visible rows stay as
        // they were.
        QVERIFY(press(rowPart("trk-026", "rowDown")));
        QCOMPARE(saved().first().trackIDs,
                 (QStringList{"trk-gone", "trk-026", "trk-002", "trk-001"}));
        // Now the stored neighbour is trk-026, which is also on screen, so this move is the first
        // to change the rows.
        QVERIFY(press(rowPart("trk-002", "rowUp")));
        QCOMPARE(saved().first().trackIDs,
                 (QStringList{"trk-gone", "trk-002", "trk-026", "trk-001"}));
        QCOMPARE(rows(), (QStringList{"trk-002", "trk-026"}));

        // Removing from the list drops the row; the missing id is never dropped.
        QVERIFY(press(rowPart("trk-026", "rowToggle")));
        QCOMPARE(rows(), QStringList{"trk-002"});
        // trk-001 stays stored too: the search hides it, but only the pressed row's track leaves
        // the list.
        QCOMPARE(saved().first().trackIDs, (QStringList{"trk-gone", "trk-002", "trk-001"}));
        QVERIFY(missing->isVisible());
    }

    void tagMenuFiltersAndClears()
    {
        QVERIFY(openWith({SavedList{.name = favourites, .trackIDs = {}}}));
        QQuickItem *menuButton = item(QStringLiteral("tagMenuButton"));
        QCOMPARE(menuButton->property("text").toString(), QStringLiteral("タグを選ぶ"));
        QVERIFY(choose(QStringLiteral("tagMenuButton"), QStringLiteral("tag_雨")));
        QCOMPARE(menuButton->property("text").toString(), QStringLiteral("雨"));
        QStringList expected;
        // Worked out from the loaded catalog, in its order, so the test does not hard-code which
        // tracks carry the tag. At least two are required, or the order would go unproven.
        for (const WebTrack &track : radio()->tracks())
            if (track.tags.contains(QStringLiteral("雨")))
                expected << track.id;
        QVERIFY(expected.size() >= 2);
        QCOMPARE(rows(), expected);

        // A tag and a query that match nothing together.
        QVERIFY(type(QStringLiteral("searchField"), QStringLiteral("オルゴール")));
        // Each condition alone finds something: the tag at least two tracks, the word trk-013, as
        // shown below. No rows therefore means both must match.
        QCOMPARE(rows(), QStringList());
        QVERIFY(item(QStringLiteral("emptyResults"))->isVisible());

        // Clearing the tag leaves the search text in force, so one track is left and not the whole
        // catalog.
        QVERIFY(choose(QStringLiteral("tagMenuButton"), QStringLiteral("tagNone")));
        QCOMPARE(menuButton->property("text").toString(), QStringLiteral("タグを選ぶ"));
        QCOMPARE(rows(), QStringList{"trk-013"});
    }

    // The tag menu holds more entries than the window has room for: it stays inside the window
    // with a list that scrolls and shows its scroll bar, drawn in the night's colours at night.
    void tagMenuStaysInTheWindowAndScrolls()
    {
        QVERIFY(openWith({SavedList{.name = favourites, .trackIDs = {}}}));
        // Minute 60 of the day is one in the morning. The darkness check on the menu's background
        // below depends on it.
        m_screen->home->preview(60);
        m_screen->home->commitPreview();
        QObject *menu = nullptr;
        QQuickItem *list = nullptr;
        openTagMenu(menu, list);
        if (QTest::currentTestFailed())
            return;
        // Scene coordinates start at the window's top left corner, so the box can be compared with
        // the window's height directly.
        const QRectF box = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        QVERIFY2(box.top() >= 0 && box.bottom() <= m_screen->window->height(),
                 qPrintable(QStringLiteral("%1–%2").arg(box.top()).arg(box.bottom())));
        // The content must be taller than the view, otherwise there would be nothing to scroll and
        // the bar would prove little.
        QVERIFY(list->property("contentHeight").toReal() > list->height());
        QVERIFY(list->property("interactive").toBool());
        QQuickItem *bar = ScreenHarness::find(list, QStringLiteral("menuScrollBar"));
        // The bar may be a child of the list or stand beside it under the same parent, so both
        // places are searched.
        if (!bar)
            bar = ScreenHarness::find(list->parentItem(), QStringLiteral("menuScrollBar"));
        QVERIFY(bar && bar->isVisible());
        auto *surface = qobject_cast<QQuickItem *>(menu->property("background").value<QObject *>());
        QVERIFY(surface);
        // Lightness runs from 0 to 255, so a value under 100 is a dark surface. The colour's name
        // is printed on failure.
        QVERIFY2(surface->property("color").value<QColor>().lightness() < 100,
                 qPrintable(surface->property("color").value<QColor>().name()));

        QTest::keyClick(m_screen->window, Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("opened").toBool());
    }

    // Every tag can be reached in the menu from the wheel and from the keyboard: the last entry
    // comes into view inside the window.
    void tagMenuReachesItsLastEntry_data()
    {
        QTest::addColumn<bool>("wheel");
        QTest::newRow("wheel") << true;
        QTest::newRow("Down arrow") << false;
    }

    void tagMenuReachesItsLastEntry()
    {
        QFETCH(bool, wheel);
        QVERIFY(openWith({SavedList{.name = favourites, .trackIDs = {}}}));
        QObject *menu = nullptr;
        QQuickItem *list = nullptr;
        openTagMenu(menu, list);
        if (QTest::currentTestFailed())
            return;
        // Guards the test itself: a short menu would show its last entry without scrolling.
        const int count = menu->property("count").toInt();
        QVERIFY2(count > 40, qPrintable(QString::number(count)));
        QQuickItem *last = nullptr;
        // itemAt is called by name because the menu is held as a plain QObject. Indexes start at
        // 0, so the last entry is count - 1.
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, last),
                                  Q_ARG(int, count - 1));
        QVERIFY(last);
        // Clipped to the window, so an entry inside the list but beyond the window's edge does not
        // count as shown.
        const QRectF box = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()))
                               .intersected(QRectF(QPointF(0, 0), m_screen->window->size()));
        // The entry's place is mapped again on each call, since it moves as the list scrolls. The
        // whole entry has to fit in the box; a part is not enough.
        const auto lastShown = [&] {
            const QRectF entry = last->mapRectToScene(QRectF(0, 0, last->width(), last->height()));
            return last->isVisible() && box.contains(entry);
        };
        // The entry must start out of view, or the scrolling below would prove nothing.
        QVERIFY(!lastShown());

        if (wheel) {
            // Notches of a mouse wheel turned towards the listener, over the list.
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    // The macro evaluates its expression again and again, so each try sends one
                    // more notch and then looks. An angle of -120 is one ordinary wheel step
                    // downwards.
                    QWheelEvent notch(box.center(), m_screen->window->mapToGlobal(box.center()),
                                      QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                      Qt::NoScrollPhase, false);
                    // Stamped as the display stamps it: a list judges the turn by the time
                    // between notches.
                    notch.setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch()));
                    QCoreApplication::sendEvent(m_screen->window, &notch);
                    return lastShown();
                }(),
                15000);
        } else {
            // With nothing highlighted at first, the first Down lands on index 0, so count presses
            // end on count - 1.
            for (int i = 0; i < count; ++i)
                QTest::keyClick(m_screen->window, Qt::Key_Down);
            QCOMPARE(menu->property("currentIndex").toInt(), count - 1);
            QVERIFY(last->property("highlighted").toBool());
            // Waited for, because the list may still be moving after the last key has been
            // handled.
            QTRY_VERIFY(lastShown());
        }
        QTest::keyClick(m_screen->window, Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("opened").toBool());
    }

    void rowShowsSixTagsAndLength()
    {
        QVERIFY(openWith({}));
        // Rows are made as they come into view: the last track is found by searching.
        QVERIFY(!row("trk-many"));
        QVERIFY(type(QStringLiteral("searchField"), QStringLiteral("八つ")));
        QTRY_VERIFY(row("trk-many"));
        // The first six of the eight tags, in the catalog's order; the seventh and eighth are left
        // out.
        QCOMPARE(rowPart("trk-many", "rowTags")->property("text").toString(),
                 QStringLiteral("一 · 二 · 三 · 四 · 五 · 六"));
        QCOMPARE(rowPart("trk-many", "rowLength")->property("text").toString(),
                 QStringLiteral("0:40"));
    }

    void makingAList()
    {
        QVERIFY(openWith({SavedList{.name = favourites, .trackIDs = {}}}));
        QQuickItem *create = item(QStringLiteral("createListButton"));
        QVERIFY(!create->isEnabled());
        // Spaces alone count as an empty name, so the button stays off.
        QVERIFY(type(QStringLiteral("newListField"), QStringLiteral("   ")));
        QVERIFY(!create->isEnabled());

        // One character over the limit of 60.
        const QString tooLong = QString(61, QChar(u'長'));
        QQuickItem *field = item(QStringLiteral("newListField"));
        // Emptied directly, because type() would add the new text to the spaces already there.
        field->setProperty("text", QString());
        QVERIFY(type(QStringLiteral("newListField"), tooLong));
        // Length is not judged by the button: it is on for any name that is not blank, and the
        // press brings the notice instead.
        QVERIFY(create->isEnabled());
        QVERIFY(m_screen->click(QStringLiteral("createListButton")));
        QCOMPARE(item(QStringLiteral("libraryNotice"))->property("text").toString(),
                 QStringLiteral("リスト名は1〜60文字で入力してください。"));
        QVERIFY(item(QStringLiteral("libraryNotice"))->isVisible());
        // The refused name stays in the field so that it can be shortened, and nothing is saved.
        QCOMPARE(field->property("text").toString(), tooLong);
        QCOMPARE(saved().size(), 1);

        field->setProperty("text", QString());
        QVERIFY(type(QStringLiteral("newListField"), QStringLiteral("  夜の曲 ")));
        QVERIFY(m_screen->click(QStringLiteral("createListButton")));
        QCOMPARE(saved().size(), 2);
        // The spaces around the name are trimmed before it is stored.
        QCOMPARE(saved().last().name, QStringLiteral("夜の曲"));
        QCOMPARE(field->property("text").toString(), QString());
        // The new list is the chosen one; the earlier notice is gone.
        QCOMPARE(item(QStringLiteral("listPicker"))->property("text").toString(),
                 QStringLiteral("夜の曲"));
        QCOMPARE(item(QStringLiteral("libraryNotice"))->property("text").toString(), QString());
        QVERIFY(!item(QStringLiteral("libraryNotice"))->isVisible());
        // The row's mark acts on the chosen list, so the track must land in the new list while the
        // first stays empty.
        QVERIFY(press(rowPart("trk-003", "rowToggle")));
        QCOMPARE(saved().last().trackIDs, QStringList{"trk-003"});
        QCOMPARE(saved().first().trackIDs, QStringList());
    }

    void renamingAndDeleting()
    {
        const SavedList first{.name = favourites, .trackIDs = {}};
        const SavedList second{.name = QStringLiteral("朝"), .trackIDs = {}};
        const SavedList third{.name = QStringLiteral("夜"), .trackIDs = {}};
        QVERIFY(openWith({first, second, third}));
        // The choices are numbered from 0, so listChoice1 is the second list.
        QVERIFY(choose(QStringLiteral("listPicker"), QStringLiteral("listChoice1")));
        QCOMPARE(item(QStringLiteral("listPicker"))->property("text").toString(),
                 QStringLiteral("朝"));

        QVERIFY(m_screen->click(QStringLiteral("renameButton")));
        QTRY_VERIFY(shown(QStringLiteral("renameField")));
        QQuickItem *field = item(QStringLiteral("renameField"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("朝"));
        QTRY_VERIFY(field->hasActiveFocus());
        // End puts the cursor after the old name and drops any selection, so the committed text is
        // appended: 朝 becomes 朝の光.
        QTest::keyClick(m_screen->window, Qt::Key_End);
        commit(m_screen->window, QStringLiteral("の光"));
        QVERIFY(m_screen->click(QStringLiteral("renameSave")));
        QTRY_VERIFY(!shown(QStringLiteral("renameField")));
        // Still at index 1: renaming does not move a list.
        QCOMPARE(saved()[1].name, QStringLiteral("朝の光"));
        QCOMPARE(item(QStringLiteral("listPicker"))->property("text").toString(),
                 QStringLiteral("朝の光"));

        // Cancelling the delete question keeps the list.
        QVERIFY(m_screen->click(QStringLiteral("deleteButton")));
        QTRY_VERIFY(shown(QStringLiteral("deleteCancel")));
        QVERIFY(m_screen->click(QStringLiteral("deleteCancel")));
        QTRY_VERIFY(!shown(QStringLiteral("deleteConfirm")));
        QCOMPARE(saved().size(), 3);

        // Deleting the chosen list chooses the first remaining one, then none after the last.
        QVERIFY(m_screen->click(QStringLiteral("deleteButton")));
        QTRY_VERIFY(shown(QStringLiteral("deleteConfirm")));
        QVERIFY(m_screen->click(QStringLiteral("deleteConfirm")));
        // The dialog must be gone before the next click, which it could otherwise take.
        QTRY_VERIFY(!shown(QStringLiteral("deleteConfirm")));
        QCOMPARE(saved().size(), 2);
        QCOMPARE(item(QStringLiteral("listPicker"))->property("text").toString(), favourites);
        // Two lists remain here, so the rounds leave 1 and then 0. The second round can press the
        // button only because the sheet chose another list after the first; with none chosen it is
        // off.
        for (int left = 1; left >= 0; --left) {
            QVERIFY(m_screen->click(QStringLiteral("deleteButton")));
            QTRY_VERIFY(shown(QStringLiteral("deleteConfirm")));
            QVERIFY(m_screen->click(QStringLiteral("deleteConfirm")));
            QTRY_VERIFY(!shown(QStringLiteral("deleteConfirm")));
            QCOMPARE(saved().size(), left);
        }
        QCOMPARE(item(QStringLiteral("listPicker"))->property("text").toString(),
                 QStringLiteral("リストを選ぶ"));
        QVERIFY(!item(QStringLiteral("deleteButton"))->isEnabled());
    }

    void reopeningStartsAfresh()
    {
        const SavedList first{.name = favourites, .trackIDs = {"trk-001"}};
        // The id made with the list is saved along with it, so second.id names the same list in
        // the radio later on.
        const SavedList second{.name = QStringLiteral("夜"), .trackIDs = {"trk-002"}};
        QVERIFY(openWith({first, second}));
        QVERIFY(type(QStringLiteral("searchField"), QStringLiteral("雨")));
        // Search text and list filter are both set here so that the reopened sheet can be seen to
        // have dropped them.
        QVERIFY(m_screen->click(QStringLiteral("showList")));
        QVERIFY(m_screen->click(QStringLiteral("closeLibrary")));
        QVERIFY(closed());

        // The radio's selected list is the one the sheet starts with.
        radio()->selectList(second.id);
        QVERIFY(showSheet());
        QCOMPARE(item(QStringLiteral("searchField"))->property("text").toString(), QString());
        QCOMPARE(item(QStringLiteral("listPicker"))->property("text").toString(),
                 QStringLiteral("夜"));
        // With the filter still on there would be a single row, as the list holds only trk-002.
        QCOMPARE(rows().size(), radio()->tracks().size());
        QVERIFY(!rowPart("trk-002", "rowUp")->isVisible());
        m_screen->key(Qt::Key_Escape);
        QVERIFY(closed());
    }

    void playingARowOrAList()
    {
        const SavedList empty{.name = favourites, .trackIDs = {}};
        const SavedList night{.name = QStringLiteral("夜"), .trackIDs = {"trk-026", "trk-002"}};
        QVERIFY(openWith({empty, night}));
        // A chosen list is not enough; it must also hold a track.
        QVERIFY(!item(QStringLiteral("playListButton"))->isEnabled());

        // All tracks shown: the row plays without changing the selection.
        QVERIFY(press(rowPart("trk-005", "rowPlay")));
        QVERIFY(closed());
        // running() is already true right after the press, before any sound has arrived;
        // isPlaying() is waited for at the end.
        QVERIFY(radio()->running());
        QCOMPARE(radio()->current()->id, QStringLiteral("trk-005"));
        // The picker shows a list, but that choice belongs to the sheet and does not reach the
        // radio by playing from all tracks.
        QVERIFY(!radio()->selectedListID());

        // Only the list shown: its row selects the list.
        QVERIFY(showSheet());
        QVERIFY(choose(QStringLiteral("listPicker"), QStringLiteral("listChoice1")));
        QVERIFY(m_screen->click(QStringLiteral("showList")));
        QVERIFY(press(rowPart("trk-002", "rowPlay")));
        QVERIFY(closed());
        QCOMPARE(radio()->selectedListID(), std::optional<QString>(night.id));
        QCOMPARE(radio()->current()->id, QStringLiteral("trk-002"));

        QVERIFY(showSheet());
        // Stopped first, so that running() below can only come from the list button.
        radio()->stop();
        QCOMPARE(item(QStringLiteral("listPicker"))->property("text").toString(),
                 QStringLiteral("夜"));
        QVERIFY(m_screen->click(QStringLiteral("playListButton")));
        QVERIFY(closed());
        QVERIFY(radio()->running());
        QCOMPARE(radio()->selectedListID(), std::optional<QString>(night.id));
        // Either of the two tracks will do; the test does not fix which one the list starts with.
        QVERIFY(night.trackIDs.contains(radio()->current()->id));
        // Sound needs the track to come from the site first, hence the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(radio()->isPlaying(), 30000);
        radio()->stop();
    }
};

// Runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last. The moc file is included after it because the Q_OBJECT class is declared
// in this source file.
QTEST_MAIN(TestLibrarySheet)
#include "tst_librarysheet.moc"
