// The catalog refresh against the stand-in site over real HTTPS: success with dates and the cached
// copy, and every way the catalog, the date feed or the cache can fail.
#include "FakeClock.h"
#include "SiteControl.h"

#include "common/SystemEvents.h"
#include "radio/CatalogFetcher.h"
#include "radio/NewArrivals.h"
#include "radio/StreamingModel.h"
#include "radio/WebPolicy.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The query is part of the path here. The same string picks the request a rule applies to and
// looks that request up in the site's log, so both uses must keep the same spelling.
const QString catalogPath = QStringLiteral("/?ebrin_catalog=1");
const QString feedPath = QStringLiteral("/wp-content/plugins/ebrin-library/assets/catalog.json");
// These texts are compared with the model's notice and status character by character, so a change
// of wording in the radio has to be made here too.
const QString catalogFailed =
    QStringLiteral("曲一覧を更新できません。ネット接続を確認して「一覧を更新」を押してください。");
const QString noList = QStringLiteral("曲一覧がありません。接続後に更新してください。");
const QString feedFailed = QStringLiteral(
    "新着の登録日を更新できません。確認済みの日付を優先し、不足分は日付不明の曲で補います。");

// A file that cannot be opened gives an empty array, just like an empty file, so the caller has to
// check what it parses from it.
QByteArray siteFile(const QString &relative)
{
    QFile file(qEnvironmentVariable("ORVANE_SITE_DIR") + QLatin1Char('/') + relative);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The fields come in by value, so a data row passed in stays unchanged. The path goes in last and
// replaces a "path" already among them.
QJsonObject rule(const QString &path, QJsonObject fields)
{
    fields.insert(QStringLiteral("path"), path);
    return fields;
}

// Keyed by id, so two track lists compare equal whatever their order. A track without a date stays
// in the map as nullopt, which makes a date that was lost differ from a track that is gone.
QMap<QString, std::optional<QString>> datesOf(const QList<WebTrack> &tracks)
{
    QMap<QString, std::optional<QString>> dates;
    for (const WebTrack &t : tracks)
        dates.insert(t.id, t.registeredAt);
    return dates;
}
} // namespace

// The expected values are read from the site's directory once and then compared with what models
// fetch over HTTPS. The models are local to the test functions, so they are gone before init()
// replaces the directory they store in, and the shared m_events outlives them.
class TestRefresh : public QObject
{
    Q_OBJECT

    SiteControl m_site;
    SystemEvents m_events;
    std::unique_ptr<QTemporaryDir> m_dir;
    Catalog m_published;
    // Track id to registration date. An id that is absent stands for a track whose date must be
    // nullopt.
    QHash<QString, QString> m_feed;

    // Nothing creates this directory beforehand; a test that needs a file in it first has to make
    // it. Two models made in one test share it, which is how the second finds the cache of the
    // first.
    QString root() const { return m_dir->path() + QStringLiteral("/Velorin"); }

    std::unique_ptr<StreamingModel> makeModel(const QString &at = {})
    {
        return std::make_unique<StreamingModel>(at.isEmpty() ? root() : at, false, nullptr,
                                                &m_events);
    }

    // True means that a refresh began and ended, not that it succeeded: a failed one also returns
    // true, and callers tell the two apart by notice(). False means that none was under way after
    // the call, or that it was still running after 70 s.
    static bool refreshed(StreamingModel &model)
    {
        model.refresh();
        if (!model.loadingCatalog())
            return false;
        // Connected once loading is already true, so the next change it waits for is the one back
        // to false.
        QSignalSpy done(&model, &StreamingModel::loadingCatalogChanged);
        return done.wait(70000) && !model.loadingCatalog();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(SiteControl::available(), "run inside scripts/sandbox");
        m_published = WebPolicy::validated(siteFile(QStringLiteral("ebrin-catalog.json")));
        m_feed = NewArrivals::decode(
            siteFile(QStringLiteral("wp-content/plugins/ebrin-library/assets/catalog.json")));
        // With an empty or very short reference the later comparisons of track counts would prove
        // little, and newTracksAreAnnounced() needs two tracks to take away.
        QVERIFY(m_published.tracks.size() >= 30);
    }

    // Qt Test runs this before every test function and again for every data row, so neither a rule
    // nor a cached catalog carries over from one row to the next.
    void init()
    {
        QVERIFY2(m_site.reset(), qPrintable(m_site.errorString()));
        m_dir = std::make_unique<QTemporaryDir>();
    }

    void successMergesDatesAndTheCacheReadsBack()
    {
        auto model = makeModel();
        QVERIFY(refreshed(*model));
        QCOMPARE(model->notice(), QString()); // nothing counts as new on a first start
        QCOMPARE(model->status(), QStringLiteral("停止中"));
        QVERIFY(model->catalogDate().isValid());
        QCOMPARE(model->tracks().size(), m_published.tracks.size());
        for (const WebTrack &track : model->tracks()) {
            // Looked up with constFind rather than value(), which would turn a missing id into an
            // empty string and hide the difference between no date and a blank one.
            const auto it = m_feed.constFind(track.id);
            QCOMPARE(track.registeredAt,
                     it == m_feed.constEnd() ? std::nullopt : std::optional<QString>(*it));
        }

        // This model is not refreshed, so its tracks can come only from what the first one stored
        // in the same directory.
        auto next = makeModel();
        QCOMPARE(next->tracks(), model->tracks());
        QCOMPARE(next->status(), QStringLiteral("前回の曲一覧です。再生にはネット接続が必要です。"));
        QVERIFY(next->catalogDate().isValid());
    }

    void failedCatalogKeepsEverything_data()
    {
        QTest::addColumn<QJsonObject>("catalogRule");
        const QString self = QStringLiteral("https://") + qEnvironmentVariable("ORVANE_SITE_HOST");
        // 203 lies in the success range of HTTP and must still be refused, so a check for any 2xx
        // status would not pass this row.
        QTest::newRow("status 203") << QJsonObject{{"status", 203}};
        QTest::newRow("status 404") << QJsonObject{{"status", 404}};
        QTest::newRow("redirect to another host")
            << QJsonObject{{"redirect", QStringLiteral("https://localhost/?ebrin_catalog=1")}};
        // Host and path are the site's own; the scheme alone makes this redirect unacceptable.
        QTest::newRow("redirect to http")
            << QJsonObject{{"redirect", QStringLiteral("http://") +
                                            qEnvironmentVariable("ORVANE_SITE_HOST") + catalogPath}};
        // Together with exactlyTheLimitIsAccepted() this fixes the limit to the byte: 10000000
        // passes, 10000001 does not.
        QTest::newRow("one byte over the limit") << QJsonObject{{"padTo", 10000001}};
        QTest::newRow("endless body") << QJsonObject{{"endless", true}};
        QTest::newRow("truncated") << QJsonObject{{"truncateAt", 4000}};
        QTest::newRow("not json") << QJsonObject{{"body", QStringLiteral("<html>maintenance</html>")}};
        QTest::newRow("version 2")
            << QJsonObject{{"body", QStringLiteral("{\"version\":2,\"termsUrl\":\"%1/t\",\"tracks\":[]}").arg(self)}};
    }
    // Every row starts from an empty directory, so a failure must leave no tracks, no catalog file
    // and the status for having no list at all.
    void failedCatalogKeepsEverything()
    {
        QFETCH(QJsonObject, catalogRule);
        QVERIFY(m_site.setRules({rule(catalogPath, catalogRule)}));
        auto model = makeModel();
        QVERIFY(refreshed(*model));
        QCOMPARE(model->notice(), catalogFailed);
        QCOMPARE(model->status(), noList);
        QVERIFY(model->tracks().isEmpty());
        QVERIFY(!QFile::exists(root() + QStringLiteral("/catalog.json")));
        // The date feed is asked only after the catalog passed.
        QCOMPARE(m_site.requestsFor(feedPath).size(), 0);
        if (catalogRule.contains(QStringLiteral("endless"))) {
            const QJsonArray seen = m_site.requestsFor(catalogPath);
            // A second request would mean that the refused body was asked for again, and the byte
            // count of the first entry would no longer cover all that was sent.
            QCOMPARE(seen.size(), 1);
            // Counted by the site, not by the radio. The bound below comes to 10000000 + 8388608 =
            // 18388608 bytes.
            const double sent = seen.first().toObject().value(QStringLiteral("bytesSent")).toDouble();
            // Read no further than the limit plus what sits in socket buffers.
            QVERIFY2(sent < 10000000 + 8 * 1024 * 1024, qPrintable(QString::number(sent)));
        }
    }

    // The padding must not spoil the catalog either: the full number of tracks has to come out of
    // it.
    void exactlyTheLimitIsAccepted()
    {
        QVERIFY(m_site.setRules({rule(catalogPath, {{"padTo", 10000000}})}));
        auto model = makeModel();
        QVERIFY(refreshed(*model));
        QCOMPARE(model->notice(), QString());
        QCOMPARE(model->tracks().size(), m_published.tracks.size());
    }

    void failedDateFeedKeepsConfirmedDates_data()
    {
        QTest::addColumn<QJsonObject>("feedRule");
        QTest::newRow("status 500") << QJsonObject{{"status", 500}};
        // Well-formed JSON with an ordinary answer: the repeated id alone must make the feed fail
        // as a whole.
        QTest::newRow("repeated id")
            << QJsonObject{{"body", QStringLiteral("[{\"id\":\"a\"},{\"id\":\"a\"}]")}};
    }
    // The first refresh runs without a rule so that there are confirmed dates to lose. In the
    // second the catalog still succeeds and the feed alone fails, so the tracks are renewed while
    // their dates must stay as they were.
    void failedDateFeedKeepsConfirmedDates()
    {
        QFETCH(QJsonObject, feedRule);
        auto model = makeModel();
        QVERIFY(refreshed(*model));
        const auto confirmed = datesOf(model->tracks());

        QVERIFY(m_site.setRules({rule(feedPath, feedRule)}));
        QVERIFY(refreshed(*model));
        QCOMPARE(model->notice(), feedFailed);
        QCOMPARE(datesOf(model->tracks()), confirmed);
    }

    void newTracksAreAnnounced()
    {
        // The site first publishes a catalog without its last two tracks.
        QJsonObject object =
            QJsonDocument::fromJson(siteFile(QStringLiteral("ebrin-catalog.json"))).object();
        // toArray() returns a copy, so the shortened array has to be put back into the object
        // before it is serialized.
        QJsonArray all = object.value(QStringLiteral("tracks")).toArray();
        all.removeLast();
        all.removeLast();
        object.insert(QStringLiteral("tracks"), all);
        const QString older = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        QVERIFY(m_site.setRules({rule(catalogPath, {{"body", older}})}));

        auto model = makeModel();
        QVERIFY(refreshed(*model));
        QCOMPARE(model->tracks().size(), m_published.tracks.size() - 2);
        QCOMPARE(model->notice(), QString());

        // Dropping the rule makes the site serve its full catalog again. The same model is
        // refreshed, since it must know the shorter list for the two extra tracks to count as new.
        QVERIFY(m_site.reset());
        QVERIFY(refreshed(*model));
        QCOMPARE(model->tracks().size(), m_published.tracks.size());
        QCOMPARE(model->notice(),
                 QStringLiteral("新しい曲が届きました。ラジオは次回以降の一巡から反映します。"));
    }

    void unwritableCacheStillUsesTheNewList()
    {
        // A plain file stands where a parent directory is needed, so the cache directory cannot be
        // created even by a user whom permission bits would not stop.
        QFile blocker(m_dir->path() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto model = makeModel(m_dir->path() + QStringLiteral("/blocker/Velorin"));
        QVERIFY(refreshed(*model));
        QCOMPARE(model->notice(),
                 QStringLiteral("一覧は取得できましたが、前回一覧の保存はできませんでした。"));
        QCOMPARE(model->tracks().size(), m_published.tracks.size());
    }

    void oneRefreshAtATime()
    {
        // The answer hangs from its first byte, which keeps the first refresh under way while the
        // second is asked for.
        QVERIFY(m_site.setRules({rule(catalogPath, {{"stallAfter", 0}})}));
        auto model = makeModel();
        model->refresh();
        QVERIFY(model->loadingCatalog());
        const QDateTime began = model->lastCatalogAttempt();
        // Lets the clock move on, so that a second attempt would carry a later time than the one
        // noted and the comparison below would catch it.
        QTest::qWait(50);
        model->refresh();
        QCOMPARE(model->lastCatalogAttempt(), began);
        model.reset(); // ends the stalled request
        QVERIFY(m_site.reset());
    }

    // The automatic refresh, timed by a hand-moved clock against the real site. Nothing is
    // fetched while asleep, nor after the wake until the network is back (or, when nobody says,
    // a few seconds); a failure is tried again after one minute, then five, not six hours.
    void automaticRefreshAfterAWake_data()
    {
        QTest::addColumn<bool>("networkKnown");
        QTest::newRow("network reported") << true;
        QTest::newRow("no word of the network") << false;
    }
    void automaticRefreshAfterAWake()
    {
        QFETCH(bool, networkKnown);
        FakeClock clock;
        SystemEvents events;
        auto model = std::make_unique<StreamingModel>(root(), false, &clock, &events);
        QVERIFY(refreshed(*model));
        QCOMPARE(model->notice(), QString());

        // Goes through tick() instead of refresh(), so the radio's own schedule decides whether
        // anything starts. As with refreshed(), true says that a refresh ran to its end, even to a
        // failed one.
        const auto ticksIntoARefresh = [&] {
            model->tick();
            if (!model->loadingCatalog())
                return false;
            QSignalSpy done(model.get(), &StreamingModel::loadingCatalogChanged);
            return done.wait(70000) && !model->loadingCatalog();
        };
        const auto pass = [&](double seconds) { clock.advance(seconds); };

        // The first refresh must not be in the log when the requests are counted at the end.
        QVERIFY(m_site.clearLog());
        Q_EMIT events.willSleep();
        // A day on, the refresh is well overdue, so it is sleep alone that holds back the next
        // tick.
        clock.setNow(clock.now().addDays(1));
        QVERIFY(!ticksIntoARefresh());
        // Awake, but the network is not back: the first two tries will fail.
        QVERIFY(m_site.setRules({rule(catalogPath, {{"status", 503}, {"times", 2}})}));
        // Set before the wake is emitted, so the radio already finds this state when it wakes.
        events.setNetworkReachability(networkKnown ? SystemEvents::Reachability::Offline
                                                   : SystemEvents::Reachability::Unknown);
        Q_EMIT events.didWake();
        QVERIFY(!ticksIntoARefresh());
        // Known to be offline, the radio must hold out however long it takes, here two minutes.
        // With no word of the network, the wait has to end between 9.8 s and 9.8 + 0.4 = 10.2 s
        // after the wake.
        pass(networkKnown ? 120 : 9.8);
        QVERIFY(!ticksIntoARefresh());
        if (networkKnown)
            events.setNetworkReachability(SystemEvents::Reachability::Online);
        else
            pass(0.4);
        QVERIFY(ticksIntoARefresh());
        QCOMPARE(model->notice(), catalogFailed);

        // The clock stands still during a request, so the minute counts exactly from the failed
        // try: 59.8 s is too early, 59.8 + 0.2 = 60 s is due.
        pass(59.8);
        QVERIFY(!ticksIntoARefresh());
        pass(0.2);
        QVERIFY(ticksIntoARefresh()); // one minute later
        QCOMPARE(model->notice(), catalogFailed);
        // The second failure stretches the wait: nothing at 299.8 s, a refresh at 300 s. Both 503
        // answers are used up by then.
        pass(299.8);
        QVERIFY(!ticksIntoARefresh());
        pass(0.2);
        QVERIFY(ticksIntoARefresh()); // five minutes later, and the site answers again
        QCOMPARE(model->notice(), QString());
        QCOMPARE(model->tracks().size(), m_published.tracks.size());
        // Two failures and one success. A higher count would show a try that the ticks above did
        // not account for.
        QCOMPARE(m_site.requestsFor(catalogPath).size(), 3);

        // Back on the usual schedule.
        pass(3 * 3600);
        // Three hours after the success is too soon and six hours is due, so the short retry waits
        // do not outlast the failures.
        QVERIFY(!ticksIntoARefresh());
        pass(3 * 3600);
        QVERIFY(ticksIntoARefresh());
    }

    // A store that cannot be read is protected; its warning must survive the refresh that the
    // window starts at once, or the listener never learns that their data is kept safe.
    void protectedStoreWarningOutlivesTheRefresh_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("warning");
        QTest::newRow("lists") << "playlists.json"
                               << "保存データを開けません。上書きせず保護しています。";
        QTest::newRow("ratings") << "ratings.json"
                                 << "好みの保存データを開けません。上書きせず保護しています。";
    }
    void protectedStoreWarningOutlivesTheRefresh()
    {
        QFETCH(QString, file);
        QFETCH(QString, warning);
        QVERIFY(QDir().mkpath(root()));
        // Cut off inside the array, so it cannot be parsed as JSON.
        const QByteArray unreadable = "{\"version\": 1, \"playlists\": [";
        QFile stored(root() + QLatin1Char('/') + file);
        QVERIFY(stored.open(QIODevice::WriteOnly));
        stored.write(unreadable);
        stored.close();

        // The damaged file has to be in place before the model is built, because the warning is
        // expected straight after construction.
        auto model = makeModel();
        QCOMPARE(model->notice(), warning);
        QVERIFY(refreshed(*model));
        QCOMPARE(model->tracks().size(), m_published.tracks.size());
        QCOMPARE(model->notice(), warning);
        // The warning promises that nothing was overwritten; reading the file back byte for byte
        // holds the radio to it after a successful refresh.
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), unreadable);
    }

    void untrustedCertificateFails()
    {
        const QUrl untrusted(qEnvironmentVariable("ORVANE_SITE_UNTRUSTED_URL"));
        QVERIFY(untrusted.isValid());
        NetworkCatalogFetcher fetcher;
        // Empty until the callback has run, which tells a request still waiting from one that was
        // answered with a failure.
        std::optional<CatalogFetcher::Response> answer;
        fetcher.get(untrusted, [&](const CatalogFetcher::Response &r) { answer = r; });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 30000);
        QVERIFY(!answer->completed);
        QVERIFY(answer->body.isEmpty());

        // The same fetcher reaches the trusted site.
        answer.reset();
        // The old answer was cleared first; otherwise the wait below would end at once on the
        // failed one. Success here shows that the refusal came from the certificate and left the
        // fetcher usable.
        fetcher.get(WebPolicy::catalogURL(), [&](const CatalogFetcher::Response &r) { answer = r; });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 30000);
        QVERIFY(answer->completed);
        QCOMPARE(answer->statusCode, 200);
    }
};

// Runs on a QCoreApplication: the event loop that the spies and waits need, without a display.
QTEST_GUILESS_MAIN(TestRefresh)
#include "tst_refresh.moc"
