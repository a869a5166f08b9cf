/*
 * Checks which tracks a text query and a tag let through, and in what order tags are listed. Four
 * fixed tracks serve as the catalog; filter_data() pairs a query and a tag with the ids expected
 * back, and filter() runs once for each such row. The other slots work on changed copies of that
 * list, to see that a search follows the data it is given and that sorted tags hold no duplicates.
 * Results are compared as lists of ids, so order counts as well as membership.
 */
#include "radio/Search.h"
#include "radio/TagOrder.h"

#include <QTest>

namespace {

WebTrack track(const QString &id, const QString &title, const QString &creator,
               const QString &description, const QStringList &tags)
{
    WebTrack t;
    t.id = id;
    t.title = title;
    t.creator = creator;
    t.description = description;
    t.tags = tags;
    t.pageUrl = QStringLiteral("https://www.orvane.test/rain/") + id;
    t.termsUrl = QStringLiteral("https://www.orvane.test/terms-rain");
    t.music.durationSeconds = 321;
    return t;
}

// Page and terms addresses, durations and ids all say "rain" or "321"; they are not searched.
const QList<WebTrack> library = {
    track("r1", "雨の夜", "Aoi", "静かなピアノ", {"雨", "夜"}),
    track("r2", "Rain Walk", "ｋｅｎ", "café music", {"Ambient"}),
    track("r3", "朝", "", "夜明けの雨", {"ﾎﾗｰ"}),
    track("rain-321", "Forest", "Mori", "birds\nat dawn", {}),
};

QStringList ids(const QList<WebTrack> &tracks)
{
    QStringList result;
    for (const WebTrack &t : tracks)
        result.append(t.id);
    return result;
}

} // namespace

class TestSearchFilter : public QObject
{
    Q_OBJECT

private slots:
    void filter_data();
    void filter();
    void changedTracksAreSearchedAfresh();
    void sortedTagsOrder();
};

void TestSearchFilter::filter_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("expected");

    // Library order. An empty tag sets no condition, so the rows that leave it empty test the
    // query alone.
    const QStringList everyone = {"r1", "r2", "r3", "rain-321"};
    QTest::newRow("empty query") << ""
                                 << "" << everyone;
    // The ideographic space U+3000 and the line feed count as blanks too, which leaves no terms,
    // and without terms nothing is filtered out.
    QTest::newRow("blank query") << " \u3000\n"
                                 << "" << everyone;
    // Both terms must occur, but not side by side: r1 has them in "雨の夜", r3 in "夜明けの雨".
    QTest::newRow("two terms between ideographic spaces") << "\u3000雨\u3000夜\u3000"
                                                          << "" << QStringList{"r1", "r3"};
    QTest::newRow("terms in any order and inside words") << "明け 雨"
                                                         << "" << QStringList{"r3"};
    QTest::newRow("capitals") << "RAIN"
                              << "" << QStringList{"r2"};
    QTest::newRow("full-width capitals") << "ＲＡＩＮ"
                                         << "" << QStringList{"r2"};
    // Here it is the track that needs folding: the stored creator is in full-width small letters.
    QTest::newRow("creator in full width") << "KEN"
                                           << "" << QStringList{"r2"};
    QTest::newRow("diacritics") << "CAFE"
                                << "" << QStringList{"r2"};
    QTest::newRow("tag text") << "ambient"
                              << "" << QStringList{"r2"};
    QTest::newRow("half-width tag text") << "ホラー"
                                         << "" << QStringList{"r3"};
    // The terms may come from different fields: "forest" is in the title, "mori" in the creator
    // and "dawn" in the description, after a line break.
    QTest::newRow("across fields") << "forest dawn mori"
                                   << "" << QStringList{"rain-321"};
    // 雨 is found in r1 and r3 and "forest" in rain-321, so no track has both.
    QTest::newRow("one term missing") << "雨 forest"
                                      << "" << QStringList{};
    QTest::newRow("ids, addresses and durations are not searched") << "321"
                                                                   << "" << QStringList{};
    // r3 has 雨 in its description only, which does not count as a tag.
    QTest::newRow("tag only") << ""
                              << "雨" << QStringList{"r1"};
    // The blanks around the asked tag are dropped, and r3's half-width ﾎﾗｰ has to fold to the same
    // form as ホラー.
    QTest::newRow("tag folded on both sides") << ""
                                              << " ホラー " << QStringList{"r3"};
    QTest::newRow("tag and query") << "ピアノ"
                                   << "夜" << QStringList{"r1"};
    QTest::newRow("tag must be a whole tag") << ""
                                             << "Amb" << QStringList{};
    QTest::newRow("tag is not matched in text") << ""
                                                << "ピアノ" << QStringList{};
}

void TestSearchFilter::filter()
{
    QFETCH(QString, query);
    QFETCH(QString, tag);
    QFETCH(QStringList, expected);
    QCOMPARE(ids(Search::filter(library, query, tag)), expected);
    // Kept tracks come back whole.
    for (const WebTrack &kept : Search::filter(library, query, tag))
        QVERIFY(library.contains(kept));
}

// Normalised forms may be kept between searches; a changed list must still be searched as it
// is now.
void TestSearchFilter::changedTracksAreSearchedAfresh()
{
    QList<WebTrack> tracks = library;
    QCOMPARE(ids(Search::filter(tracks, "雨")), (QStringList{"r1", "r3"}));

    // The two lists share their data until copy[1] is written, which detaches the copy. Both then
    // hold a track r2 with different titles, so forms remembered by id or by position alone would
    // make one of the next two searches wrong.
    QList<WebTrack> copy = tracks;
    copy[1].title = QStringLiteral("にわか雨");
    QCOMPARE(ids(Search::filter(copy, "雨")), (QStringList{"r1", "r2", "r3"}));
    QCOMPARE(ids(Search::filter(tracks, "雨")), (QStringList{"r1", "r3"}));

    // r1 has 雨 in its title and in its tags; either one left in place would still match.
    tracks[0].tags = QStringList{"晴れ"};
    tracks[0].title = QStringLiteral("晴れの日");
    QCOMPARE(ids(Search::filter(tracks, "雨")), (QStringList{"r3"}));
    QCOMPARE(ids(Search::filter(tracks, "", "晴れ")), (QStringList{"r1"}));

    // Position 0 now holds another track and the list is shorter, so nothing remembered for r1 or
    // r3 may show through.
    tracks = {library[3]};
    QCOMPARE(ids(Search::filter(tracks, "雨")), QStringList{});
    QCOMPARE(ids(Search::filter({}, "雨")), QStringList{});
}

void TestSearchFilter::sortedTagsOrder()
{
    QList<WebTrack> tracks = library;
    tracks[0].tags = QStringList{"曲10", "曲2", "b", "雨"};
    tracks[1].tags = QStringList{"A", "曲2", "a", "track 9", "track 10"};
    const QStringList tags = sortedTags(tracks);
    // The lists hold 4 + 5 + 1 + 0 = 10 entries; 曲2 occurs twice, which leaves 9.
    QCOMPARE(tags.size(), 9); // ﾎﾗｰ, and each repeated tag once
    QCOMPARE(tags.count("曲2"), 1);
    // Numbers by value, case ignored (equal ones in a fixed order).
    QVERIFY(tags.indexOf("曲2") < tags.indexOf("曲10"));
    QVERIFY(tags.indexOf("track 9") < tags.indexOf("track 10"));
    QVERIFY(tags.indexOf("A") < tags.indexOf("a"));
    QVERIFY(tags.indexOf("a") < tags.indexOf("b"));
    QVERIFY(tags.indexOf("b") < tags.indexOf("track 9"));
    QCOMPARE(sortedTags(tracks), tags);
    QVERIFY(sortedTags({}).isEmpty());
}

QTEST_GUILESS_MAIN(TestSearchFilter)
#include "tst_search_filter.moc"
