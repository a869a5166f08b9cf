// The scene sheet over the real window: which entries it offers for the stored lists, which one
// carries the check mark, and that choosing selects without playing and closes the sheet.
#include "ScreenHarness.h"
#include "SiteControl.h"

#include "radio/StreamingModel.h"
#include "storage/PreferencesStore.h"

#include <QFile>
#include <QtTest>

namespace {

const QString catalogPath = QStringLiteral("/?ebrin_catalog=1");
const QString favourites = QStringLiteral("お気に入り");

// An entry without a mark and one whose mark is hidden both count as not marked.
bool marked(QQuickItem *button)
{
    QQuickItem *mark = ScreenHarness::find(button, QStringLiteral("checkMark"));
    return mark && mark->isVisible();
}

} // namespace

class TestSceneSheet : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;
    SiteControl m_site;

    // A window on a fresh data root holding `lists` (and the site's catalog unless `empty`).
    static std::unique_ptr<ScreenHarness> openWith(const QList<SavedList> &lists,
                                                   bool empty = false)
    {
        // The caller owns the window. Any failed step gives nullptr, which each test checks before
        // using it.
        auto screen = std::make_unique<ScreenHarness>();
        Preferences preferences;
        preferences.playlists = lists;
        // Saved before open(), so that the window finds these lists when it starts.
        PreferencesStore(screen->data.path()).save(preferences);
        if (!empty) {
            const QString source = qEnvironmentVariable("ORVANE_SITE_DIR") + "/ebrin-catalog.json";
            // QFile::copy does not overwrite, which suits a fresh folder: a false here means the
            // catalog was not put in place.
            if (!QFile::copy(source, screen->data.filePath(QStringLiteral("catalog.json"))))
                return nullptr;
        }
        if (!screen->open())
            return nullptr;
        return screen;
    }

    // True only once the sheet can be seen. The item is looked up again on each round, because it
    // is not in the window while the sheet is closed.
    static bool showSheet(ScreenHarness &screen)
    {
        if (!screen.click(QStringLiteral("sceneButton")))
            return false;
        return QTest::qWaitFor([&] {
            QQuickItem *sheet = screen.item(QStringLiteral("SceneSheet"));
            return sheet && sheet->isVisible();
        });
    }

    // Every scene entry that shows its check mark, by object name.
    static QStringList marks(ScreenHarness &screen)
    {
        // Filled in tree order, parents before their children. The sheet must be open when this is
        // called, since the walk starts at its item.
        QStringList names;
        QQuickItem *sheet = screen.item(QStringLiteral("SceneSheet"));
        // A std::function, because the lambda has to call itself by name.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            for (QQuickItem *child : item->childItems()) {
                const QString name = child->objectName();
                // Only entries are asked for a mark; other items are just passed through on the
                // way down.
                if ((name.startsWith(QLatin1String("scene_")) ||
                     name == QLatin1String("favoritesButton")) &&
                    child->isVisible() && marked(child))
                    names << name;
                walk(child);
            }
        };
        walk(sheet);
        return names;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(SiteControl::available());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
        // The site's catalog never arrives: each window keeps the catalog it was given.
        QVERIFY(m_site.setRules({QJsonObject{{"path", catalogPath}, {"status", 503}}}));
    }

    void cleanupTestCase() { m_site.reset(); }

    // The button is offered when exactly one list has the name. None gives one note, two or more
    // give the other.
    void favouritesEntry_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("note");
        // An empty note expects both notes to be hidden, as neither object name equals it.
        QTest::newRow("first run") << QStringList{favourites} << true << QString();
        QTest::newRow("renamed") << QStringList{QStringLiteral("好きな曲")} << false
                                 << QStringLiteral("noFavoritesNote");
        QTest::newRow("none at all") << QStringList{} << false << QStringLiteral("noFavoritesNote");
        QTest::newRow("two of them") << QStringList{favourites, QStringLiteral("夜"), favourites}
                                     << false << QStringLiteral("duplicateFavoritesNote");
        // Names are compared as stored: a trailing space is another name.
        QTest::newRow("near miss")
            << QStringList{favourites + " "} << false << QStringLiteral("noFavoritesNote");
    }

    void favouritesEntry()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, active);
        QFETCH(QString, note);
        QList<SavedList> lists;
        // No id is given here. The test reads it back from the same objects that were saved, to
        // compare it with the selection.
        for (const QString &name : names)
            lists.append(SavedList{.name = name, .trackIDs = {}});
        auto screen = openWith(lists);
        QVERIFY(screen);
        QVERIFY(showSheet(*screen));

        // Button and plain text stand in for each other: exactly one of them is visible in each
        // row.
        QCOMPARE(screen->item(QStringLiteral("favoritesButton"))->isVisible(), active);
        QCOMPARE(screen->item(QStringLiteral("favoritesText"))->isVisible(), !active);
        for (const QString name :
             {QStringLiteral("noFavoritesNote"), QStringLiteral("duplicateFavoritesNote")})
            QCOMPARE(screen->item(name)->isVisible(), name == note);

        // The inactive text does nothing when pressed.
        if (!active) {
            // The press must leave the sheet open and select nothing, so both are checked straight
            // after it. The rest of the test is about the working button.
            QVERIFY(screen->click(QStringLiteral("favoritesText")));
            QVERIFY(screen->item(QStringLiteral("SceneSheet")));
            QVERIFY(!screen->home->radio()->selectedListID());
            return;
        }
        QVERIFY(screen->click(QStringLiteral("favoritesButton")));
        // Compared as an optional, so that no selection at all fails here instead of being read as
        // an empty id.
        QCOMPARE(screen->home->radio()->selectedListID(), std::optional<QString>(lists.first().id));
        QVERIFY(!screen->home->radio()->running());
        // Closing removes the sheet from the window rather than only hiding it, hence the check
        // for no item.
        QTRY_VERIFY(!screen->item(QStringLiteral("SceneSheet")));
        QCOMPARE(screen->screen()->property("showScenes").toBool(), false);

        // The sheet is opened afresh, so the mark has to come from the stored selection and not
        // from the press.
        QVERIFY(showSheet(*screen));
        QCOMPARE(marks(*screen), QStringList{QStringLiteral("favoritesButton")});
    }

    void checkMarkFollowsTheSelection()
    {
        const SavedList mine{.name = favourites, .trackIDs = {}};
        const SavedList night{.name = QStringLiteral("夜"),
                              .trackIDs = {QStringLiteral("trk-001")}};
        auto screen = openWith({mine, night});
        QVERIFY(screen);
        StreamingModel *radio = screen->home->radio();

        QVERIFY(showSheet(*screen));
        // Before anything is chosen a scene is selected, not a list, even though a favourites list
        // exists. Its entry name is built from the model's own id.
        QCOMPARE(marks(*screen), QStringList{QStringLiteral("scene_") + radio->selectedSceneID()});
        QVERIFY(screen->click(QStringLiteral("closeScenes")));
        QTRY_VERIFY(!screen->item(QStringLiteral("SceneSheet")));

        // Another list than the favourites: nothing here is the selection.
        radio->selectList(night.id);
        QVERIFY(showSheet(*screen));
        // The scene marked a moment ago must lose its mark too, so the expected list is empty.
        QCOMPARE(marks(*screen), QStringList());

        QVERIFY(screen->click(QStringLiteral("scene_tag:冬")));
        // A scene and a list exclude each other: choosing the scene also clears the list selected
        // above.
        QCOMPARE(radio->selectedSceneID(), QStringLiteral("tag:冬"));
        QVERIFY(!radio->selectedListID());
        QVERIFY(!radio->running());
        QTRY_VERIFY(!screen->item(QStringLiteral("SceneSheet")));
        // The name shown is the scene's title, which is not the tag in its id: "tag:冬" reads as
        // 冬の静けさ.
        QCOMPARE(screen->home->selectionName(), QStringLiteral("冬の静けさ"));

        QVERIFY(showSheet(*screen));
        QCOMPARE(marks(*screen), QStringList{QStringLiteral("scene_tag:冬")});
        // Escape closes the sheet and clears its flag; nothing else changes.
        screen->key(Qt::Key_Escape);
        QTRY_VERIFY(!screen->item(QStringLiteral("SceneSheet")));
        QCOMPARE(screen->screen()->property("showScenes").toBool(), false);
        QCOMPARE(radio->selectedSceneID(), QStringLiteral("tag:冬"));
    }

    void emptyCatalogStillOffersEveryScene()
    {
        // With true no catalog file is copied, and the site answers 503 for the whole run, so the
        // track list stays empty.
        auto screen = openWith({SavedList{.name = favourites, .trackIDs = {}}}, true);
        QVERIFY(screen);
        QVERIFY(screen->home->radio()->tracks().isEmpty());
        QVERIFY(showSheet(*screen));

        const QStringList ids{"all",      "latest",         "tag:春",     "tag:夏",
                              "tag:秋",   "tag:冬",         "tag:ホラー", "tag:明るい",
                              "tag:暗い", "tag:クリスマス", "tag:和風"};
        QStringList shown;
        // Collected in the order of ids, so the comparison tells which entries are there. Their
        // placing is checked separately below.
        for (const QString &id : ids) {
            QQuickItem *button = screen->item(QStringLiteral("scene_") + id);
            if (button && button->isVisible())
                shown << id;
        }
        QCOMPARE(shown, ids);
        // The grid has three columns.
        QQuickItem *spring = screen->item(QStringLiteral("scene_tag:春"));
        QQuickItem *winter = screen->item(QStringLiteral("scene_tag:冬"));
        // Counting from 0, spring is entry 2 and winter entry 5. With three columns both fall in
        // column 2 (2 % 3 and 5 % 3), in rows 0 and 1, so x is equal and y is greater.
        QCOMPARE(winter->mapToScene({}).x(), spring->mapToScene({}).x());
        QVERIFY(winter->mapToScene({}).y() > spring->mapToScene({}).y());

        // Starts from a known other scene, so that the press on "latest" has to change the
        // selection to pass.
        screen->home->radio()->selectScene(SceneChoice::all());
        QVERIFY(screen->click(QStringLiteral("scene_latest")));
        QCOMPARE(screen->home->radio()->selectedSceneID(), QStringLiteral("latest"));
        QTRY_VERIFY(!screen->item(QStringLiteral("SceneSheet")));
    }
};

// The variant with a GUI application, which the real window needs.
QTEST_MAIN(TestSceneSheet)
#include "tst_scenesheet.moc"
