/*
 * Checks how text is folded for comparison and how tracks are sorted into scenes by their tags or
 * by how new they are. Folding is tested with pairs that should or should not become equal, then
 * character by character against a slower reference built on Qt's normalisation. The scene tests
 * take the list from SceneChoice::choices() at a fixed time and compare its order, texts and
 * matching with expected values. That order matters throughout: "all" comes first, "latest" second
 * and the tag scenes after them, and several tests pick scenes by index.
 */
#include "radio/SceneChoice.h"
#include "radio/TextFolding.h"

#include <QSet>
#include <QTest>

namespace {

// A fixed time, so that the ages of tracks do not depend on when the tests run.
const QDateTime now(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);

WebTrack track(const QString &id, const QStringList &tags = {},
               const std::optional<QString> &registeredAt = std::nullopt)
{
    WebTrack t;
    t.id = id;
    t.title = id;
    t.tags = tags;
    t.registeredAt = registeredAt;
    return t;
}

// Qt's own full normalisation, folded until stable: the reference for the per-character table.
QString referenceFold(const QString &text)
{
    QString current = text;
    // Case folding can produce characters that decompose again, so the steps repeat until nothing
    // changes, with four rounds as the upper limit.
    for (int round = 0; round < 4; ++round) {
        const QString decomposed = current.normalized(QString::NormalizationForm_KD);
        QString next;
        // Goes by whole code points, so characters outside the 16-bit range are not split into
        // surrogate halves.
        for (const char32_t c : decomposed.toUcs4()) {
            // Drops accents and also kana voicing marks: ガ decomposes into カ plus a mark and ends
            // up as カ. Half-width ｶﾞ takes the same path, so both spellings agree.
            if (QChar::category(c) != QChar::Mark_NonSpacing)
                next += QString::fromUcs4(&c, 1);
        }
        next = next.toCaseFolded();
        if (next == current)
            break;
        current = next;
    }
    // Trimmed last and once, so spaces inside the text stay.
    return current.trimmed();
}

QStringList matchingScenes(const WebTrack &t)
{
    QStringList result;
    // The scenes are made from an empty catalog, so "latest" has no tracks and cannot appear in a
    // result. Ids come out in scene order, whatever the order of the tags.
    for (const SceneChoice &scene : SceneChoice::choices({}, now)) {
        if (scene.matches(t))
            result.append(scene.id);
    }
    return result;
}

} // namespace

class TestSceneChoice : public QObject
{
    Q_OBJECT

private slots:
    void normalizeFolds_data();
    void normalizeFolds();
    void foldingAgreesWithUnicodeNormalisation();
    void builtInScenes();
    void heading_data();
    void heading();
    void matches_data();
    void matches();
    void changedTagsTakeEffect();
    void latestFromNewArrivals();
    void emptyCatalog();
};

void TestSceneChoice::normalizeFolds_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    QTest::newRow("half-width katakana") << "ﾎﾗｰ"
                                         << "ホラー" << true;
    QTest::newRow("half-width voiced mark") << "ｶﾞｸ"
                                            << "ガク" << true;
    QTest::newRow("full-width Latin") << "ＲＡＩＮ"
                                      << "rain" << true;
    QTest::newRow("full-width digits") << "２０２４"
                                       << "2024" << true;
    QTest::newRow("case") << "Rain Walk"
                          << "rain walk" << true;
    QTest::newRow("Greek case") << "ΣΟΦΙΑ"
                                << "σοφια" << true;
    QTest::newRow("diacritics") << "Café Naïve"
                                << "cafe naive" << true;
    QTest::newRow("combining sequence") << "e\u0301te\u0301"
                                        << "ete" << true;
    QTest::newRow("trimmed") << " \t雨\n"
                             << "雨" << true;
    QTest::newRow("ideographic spaces trimmed") << "\u3000ホラー\u3000"
                                                << "ホラー" << true;
    QTest::newRow("inner space kept") << "a b"
                                      << "ab" << false;
    QTest::newRow("different words") << "雨"
                                     << "夜" << false;
    QTest::newRow("different kanji") << "暗い"
                                     << "明るい" << false;
}

void TestSceneChoice::normalizeFolds()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(normalize(a) == normalize(b), same);
    // Folding text that is already folded must not change it, so stored and fresh results can be
    // compared.
    QCOMPARE(normalize(normalize(a)), normalize(a));
}

void TestSceneChoice::foldingAgreesWithUnicodeNormalisation()
{
    QStringList differences;
    // Covers the first three Unicode planes, leaving out the null character.
    for (char32_t c = 1; c < 0x30000; ++c) {
        // Surrogates are not characters on their own.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        // Above the 16-bit range unassigned code points are left out; below it they are compared
        // too.
        if (c >= 0x10000 && QChar::category(c) == QChar::Other_NotAssigned)
            continue;
        const QString text = QString::fromUcs4(&c, 1);
        // Differences are collected instead of stopping at the first, so one run shows up to 20
        // code points in hex.
        if (normalize(text) != referenceFold(text))
            differences.append(QString::number(c, 16));
    }
    QVERIFY2(differences.isEmpty(), qPrintable(differences.mid(0, 20).join(u' ')));
    // Whole strings can go wrong where single characters do not, as with a half-width kana
    // followed by its mark, an emoji made of two surrogates, or spaces at the ends.
    const QString mixed = QStringLiteral(" Ｄｅｆ ﾃﾞｨｽｺ 😀 ÀÉ 雨の夜 ");
    QCOMPARE(normalize(mixed), referenceFold(mixed));
}

void TestSceneChoice::builtInScenes()
{
    const QList<SceneChoice> list = SceneChoice::choices({}, now);
    QStringList ids, names, groups;
    for (const SceneChoice &scene : list) {
        ids << scene.id;
        names << scene.name;
        groups << scene.group;
    }
    QCOMPARE(ids,
             (QStringList{"all", "latest", "tag:春", "tag:夏", "tag:秋", "tag:冬", "tag:ホラー",
                          "tag:明るい", "tag:暗い", "tag:クリスマス", "tag:和風"}));
    QCOMPARE(names, (QStringList{"すべての曲", "最新曲", "春", "夏", "秋", "冬", "ホラー", "明るい",
                                 "暗い", "クリスマス", "和風"}));
    QCOMPARE(groups, (QStringList{"すべて", "すべて"} + QStringList(9, "シーン")));
    QCOMPARE(list[0], SceneChoice::all());
    // The tag scenes are exactly the list after its first two entries.
    QCOMPARE(list.mid(2), SceneChoice::focusedScenes());
    QCOMPARE(SceneChoice::latest().detail, QStringLiteral("サイトへの登録が新しい30曲"));
    // On its own "latest" has no id list at all; only choices() fills one in.
    QCOMPARE(SceneChoice::latest().trackIDs, std::nullopt);
    // Index 6 is horror, after the two general scenes and the four seasons; 7 is bright and 8 is
    // dark.
    QCOMPARE(list[6].tags,
             (QStringList{"ホラー", "怖い", "恐怖", "不気味", "心理ホラー", "ホラーゲーム"}));
    QCOMPARE(list[7].excludedTags.size(), 10);
    QCOMPARE(list[8].tags.size(), 10);
    QCOMPARE(list[8].excludedTags.size(), 11);
    for (const SceneChoice &scene : list.mid(2))
        QCOMPARE(scene.detail, QString());
}

void TestSceneChoice::heading_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("heading");
    // In scene order, as the row number is used as the index. Only the seasons have a heading that
    // differs from their name.
    const QStringList expected = {"すべての曲",   "最新曲",     "春のぬくもり", "夏の涼風",
                                  "秋のやすらぎ", "冬の静けさ", "ホラー",       "明るい",
                                  "暗い",         "クリスマス", "和風"};
    for (int i = 0; i < expected.size(); ++i)
        QTest::newRow(qPrintable(expected[i])) << i << expected[i];
}

void TestSceneChoice::heading()
{
    QFETCH(int, index);
    QFETCH(QString, heading);
    QCOMPARE(SceneChoice::choices({}, now).at(index).heading(), heading);
}

void TestSceneChoice::matches_data()
{
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QStringList>("scenes");

    QTest::newRow("no tags") << QStringList{} << QStringList{"all"};
    QTest::newRow("unknown tag") << QStringList{"ピアノ"} << QStringList{"all"};
    QTest::newRow("season") << QStringList{"秋", "ピアノ"} << QStringList{"all", "tag:秋"};
    QTest::newRow("half-width horror") << QStringList{"ﾎﾗｰ"} << QStringList{"all", "tag:ホラー"};
    QTest::newRow("horror between spaces")
        << QStringList{" ホラー\u3000"} << QStringList{"all", "tag:ホラー"};
    // Bright lists horror among its excluded tags, while horror does not exclude bright, so only
    // horror remains.
    QTest::newRow("horror and bright: exclusion wins")
        << QStringList{"ホラー", "明るい"} << QStringList{"all", "tag:ホラー"};
    // Here the second tag rules out the scene that the first one asks for, which leaves only
    // "all".
    QTest::newRow("bright and sad") << QStringList{"明るい", "悲しい"} << QStringList{"all"};
    QTest::newRow("dark and hopeful") << QStringList{"暗い", "希望"} << QStringList{"all"};
    QTest::newRow("lonely is dark, not bright")
        << QStringList{"孤独"} << QStringList{"all", "tag:暗い"};
    QTest::newRow("happy in full width")
        << QStringList{"ﾊｯﾋﾟｰ"} << QStringList{"all", "tag:明るい"};
    QTest::newRow("several scenes") << QStringList{"冬", "クリスマス", "和風"}
                                    << QStringList{"all", "tag:冬", "tag:クリスマス", "tag:和風"};
}

void TestSceneChoice::matches()
{
    QFETCH(QStringList, tags);
    QFETCH(QStringList, scenes);
    QCOMPARE(matchingScenes(track("t", tags)), scenes);
}

// A scene whose tags are changed after it was asked must answer with the new tags.
void TestSceneChoice::changedTagsTakeEffect()
{
    SceneChoice scene = SceneChoice::focusedScenes().first();
    const WebTrack summer = track("s", {"夏"});
    // This first call matters: whatever matches() may prepare from the tags must not outlive the
    // change that follows.
    QVERIFY(!scene.matches(summer));
    scene.tags = QStringList{"夏"};
    QVERIFY(scene.matches(summer));
    // An excluded tag beats a wanted one when both match the track.
    scene.excludedTags = QStringList{"ナツ", "夏"};
    QVERIFY(!scene.matches(summer));
    // The changes were made to a copy, so a newly fetched scene must still be the unchanged one.
    QVERIFY(!SceneChoice::focusedScenes().first().matches(summer));
}

void TestSceneChoice::latestFromNewArrivals()
{
    QList<WebTrack> tracks;
    QStringList dated;
    for (int i = 0; i < 40; ++i) {
        const QString id = QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0'));
        // Track i was registered i + 1 hours before now, so d00 is the newest and the ids are
        // already in the expected order.
        tracks.append(track(id, {}, now.addSecs(-3600 * (i + 1)).toString(Qt::ISODate)));
        dated.append(id);
    }
    QList<SceneChoice> list = SceneChoice::choices(tracks, now);
    QCOMPARE(list[1].trackIDs, std::optional<QStringList>(dated.mid(0, 30)));
    QCOMPARE(list[1].detail, QStringLiteral("サイトへの登録が新しい30曲"));
    // The limit from both sides: index 29 is the 30th track and belongs, index 30 is the 31st and
    // does not.
    QVERIFY(list[1].matches(tracks[29]));
    QVERIFY(!list[1].matches(tracks[30]));
    // Without an id list "latest" matches nothing, not even the newest track.
    QVERIFY(!SceneChoice::latest().matches(tracks[0]));

    // 25 dated and 10 undated: the undated fill up and the detail says so.
    QList<WebTrack> mixed = tracks.mid(0, 25);
    for (int i = 0; i < 10; ++i)
        mixed.append(track(QStringLiteral("u%1").arg(i), {"春"}));
    list = SceneChoice::choices(mixed, now);
    // 35 tracks are on offer and 30 fit: all 25 dated ones come first, then 5 of the undated.
    QCOMPARE(list[1].trackIDs->size(), 30);
    QCOMPARE(list[1].trackIDs->mid(0, 25), dated.mid(0, 25));
    QCOMPARE(list[1].detail, QStringLiteral("登録が新しい曲。日付不明曲で一部補完"));
    // Membership of "latest" ignores tags; that of the tag scenes ignores trackIDs.
    SceneChoice spring = list[2];
    spring.trackIDs = QStringList{"d00"};
    // Track d00 is in the id list but has no tags, so the spring scene refuses it. Track u0 at
    // index 25 has the tag and is accepted without being listed.
    QVERIFY(!spring.matches(mixed[0]));
    QVERIFY(spring.matches(mixed[25]));
}

void TestSceneChoice::emptyCatalog()
{
    const QList<SceneChoice> list = SceneChoice::choices({}, now);
    QCOMPARE(list.size(), 11);
    // An empty list, not a missing one: the newest tracks were looked for and there were none.
    QCOMPARE(list[1].trackIDs, std::optional<QStringList>(QStringList{}));
    // With nothing undated filling up, the detail stays the usual text.
    QCOMPARE(list[1].detail, QStringLiteral("サイトへの登録が新しい30曲"));
    QVERIFY(!list[1].matches(track("a")));
}

QTEST_GUILESS_MAIN(TestSceneChoice)
#include "tst_scene_choice.moc"
