// The radio model's state: construction from stored files, selection rules and the list, rating
// and clock operations with their saving.
#include "FakeClock.h"
#include "FakeNetworkPlayer.h"
#include "RadioFixture.h"

#include "common/SystemEvents.h"
#include "radio/CatalogCache.h"
#include "radio/CatalogFetcher.h"
#include "radio/StreamingModel.h"
#include "radio/WebPolicy.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {
// Lets the process map at most `extra` more bytes than it has mapped now.
class AddressSpaceLimit
{
public:
    // The kernel gives VmSize in kB, hence the factor 1024. With "VmSize: 204800 kB" and an extra
    // of 1 GiB the limit becomes 209715200 + 1073741824 = 1283457024 bytes. If the status file
    // cannot be opened, no limit is set.
    explicit AddressSpaceLimit(qint64 extra)
    {
        ::getrlimit(RLIMIT_AS, &m_old);
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmSize:")) {
                // Only the soft limit changes. The hard limit stays as it was, so the destructor
                // may raise the soft one again without privileges.
                rlimit limited = m_old;
                limited.rlim_cur =
                    rlim_t(line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024 + extra);
                ::setrlimit(RLIMIT_AS, &limited);
            }
        }
    }
    // The limit holds for the whole process, not just for one thread, so it has to end with the
    // scope that set it or later tests would run under it.
    ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &m_old); }

private:
    rlimit m_old{};
};

// A refresh's client whose requests never answer.
class QuietFetcher final : public CatalogFetcher
{
public:
    // The completion is dropped without a call, so a refresh that gets this far stays in its
    // loading state for the test to look at.
    void get(const QUrl &, Completion) override {}
    void cancel() override {}
};
} // namespace

// Each test writes the files it needs, builds a model over them with makeModel() and then checks
// the model's state, its texts and the files. Several tests build a second model on the same
// folder to see what a new run would read back. The clock, the system events and the player
// factory are members, so they are shared by the tests and outlive the models, which are locals.
class TestStreamingModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    FakeClock m_clock;
    SystemEvents m_events;
    FakeNetworkPlayerFactory m_players;

    // A subfolder that does not exist at first, so a test can tell whether the model created it.
    QString root() const { return m_dir->path() + QStringLiteral("/Velorin"); }
    QString path(const char *name) const { return root() + QLatin1Char('/') + QLatin1String(name); }

    // The clock and the events are passed by address and have to outlive the model. The flag also
    // decides whether the model reacts to willSleep, as the two sleep tests show.
    std::unique_ptr<StreamingModel> makeModel(bool automaticTimer = false)
    {
        auto model = std::make_unique<StreamingModel>(root(), automaticTimer, &m_clock, &m_events);
        model->setPlayerFactory(m_players.factory());
        return model;
    }

    QStringList idsOf(const QList<WebTrack> &tracks)
    {
        QStringList ids;
        for (const WebTrack &t : tracks)
            ids.append(t.id);
        return ids;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row. Replacing the
    // pointer deletes the previous folder, so no row sees files that another one wrote.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void firstStartHasDefaultsAndWritesNothing()
    {
        auto model = makeModel();
        QCOMPARE(model->preferences().volume, 0.25f);
        QCOMPARE(model->preferences().playlists.size(), 1);
        QCOMPARE(model->preferences().playlists.first().name, QStringLiteral("お気に入り"));
        QVERIFY(model->ratingPreferences().enabled);
        QVERIFY(model->tracks().isEmpty());
        QCOMPARE(model->status(), QStringLiteral("曲の一覧を読み込んでいます…"));
        QCOMPARE(model->notice(), QString());
        QCOMPARE(model->selectedSceneID(), QStringLiteral("latest"));
        QCOMPARE(model->scenes().size(), 11);
        // Not even the folder may appear: reading defaults must not count as a change to save.
        QVERIFY(!QFileInfo::exists(root()));
    }

    // The value is clamped when it is read: 1.7 is used as 1.0 and -0.3 as 0.0. The file has to
    // stay the same byte for byte, since loading alone is no reason to write.
    void storedVolumeIsClampedInMemoryOnly_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<float>("used");
        QTest::newRow("above one") << QByteArray("1.7") << 1.0f;
        QTest::newRow("below zero") << QByteArray("-0.3") << 0.0f;
        QTest::newRow("inside") << QByteArray("0.5") << 0.5f;
    }
    void storedVolumeIsClampedInMemoryOnly()
    {
        QFETCH(QByteArray, stored);
        QFETCH(float, used);
        const QByteArray file = "{\"schemaVersion\":1,\"volume\":" + stored + ",\"playlists\":[]}";
        writeFile(path("playlists.json"), file);
        auto model = makeModel();
        QCOMPARE(model->preferences().volume, used);
        QCOMPARE(readFile(path("playlists.json")), file);
    }

    void cachedCatalogIsAdoptedWithItsDate()
    {
        writeFile(path("catalog.json"), fixtureCatalog(plainTracks({"a", "b"}, {"春"})));
        // Taken before the model exists, so a rewrite of the file during construction would show
        // up as a different date.
        const QDateTime modified = QFileInfo(path("catalog.json")).lastModified();
        auto model = makeModel();
        QCOMPARE(idsOf(model->tracks()), QStringList({"a", "b"}));
        QCOMPARE(model->status(),
                 QStringLiteral("前回の曲一覧です。再生にはネット接続が必要です。"));
        QCOMPARE(model->catalogDate(), modified);
        QCOMPARE(model->tags(), QStringList({"春"}));
    }

    void cachedCatalogReadInBackground()
    {
        // The application's way: the window does not wait for the list, and a refresh asked for
        // meanwhile starts only once the cached list is in (so the fetched one lands on top).
        writeFile(path("catalog.json"), fixtureCatalog(plainTracks({"a", "b"}, {"春"})));
        const QDateTime modified = QFileInfo(path("catalog.json")).lastModified();
        CatalogCache::setReadInBackground(true);
        // The switch is static and applies to later models too. The guard also runs when a failed
        // check returns early; without it the tests that expect their tracks right after
        // construction would fail as well.
        const auto restore = qScopeGuard([] { CatalogCache::setReadInBackground(false); });
        auto model = makeModel();
        int fetches = 0;
        model->setCatalogFetcherFactory([&] {
            ++fetches;
            return std::make_unique<QuietFetcher>();
        });
        // Nothing is read before the first refresh asks for it.
        QTest::qWait(100);
        QVERIFY(model->tracks().isEmpty());
        model->refresh();
        // The refresh has been asked for, but it is held back behind the cached list: no fetcher
        // has been made and the model does not report loading yet.
        QCOMPARE(fetches, 0);
        QVERIFY(!model->loadingCatalog());

        // Keeps the event loop running until the background reading has delivered. The held
        // refresh then starts once, and it stays in loading because its fetcher does not answer.
        QTRY_COMPARE(idsOf(model->tracks()), QStringList({"a", "b"}));
        QCOMPARE(model->catalogDate(), modified);
        QCOMPARE(model->tags(), QStringList({"春"}));
        QCOMPARE(fetches, 1);
        QVERIFY(model->loadingCatalog());

        // Going away while a reading is under way is safe.
        auto gone = makeModel();
        gone->setCatalogFetcherFactory([] { return std::make_unique<QuietFetcher>(); });
        gone->refresh();
        // Destroys the model right after the refresh was asked for, before the event loop runs
        // again.
        gone.reset();
    }

    void invalidCachedCatalogIsIgnored()
    {
        QList<FixtureTrack> tracks = plainTracks({"a", "b"});
        tracks[1].previewPath = QString(); // valid path, but point it elsewhere below
        QByteArray bytes = fixtureCatalog(tracks);
        // Only b's address loses its https, yet the checks below expect a to be gone too: one bad
        // track refuses the whole catalog, and the status and date stay as if there were no file.
        bytes.replace("https://" ORVANE_SITE_HOST "/audio/b.mp3",
                      "http://" ORVANE_SITE_HOST "/audio/b.mp3");
        writeFile(path("catalog.json"), bytes);
        auto model = makeModel();
        QVERIFY(model->tracks().isEmpty());
        QCOMPARE(model->status(), QStringLiteral("曲の一覧を読み込んでいます…"));
        QVERIFY(!model->catalogDate().isValid());
    }

    // Each kind fails in its own way for a reader that just opens the path: a FIFO without a
    // writer blocks on opening, /dev/zero has no end, and the large file is a catalog that would
    // otherwise be accepted.
    void cachedCatalogThatIsNoPlainFileIsIgnored_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("one byte over the limit") << "oversized";
    }

    void cachedCatalogThatIsNoPlainFileIsIgnored()
    {
        QFETCH(QString, kind);
        // mkfifo() and symlink() do not create parent folders.
        QVERIFY(QDir().mkpath(root()));
        const QByteArray file = QFile::encodeName(path("catalog.json"));
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(file.constData(), 0644), 0);
        } else if (kind == QLatin1String("zero")) {
            QCOMPARE(::symlink("/dev/zero", file.constData()), 0);
        } else {
            // Valid but for its size: only the limit can refuse it.
            const QByteArray catalog = fixtureCatalog(plainTracks({"a"}));
            // JSON allows trailing blanks, so the padding keeps the document valid while its size
            // reaches exactly maxDocumentBytes + 1.
            writeFile(path("catalog.json"),
                      catalog + QByteArray(WebPolicy::maxDocumentBytes + 1 - catalog.size(), ' '));
        }

        // On its own thread and with room for no more than a few documents, so that a read that
        // blocks or never ends fails here instead of hanging or exhausting the machine.
        const AddressSpaceLimit limit(qint64(1) << 30);
        // The thread is detached and may still be blocked when the wait gives up, so it must not
        // refer to this function's locals. It shares ownership of the promise and has its own copy
        // of the folder name.
        auto reading = std::make_shared<std::promise<bool>>();
        std::future<bool> found = reading->get_future();
        std::thread([reading, folder = root()] {
            reading->set_value(CatalogCache::read(folder).catalog.has_value());
        }).detach();
        // A join would hang along with the reader. qFatal() ends the process, because a stuck
        // thread cannot be stopped and would stay around for the remaining tests.
        if (found.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            qFatal("reading a cached catalog that is a %s did not end within 10 s",
                   qPrintable(kind));
        QVERIFY(!found.get());
    }

    // Version 2 is a well-formed document that the model does not accept, and "not json" does not
    // parse at all; both have to lead to the same protection. The preferences in use are then the
    // defaults, which is why the volume is 0.25 and not the 0.5 in the file.
    void unreadableFilesAreProtectedAndNeverTouched()
    {
        const QByteArray badPrefs = "{\"schemaVersion\":2,\"volume\":0.5,\"playlists\":[]}";
        const QByteArray badRatings = "not json";
        writeFile(path("playlists.json"), badPrefs);
        writeFile(path("ratings.json"), badRatings);
        // With "a" in the catalog, the rating further down is refused because of the protection
        // and not because the track is unknown.
        writeFile(path("catalog.json"), fixtureCatalog(plainTracks({"a"})));
        auto model = makeModel();
        QVERIFY(model->storageBlocked());
        QVERIFY(model->ratingsStorageBlocked());
        QVERIFY(!model->ratingsEnabled());
        // Both files are blocked and there is one notice: the one about ratings wins. The next
        // test shows the text for blocked preferences alone.
        QCOMPARE(model->notice(),
                 QStringLiteral("好みの保存データを開けません。上書きせず保護しています。"));

        // Whatever the listener does, both files stay as they were.
        QVERIFY(!model->createList(QStringLiteral("夜")));
        QCOMPARE(model->notice(), QStringLiteral("保存データ保護中のため変更できません。"));
        model->setVolume(0.9f);
        QCOMPARE(model->preferences().volume, 0.25f);
        QVERIFY(!model->setEnvironment(EnvironmentPreferences()));
        model->setRating(QStringLiteral("a"), 1);
        QCOMPARE(model->notice(), QStringLiteral("好みデータを保護中のため変更できません。"));
        model->resetRatings();
        model->setRatingsEnabled(false);

        // The clock still moves for this run.
        model->setClock(300);
        QCOMPARE(model->notice(), QStringLiteral("保存データ保護中のため変更できません。"));
        QVERIFY(model->preferences().clock);
        QCOMPARE(model->preferences().clock->minute, 300);

        QCOMPARE(readFile(path("playlists.json")), badPrefs);
        QCOMPARE(readFile(path("ratings.json")), badRatings);
        // The three files written above and no others: no backup, temporary or replacement file
        // may be left in the folder, hidden ones included.
        QCOMPARE(QDir(root()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    void onlyPreferencesUnreadableShowsItsNotice()
    {
        // An empty file is not the same as a missing one. It counts as unreadable and is
        // protected, while the missing ratings file simply gives defaults.
        writeFile(path("playlists.json"), QByteArray());
        auto model = makeModel();
        QVERIFY(model->storageBlocked());
        QVERIFY(!model->ratingsStorageBlocked());
        QCOMPARE(model->notice(),
                 QStringLiteral("保存データを開けません。上書きせず保護しています。"));
    }

    // Nothing is playing here, so the text cannot depend on there having been something to stop.
    void sleepStopsWithItsTextEvenWhenStopped()
    {
        auto model = makeModel(true);
        QCOMPARE(model->running(), false);
        Q_EMIT m_events.willSleep();
        QCOMPARE(model->status(),
                 QStringLiteral("スリープで停止しました。再生ボタンで再開できます。"));
    }

    void noSleepObserverWithoutAutomaticTimer()
    {
        auto model = makeModel(false);
        Q_EMIT m_events.willSleep();
        QCOMPARE(model->status(), QStringLiteral("曲の一覧を読み込んでいます…"));
    }

    // An id is kept only if it names one of the offered scenes. "tag:ジャズ" has the right form but
    // is not among them, so it becomes "all", just as an empty id does.
    void sceneIDOutsideTheFocusedScenesFallsBackToAll_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("kept");
        QTest::newRow("season") << QStringLiteral("tag:冬") << QStringLiteral("tag:冬");
        QTest::newRow("latest") << QStringLiteral("latest") << QStringLiteral("latest");
        QTest::newRow("unknown tag scene") << QStringLiteral("tag:ジャズ") << QStringLiteral("all");
        QTest::newRow("empty") << QString() << QStringLiteral("all");
    }
    void sceneIDOutsideTheFocusedScenesFallsBackToAll()
    {
        QFETCH(QString, asked);
        QFETCH(QString, kept);
        auto model = makeModel();
        model->setSelectedSceneID(asked);
        QCOMPARE(model->selectedSceneID(), kept);
    }

    void selectionNameAndModeText()
    {
        writeFile(path("catalog.json"), fixtureCatalog(plainTracks({"a"}, {"冬"})));
        auto model = makeModel();
        model->selectScene(SceneChoice::focusedScenes().at(3)); // winter
        QCOMPARE(model->selectionName(), QStringLiteral("冬の静けさ"));
        // Choosing a scene replaces the text about the cached list that the model showed after
        // construction.
        QCOMPARE(model->status(), QStringLiteral("停止中"));

        const auto id = model->createList(QStringLiteral("夜の曲"));
        QVERIFY(id);
        model->selectList(*id);
        QCOMPARE(model->selectionName(), QStringLiteral("夜の曲"));
        QCOMPARE(model->modeText(), QStringLiteral("全曲を一巡するまで重複なしでランダム再生"));
        model->setSequential(true);
        QCOMPARE(model->modeText(), QStringLiteral("リストの順番でくり返し"));

        // An unknown id is accepted as the selection. It gets a general name instead of an error,
        // and the tracks still come from the winter scene chosen above.
        model->selectList(QStringLiteral("NO-SUCH-LIST"));
        QCOMPARE(model->selectionName(), QStringLiteral("プレイリスト"));
        // A list id that names no list falls back to the scene's tracks.
        QCOMPARE(idsOf(model->selection()), QStringList({"a"}));
    }

    // toggleTrack() does not ask the catalog, so "gone" enters the list like the others. It is
    // left out only when the selection is worked out: {c, gone, a} gives {c, a}, in list order and
    // not in the catalog's order a, b, c.
    void listSelectionKeepsListOrderAndSkipsMissingTracks()
    {
        writeFile(path("catalog.json"), fixtureCatalog(plainTracks({"a", "b", "c"})));
        auto model = makeModel();
        const QString id = *model->createList(QStringLiteral("L"));
        for (const char *track : {"c", "gone", "a"})
            model->toggleTrack(QString::fromLatin1(track), id);
        model->selectList(id);
        QCOMPARE(idsOf(model->selection()), QStringList({"c", "a"}));
        // The list itself keeps the id the catalog no longer has.
        QCOMPARE(model->preferences().playlists.last().trackIDs, QStringList({"c", "gone", "a"}));
    }

    // A chosen list takes precedence over the scene, also in the text: the last row has "latest"
    // as its scene but gets the general message, not the one about updating the list of new
    // tracks.
    void emptyPoolsDoNotStart_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("emptyList");
        QTest::addColumn<QString>("status");
        QTest::newRow("latest without tracks")
            << QStringLiteral("latest") << false
            << QStringLiteral("最新曲の一覧がありません。一覧を更新してください。");
        QTest::newRow("scene without tracks")
            << QStringLiteral("tag:和風") << false
            << QStringLiteral("曲がありません。シーンを変えるか、リストに曲を追加してください。");
        QTest::newRow("empty list over latest")
            << QStringLiteral("latest") << true
            << QStringLiteral("曲がありません。シーンを変えるか、リストに曲を追加してください。");
    }
    void emptyPoolsDoNotStart()
    {
        QFETCH(QString, scene);
        QFETCH(bool, emptyList);
        QFETCH(QString, status);
        // No track carries a registration time or a 和風 tag... but "latest" fills from undated
        // tracks, so use an empty catalog for it.
        if (scene != QLatin1String("latest"))
            writeFile(path("catalog.json"), fixtureCatalog(plainTracks({"a"}, {"夏"})));
        auto model = makeModel();
        model->setSelectedSceneID(scene);
        if (emptyList)
            model->selectList(*model->createList(QStringLiteral("空")));
        model->start();
        QVERIFY(!model->running());
        QCOMPARE(model->status(), status);
        // The pool is checked before a player is made, so a refused start leaves none behind.
        QCOMPARE(model->playerCount(), 0);
    }

    // w1 is not in the spring scene, so starting it has to widen the scene to "all". It must then
    // be the current track at once, although the pool also holds s1 and s2.
    void askedTrackOutsideTheSceneSwitchesToAllAndPlaysFirst()
    {
        writeFile(path("catalog.json"),
                  fixtureCatalog({FixtureTrack{"s1", {"春"}}, FixtureTrack{"s2", {"春"}},
                                  FixtureTrack{"w1", {"冬"}}}));
        auto model = makeModel();
        model->setSelectedSceneID(QStringLiteral("tag:春"));
        WebTrack asked = model->tracks().at(2);
        model->start(asked);
        QVERIFY(model->running());
        QCOMPARE(model->selectedSceneID(), QStringLiteral("all"));
        QCOMPARE(model->current()->id, QStringLiteral("w1"));
    }

    void listNamesAreTrimmedAndLimited_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("trimmed") << QStringLiteral("  \n 雨の日 \t\n") << QStringLiteral("雨の日");
        QTest::newRow("only blanks") << QStringLiteral(" \n\t ") << QString();
        QTest::newRow("sixty") << QString(60, QLatin1Char('x')) << QString(60, QLatin1Char('x'));
        QTest::newRow("sixty-one") << QString(61, QLatin1Char('x')) << QString();
        // Each "e" with its accent is two UTF-16 units, so the string has 120 units but 60
        // characters as a reader sees them. A limit on QString::size() would refuse it. The stored
        // name must also keep the two-part form.
        const QString combining = QString(QStringLiteral("e\u0301")).repeated(60);
        QTest::newRow("combining marks count once") << combining << combining;
    }
    void listNamesAreTrimmedAndLimited()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        auto model = makeModel();
        const auto id = model->createList(name);
        if (stored.isEmpty()) {
            QVERIFY(!id);
            QCOMPARE(model->notice(), QStringLiteral("リスト名は1〜60文字で入力してください。"));
            // The one list left is the default one. A refused name changes nothing in memory and
            // writes no file.
            QCOMPARE(model->preferences().playlists.size(), 1);
            QVERIFY(!QFileInfo::exists(path("playlists.json")));
        } else {
            QVERIFY(id);
            QCOMPARE(model->preferences().playlists.last().id, *id);
            QCOMPARE(model->preferences().playlists.last().name, stored);
            // What is in memory is what a new run reads back.
            auto reread = makeModel();
            QCOMPARE(reread->preferences(), model->preferences());
        }
    }

    void listEditing()
    {
        auto model = makeModel();
        const QString id = *model->createList(QStringLiteral("L"));
        // Blank names are refused for renaming as well, and the old name stays.
        model->renameList(id, QStringLiteral("   "));
        QCOMPARE(model->preferences().playlists.last().name, QStringLiteral("L"));

        model->toggleTrack(QStringLiteral("a"), id);
        model->toggleTrack(QStringLiteral("b"), id);
        model->toggleTrack(QStringLiteral("c"), id);
        // The first toggle takes b out and the second appends it at the end, so a, b, c becomes a,
        // c, b: b does not return to its old place.
        model->toggleTrack(QStringLiteral("b"), id);
        model->toggleTrack(QStringLiteral("b"), id);
        QCOMPARE(model->preferences().playlists.last().trackIDs, QStringList({"a", "c", "b"}));

        model->moveTrack(QStringLiteral("a"), id, -1); // already first
        model->moveTrack(QStringLiteral("b"), id, +1); // already last
        model->moveTrack(QStringLiteral("x"), id, +1); // not in the list
        QCOMPARE(model->preferences().playlists.last().trackIDs, QStringList({"a", "c", "b"}));
        // A move exchanges two entries and does not shift those between them: b at index 2 and a
        // at index 0 change places, so a, c, b becomes b, c, a. Taking b out and inserting it in
        // front would give b, a, c.
        model->moveTrack(QStringLiteral("b"), id, -2);
        QCOMPARE(model->preferences().playlists.last().trackIDs, QStringList({"b", "c", "a"}));

        const QString other = *model->createList(QStringLiteral("M"));
        model->deleteList(id);
        // The default list and M remain.
        QCOMPARE(model->preferences().playlists.size(), 2);
        QCOMPARE(model->preferences().playlists.last().id, other);
    }

    // Deleting a list matters to playback only if it is the selected one. Then playback stops and
    // the selection is cleared, so no id of a deleted list stays behind.
    void deletingThePlayingListStopsAndFallsBackToTheScene()
    {
        writeFile(path("catalog.json"), fixtureCatalog(plainTracks({"a", "b"})));
        auto model = makeModel();
        const QString playing = *model->createList(QStringLiteral("P"));
        const QString other = *model->createList(QStringLiteral("O"));
        model->toggleTrack(QStringLiteral("a"), playing);
        model->selectList(playing);
        model->start();
        QVERIFY(model->running());

        model->deleteList(other);
        QVERIFY(model->running());
        model->deleteList(playing);
        QVERIFY(!model->running());
        QCOMPARE(model->status(), QStringLiteral("停止中"));
        QVERIFY(!model->selectedListID());
    }

    void failedWriteKeepsMemoryAndShowsItsNotice()
    {
        // The storage folder cannot be created: its parent is a regular file (this holds for
        // root too, unlike permissions).
        writeFile(m_dir->path() + QStringLiteral("/blocker"), "x");
        // Built directly because makeModel() uses root(). No player factory is set, as nothing is
        // played here.
        StreamingModel model(m_dir->path() + QStringLiteral("/blocker/Velorin"), false, &m_clock,
                             &m_events);
        const Preferences before = model.preferences();
        QVERIFY(!model.createList(QStringLiteral("L")));
        QCOMPARE(model.notice(),
                 QStringLiteral("保存できません。保存先・空き容量を確認してください。"));
        // The new list may not stay in memory when it could not be saved; otherwise the listener
        // would see a list that is gone in the next run.
        QCOMPARE(model.preferences(), before);
    }

    void ratings()
    {
        writeFile(path("catalog.json"), fixtureCatalog(plainTracks({"a", "b"})));
        auto model = makeModel();

        // Both calls have to be ignored without a write: 2 is not a rating, and "zz" is not in the
        // catalog.
        model->setRating(QStringLiteral("a"), 2);
        model->setRating(QStringLiteral("zz"), 1);
        QVERIFY(!QFileInfo::exists(path("ratings.json")));

        // Clearing an unrated track still saves and speaks.
        model->setRatingsEnabled(true);
        model->setRating(QStringLiteral("a"), 0);
        QVERIFY(QFileInfo::exists(path("ratings.json")));

        model->setRating(QStringLiteral("a"), 1);
        QCOMPARE(model->rating(QStringLiteral("a")), 1);
        QCOMPARE(model->ratingPreferences().tracks.value(QStringLiteral("a")).updatedAt,
                 m_clock.now());
        QCOMPARE(model->notice(), QString());
        model->setRating(QStringLiteral("b"), -1);
        QCOMPARE(model->rating(QStringLiteral("b")), -1);
        // Zero removes the entry, so the track reads as unrated (no value) and not as rated 0.
        model->setRating(QStringLiteral("b"), 0);
        QCOMPARE(model->rating(QStringLiteral("b")), std::nullopt);

        // Switching ratings off only stops their use in choosing tracks. They can still be set and
        // are saved, and the notice tells the listener so.
        model->setRatingsEnabled(false);
        model->setRating(QStringLiteral("b"), 1);
        QCOMPARE(model->notice(), QStringLiteral("好みを保存しました。選曲への反映はオフです。"));
        model->setRatingsEnabled(true);
        model->selectList(model->preferences().playlists.first().id);
        // b already has the rating 1, but the call still answers with a notice. The text differs
        // from the one before because ratings are on again and a list is selected, and a list
        // keeps its own order.
        model->setRating(QStringLiteral("b"), 1);
        QCOMPARE(model->notice(),
                 QStringLiteral("好みを保存しました。マイリストの再生順は変わりません。"));

        model->resetRatings();
        QCOMPARE(model->notice(), QStringLiteral("好みを解除しました。"));
        QVERIFY(model->ratingPreferences().tracks.isEmpty());
        // A reset removes the ratings, not the setting that they are used.
        QVERIFY(model->ratingPreferences().enabled);

        auto reread = makeModel();
        QCOMPARE(reread->ratingPreferences(), model->ratingPreferences());
    }

    // While something plays, a change does not touch the choice already made, and the notices say
    // that it applies from the next selection point. The reset text is therefore longer than the
    // one ratings() expects from a stopped model.
    void ratingNoticesWhileRunning()
    {
        writeFile(path("catalog.json"), fixtureCatalog(plainTracks({"a", "b"})));
        auto model = makeModel();
        model->setSelectedSceneID(QStringLiteral("all"));
        model->start();
        QVERIFY(model->running());
        model->setRatingsEnabled(false);
        QCOMPARE(model->notice(),
                 QStringLiteral("好みの反映を変更しました。次の選曲区切りから反映します。"));
        model->resetRatings();
        QCOMPARE(model->notice(),
                 QStringLiteral("好みを解除しました。次の選曲区切りから通常に戻ります。"));
    }

    void successfulSaveClearsAnEarlierNotice()
    {
        auto model = makeModel();
        // An empty name leaves a notice behind; the next successful save has to remove it, or the
        // listener would go on reading about a problem that is over.
        QVERIFY(!model->createList(QString()));
        QVERIFY(!model->notice().isEmpty());
        QVERIFY(model->createList(QStringLiteral("ok")));
        QCOMPARE(model->notice(), QString());
    }

    void clockWritesOnlyOnChange()
    {
        auto model = makeModel();
        model->setClock(600);
        QCOMPARE(model->preferences().clock->minute, 600);
        // With the file removed, a write shows by its return: setting 600 again must not bring it
        // back, while 601 must.
        QFile::remove(path("playlists.json"));
        model->setClock(600);
        QVERIFY(!QFileInfo::exists(path("playlists.json")));
        model->setClock(601);
        QVERIFY(QFileInfo::exists(path("playlists.json")));
    }

    void sequentialChangeStopsOnlyWhenRunning()
    {
        writeFile(path("catalog.json"), fixtureCatalog(plainTracks({"a"})));
        auto model = makeModel();
        // On a stopped model this changes the setting and leaves the status alone. It also makes
        // the later setSequential(false) a real change, which then has to stop playback.
        model->setSequential(true);
        QCOMPARE(model->status(),
                 QStringLiteral("前回の曲一覧です。再生にはネット接続が必要です。"));
        model->setSelectedSceneID(QStringLiteral("all"));
        model->start();
        model->setSequential(false);
        QVERIFY(!model->running());
        QCOMPARE(model->status(), QStringLiteral("再生順を変更しました。再生を押してください。"));
        QCOMPARE(model->sequentialList(), false);
    }

    void positionWritesSkipUnchangedValues()
    {
        auto model = makeModel();
        QSignalSpy spy(model->playbackPosition(), &PlaybackPosition::elapsedChanged);
        model->setElapsed(1.0);
        model->setElapsed(1.0);
        model->setElapsed(qQNaN());
        model->setElapsed(qQNaN());
        // The first 1.0 signals and the second is skipped. NaN is not equal to itself, so both NaN
        // writes count as changes: 1 + 2 = 3.
        QCOMPARE(spy.count(), 3);
    }
};

// No GUI is needed, but the application object is: qWait() and QTRY_COMPARE above run its event
// loop.
QTEST_GUILESS_MAIN(TestStreamingModel)
#include "tst_streamingmodel.moc"
