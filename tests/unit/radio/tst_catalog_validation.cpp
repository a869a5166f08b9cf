/*
 * Checks which catalog documents are accepted, which rule is named when one is refused, and that
 * encoding a decoded catalog loses nothing. Nearly every document starts as a good one-track
 * catalog and is changed in one place, so the verdict can only come from that change. Each refused
 * or accepted document goes through both examine, which returns a verdict, and validated, which
 * returns the catalog or throws, and the two must agree. Changes that a QJsonObject cannot express
 * are made in the serialized bytes.
 */
#include "CatalogFixtures.h"
#include "radio/CatalogCodec.h"
#include "common/CatalogError.h"
#include "radio/DecodingError.h"
#include "radio/WebPolicy.h"

#include <QTest>

using WebPolicy::CatalogRule;

namespace {

// Builds a good track, lets the caller spoil or extend it, and wraps it in a catalog that is
// otherwise valid.
QByteArray withTrack(const std::function<void(QJsonObject &)> &change)
{
    QJsonObject t = fixtures::track("a");
    change(t);
    return fixtures::oneTrack(t);
}

QByteArray withCatalog(const std::function<void(QJsonObject &)> &change)
{
    QJsonObject c = fixtures::catalog({fixtures::track("a")});
    change(c);
    return fixtures::bytes(c);
}

// Arrays inside one another, two bytes for each level: a depth of 3 gives [[[]]].
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

class TestCatalogValidation : public QObject
{
    Q_OBJECT

private slots:
    void refused_data();
    void refused();
    void accepted_data();
    void accepted();
    void decodesEveryField();
    void sizeLimit();
    void encodingRoundTrips();
    void encodingRefusesWhatJsonCannotHold();
};

void TestCatalogValidation::refused_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<CatalogRule>("rule");
    QTest::addColumn<qsizetype>("badTrack");

    // badTrack is the zero-based position of the track at fault, or -1 when the refusal is not
    // about a single track.
    const auto row = [](const QByteArray &name, const QByteArray &document, CatalogRule rule,
                        qsizetype badTrack = -1) {
        QTest::newRow(name.constData()) << document << rule << badTrack;
    };
    const CatalogRule decoding = CatalogRule::Decoding;
    const QByteArray good = fixtures::oneTrack(fixtures::track("a"));

    // Malformed text.
    row("empty", "", decoding);
    row("not JSON", "catalog", decoding);
    // Only the closing brace is missing.
    row("truncated", good.left(good.size() - 1), decoding);
    row("text after the document", good + "x", decoding);
    row("two documents", good + good, decoding);
    const QByteArray trackText = fixtures::bytes(fixtures::track("a"));
    row("trailing comma", "{\"version\":1,\"termsUrl\":\"\",\"tracks\":[" + trackText + ",]}",
        decoding);
    row("single quotes", QByteArray(good).replace("\"version\"", "'version'"), decoding);
    // Qt cannot write NaN, a leading zero or 1e400 as a JSON number, so a plain number goes in
    // first and its text is swapped afterwards. The swap changes every match, so the placeholder
    // must not occur elsewhere in the fixture.
    row("NaN literal", withCatalog([](QJsonObject &c) { c["x"] = 0; }).replace(":0", ":NaN"),
        decoding);
    row("leading zero", withCatalog([](QJsonObject &c) { c["x"] = 7; }).replace(":7", ":07"),
        decoding);
    // 1e400 is well-formed JSON, but a double ends near 1.8e308.
    row("number out of range",
        withCatalog([](QJsonObject &c) { c["x"] = 7; }).replace(":7", ":1e400"), decoding);
    // These rows replace the fixture's description, so they depend on its exact text. Here the
    // first character loses the last of its three bytes. The next two rows hold an overlong form
    // of the slash and the bytes that would encode U+D800, neither of which is valid UTF-8.
    row("invalid UTF-8", QByteArray(good).replace("説明", "\xE8\xAA"), decoding);
    row("overlong UTF-8", QByteArray(good).replace("説明", "\xC0\xAF"), decoding);
    row("UTF-8 surrogate", QByteArray(good).replace("説明", "\xED\xA0\x80"), decoding);
    // The first half of a surrogate pair with no second half: plain ASCII as bytes, but no
    // character once the escape is read.
    row("lone surrogate escape", QByteArray(good).replace("説明", "\\ud83d"), decoding);
    row("raw control character", QByteArray(good).replace("説明", "\t"), decoding);
    row("bad escape", QByteArray(good).replace("説明", "\\x41"), decoding);
    // Values under unknown keys are ignored, yet their depth still counts. A depth of 200 is
    // accepted further down, so the bound lies between the two.
    row("deep nesting in an unknown key",
        withCatalog([](QJsonObject &c) { c["x"] = 0; }).replace(":0", ":" + nested(100000)),
        decoding);

    // Wrong types.
    row("top level array", "[" + good + "]", decoding);
    row("version as text", withCatalog([](QJsonObject &c) { c["version"] = "1"; }), decoding);
    row("version with a fraction", withCatalog([](QJsonObject &c) { c["version"] = 1.5; }),
        decoding);
    row("tracks as object", withCatalog([](QJsonObject &c) { c["tracks"] = fixtures::track("a"); }),
        decoding);
    row("title as number", withTrack([](QJsonObject &t) { t["title"] = 3; }), decoding);
    row("id null", withTrack([](QJsonObject &t) { t["id"] = QJsonValue::Null; }), decoding);
    row("tags as text", withTrack([](QJsonObject &t) { t["tags"] = "雨"; }), decoding);
    // The first tag is good, so looking only at the start of the list would miss the second.
    row("tag as number", withTrack([](QJsonObject &t) {
            t["tags"] = QJsonArray{"雨", 2};
        }),
        decoding);
    row("music as array", withTrack([](QJsonObject &t) { t["music"] = QJsonArray{}; }), decoding);
    row("duration as text", withTrack([](QJsonObject &t) {
            t["music"] = QJsonObject{{"durationSeconds", "60"}};
        }),
        decoding);
    row("audiostockPublished as number",
        withTrack([](QJsonObject &t) { t["audiostockPublished"] = 1; }), decoding);
    row("registeredAt as number", withTrack([](QJsonObject &t) { t["registeredAt"] = 0; }),
        decoding);

    // Missing keys.
    for (const char *key : {"version", "termsUrl", "tracks"})
        row(QByteArray("catalog without ") + key,
            withCatalog([key](QJsonObject &c) { c.remove(key); }), decoding);
    // audiostockPublished and registeredAt are not listed because a track may lack them. The music
    // object itself is required, though it may be empty.
    for (const char *key : {"id", "title", "creator", "pageUrl", "description", "tags", "music",
                            "previewUrl", "termsUrl"})
        row(QByteArray("track without ") + key, withTrack([key](QJsonObject &t) { t.remove(key); }),
            decoding);

    // Acceptance rules.
    row("version 2", withCatalog([](QJsonObject &c) { c["version"] = 2; }), CatalogRule::Version);
    row("version 0", withCatalog([](QJsonObject &c) { c["version"] = 0; }), CatalogRule::Version);
    row("no tracks", withCatalog([](QJsonObject &c) { c["tracks"] = QJsonArray{}; }),
        CatalogRule::Empty);
    // Only the id is repeated. The other members are those of a different track, so the ids alone
    // must give the refusal.
    QJsonObject twin = fixtures::track("other");
    twin["id"] = "a";
    row("repeated id", fixtures::bytes(fixtures::catalog({fixtures::track("a"), twin})),
        CatalogRule::RepeatedID);
    row("empty id", withTrack([](QJsonObject &t) { t["id"] = ""; }), CatalogRule::BadTrack, 0);
    row("empty title", withTrack([](QJsonObject &t) { t["title"] = ""; }), CatalogRule::BadTrack,
        0);
    // Each address breaks the address rule in its own way: scheme, host, user information, port,
    // capitals in the scheme, and no text at all.
    const QString host = QStringLiteral(ORVANE_SITE_HOST);
    const QStringList badAddresses = {
        "http://" + host + "/a.mp3",      "https://example.org/a.mp3",
        "https://u:p@" + host + "/a.mp3", "https://" + host + ":8443/a.mp3",
        "HTTPS://" + host + "/a.mp3",     "",
    };
    for (const QString &address : badAddresses) {
        QJsonObject bad = fixtures::track("b");
        bad["previewUrl"] = address;
        // The first two tracks are good: the verdict names the third.
        row("previewUrl " + address.toUtf8(),
            fixtures::bytes(fixtures::catalog({fixtures::track("a"), fixtures::track("c"), bad})),
            CatalogRule::BadTrack, 2);
    }
}

void TestCatalogValidation::refused()
{
    QFETCH(QByteArray, document);
    QFETCH(CatalogRule, rule);
    QFETCH(qsizetype, badTrack);

    // examine reports a refusal in its result instead of throwing, and has to give a reason in
    // detail for each one.
    const WebPolicy::CatalogVerdict verdict = WebPolicy::examine(document);
    QCOMPARE(verdict.failed, rule);
    QCOMPARE(verdict.trackIndex, badTrack);
    QVERIFY(!verdict.detail.isEmpty());

    // validated refuses the same documents; decoding failures keep the decoder's own error.
    try {
        WebPolicy::validated(document);
        QFAIL("accepted");
    } catch (const DecodingError &error) {
        QCOMPARE(rule, CatalogRule::Decoding);
        QCOMPARE(error.kind, CatalogError::Kind::Invalid);
        QCOMPARE(error.message(), verdict.detail);
    } catch (const CatalogError &error) {
        QVERIFY(rule != CatalogRule::Decoding);
        QCOMPARE(error.kind, CatalogError::Kind::Invalid);
    }
}

void TestCatalogValidation::accepted_data()
{
    QTest::addColumn<QByteArray>("document");

    QTest::newRow("plain") << fixtures::oneTrack(fixtures::track("a"));
    // Extra keys are added at all three levels, in the catalog, the track and its music, and one
    // of them holds nested values that have to be skipped as a whole.
    QTest::newRow("unknown keys everywhere") << withCatalog([](QJsonObject &c) {
        QJsonObject t = fixtures::track("a");
        t["rating"] =
            QJsonObject{{"stars", QJsonArray{1, 2, QJsonObject{{"x", QJsonValue::Null}}}}};
        QJsonObject music = t["music"].toObject();
        music["bitrate"] = 320;
        t["music"] = music;
        c["tracks"] = QJsonArray{t};
        c["generator"] = "site 2.1";
    });
    QTest::newRow("optional members absent") << withTrack([](QJsonObject &t) {
        t.remove("audiostockPublished");
        t.remove("registeredAt");
        t["music"] = QJsonObject{};
    });
    // An explicit null counts the same as a missing member, but only for optional ones: a null id
    // is refused above.
    QTest::newRow("optional members null") << withTrack([](QJsonObject &t) {
        t["audiostockPublished"] = QJsonValue::Null;
        t["registeredAt"] = QJsonValue::Null;
        t["music"] = QJsonObject{{"durationSeconds", QJsonValue::Null}};
    });
    // Only id and title have to be non-empty among the texts of a track.
    QTest::newRow("empty creator, description and tags") << withTrack([](QJsonObject &t) {
        t["creator"] = "";
        t["description"] = "";
        t["tags"] = QJsonArray{};
    });
    // The time is kept as text and not judged here, so one bad date does not cost the whole
    // catalog. NewArrivals treats such a track as undated.
    QTest::newRow("registration time that is not a time")
        << withTrack([](QJsonObject &t) { t["registeredAt"] = "2024-13-01T00:00:00Z"; });
    // Qt would write 1.0 as 1, so the text is put in by hand. The value counts and not its
    // spelling: 1.0 passes where 1.5 is refused.
    QTest::newRow("version written as 1.0")
        << withCatalog([](QJsonObject &c) { c["version"] = 7; }).replace(":7", ":1.0");
    // The escape stands for the letter i, so keys have to be compared after unescaping.
    QTest::newRow("keys written with escapes")
        << fixtures::oneTrack(fixtures::track("a")).replace("\"id\"", "\"\\u0069d\"");
    QTest::newRow("deep but bounded nesting in an unknown key")
        << withCatalog([](QJsonObject &c) { c["x"] = 0; }).replace(":0", ":" + nested(200));
    // All four JSON whitespace characters appear here: space, newline, tab and carriage return.
    QTest::newRow("whitespace around tokens")
        << " \n\t{ \"version\" : 1 , \"termsUrl\":\"\", \"tracks\" : [ " +
               QJsonDocument(fixtures::track("a")).toJson(QJsonDocument::Indented) + " ] }\r\n";
}

// A row added to the table must hold exactly one track, with the id a and a usable preview
// address.
void TestCatalogValidation::accepted()
{
    QFETCH(QByteArray, document);
    const WebPolicy::CatalogVerdict verdict = WebPolicy::examine(document);
    QCOMPARE(verdict.failed, CatalogRule::None);
    QCOMPARE(verdict.detail, QString());
    const Catalog catalog = WebPolicy::validated(document);
    QCOMPARE(catalog.tracks.size(), 1);
    QCOMPARE(catalog.tracks[0].id, QStringLiteral("a"));
    QVERIFY(catalog.tracks[0].audioURL());
    // A leading UTF-8 byte-order mark changes nothing, as in the stored files.
    QVERIFY(WebPolicy::validated("\xEF\xBB\xBF" + document) == catalog);
}

void TestCatalogValidation::decodesEveryField()
{
    // The half-width tag and the empty one must come through as they are, neither normalized nor
    // dropped. The title below mixes characters that JSON has to escape with one that takes two
    // UTF-16 units.
    QJsonObject first = fixtures::track("a", {"雨", "ﾎﾗｰ", ""});
    first["title"] = "引用\"符\\と\n改行 😀";
    first["audiostockPublished"] = true;
    first["registeredAt"] = "2024-05-01T09:30:00.250+09:00";
    QJsonObject second = fixtures::track("b");
    // Written as a whole number, but read back as the double 200.0.
    second["music"] = QJsonObject{{"durationSeconds", 200}};
    second["audiostockPublished"] = false;
    const Catalog catalog =
        WebPolicy::validated(fixtures::bytes(fixtures::catalog({first, second})));

    QCOMPARE(catalog.version, 1);
    QCOMPARE(catalog.termsUrl, fixtures::site("/terms"));
    QCOMPARE(catalog.tracks.size(), 2);
    const WebTrack &a = catalog.tracks[0];
    QCOMPARE(a.id, QStringLiteral("a"));
    QCOMPARE(a.title, QStringLiteral("引用\"符\\と\n改行 😀"));
    QCOMPARE(a.creator, QStringLiteral("作者"));
    QCOMPARE(a.pageUrl, fixtures::site("/track/a"));
    QCOMPARE(a.description, QStringLiteral("説明"));
    QCOMPARE(a.tags, (QStringList{"雨", "ﾎﾗｰ", ""}));
    QCOMPARE(a.music.durationSeconds, std::optional<double>(120.5));
    QCOMPARE(a.previewUrl, fixtures::site("/audio/a.mp3"));
    QCOMPARE(a.termsUrl, fixtures::site("/terms"));
    QCOMPARE(a.audiostockPublished, std::optional<bool>(true));
    QCOMPARE(a.registeredAt, std::optional<QString>("2024-05-01T09:30:00.250+09:00"));
    const WebTrack &b = catalog.tracks[1];
    QCOMPARE(b.seconds(), 200.0);
    // A stored false must stay distinct from a member that is absent.
    QCOMPARE(b.audiostockPublished, std::optional<bool>(false));
    QCOMPARE(b.registeredAt, std::nullopt);
}

void TestCatalogValidation::sizeLimit()
{
    const QByteArray core = fixtures::oneTrack(fixtures::track("a"));
    // Trailing whitespace keeps the document valid at any length.
    const QByteArray atLimit = core + QByteArray(WebPolicy::maxDocumentBytes - core.size(), ' ');
    // States the limit as a number, so that changing the constant is noticed here.
    QCOMPARE(atLimit.size(), 10'000'000);
    QCOMPARE(WebPolicy::validated(atLimit).tracks.size(), 1);

    const QByteArray overLimit = atLimit + ' ';
    QCOMPARE(WebPolicy::examine(overLimit).failed, CatalogRule::Size);
    QVERIFY_THROWS_EXCEPTION(CatalogError, WebPolicy::validated(overLimit));

    // Refused unread: an oversized document that would not even decode is not reported as a
    // decoding failure.
    const QByteArray oversizedGarbage(WebPolicy::maxDocumentBytes + 1, '{');
    // The macro above would also pass for a type derived from CatalogError, so separate handlers
    // are needed to show which one was thrown.
    try {
        WebPolicy::validated(oversizedGarbage);
        QFAIL("accepted");
    } catch (const DecodingError &) {
        QFAIL("the oversized document was decoded");
    } catch (const CatalogError &error) {
        QCOMPARE(error.kind, CatalogError::Kind::Invalid);
    }
}

void TestCatalogValidation::encodingRoundTrips()
{
    QJsonObject full = fixtures::track("a", {"雨", "夜"});
    full["title"] = "制御\u0001文字と\"引用\" 😀";
    full["audiostockPublished"] = false;
    full["registeredAt"] = "2024-05-01T00:00:00Z";
    // 0.1 has no exact binary form, so enough digits must be written for the same double to be
    // read back.
    full["music"] = QJsonObject{{"durationSeconds", 0.1}};
    QJsonObject bare = fixtures::track("b");
    bare["music"] = QJsonObject{};
    const Catalog decoded = WebPolicy::validated(fixtures::bytes(fixtures::catalog({full, bare})));

    const QByteArray encoded = encodeCatalog(decoded);
    QCOMPARE(WebPolicy::validated(encoded), decoded);

    // Compact, keys in field order, optional members without a value left out.
    QVERIFY(!encoded.contains('\n'));
    QVERIFY(encoded.startsWith("{\"version\":1,\"termsUrl\":"));
    // Read with Qt's own parser, so the checks on members do not depend on the decoder that is
    // paired with encodeCatalog.
    const QJsonArray tracks = QJsonDocument::fromJson(encoded).object()["tracks"].toArray();
    const QJsonObject b = tracks[1].toObject();
    QVERIFY(!b.contains("audiostockPublished"));
    QVERIFY(!b.contains("registeredAt"));
    QCOMPARE(b["music"].toObject(), QJsonObject{});
    // false is a value and has to be written; only a member without one is left out.
    QCOMPARE(tracks[0].toObject()["audiostockPublished"], QJsonValue(false));
    QCOMPARE(tracks[0].toObject()["music"].toObject()["durationSeconds"].toDouble(), 0.1);
    // The order is taken from the bytes, because a QJsonObject sorts its keys and would hide it.
    // indexOf finds the first match, so the positions are those in the first track.
    const int id = encoded.indexOf("\"id\""), title = encoded.indexOf("\"title\""),
              music = encoded.indexOf("\"music\""), preview = encoded.indexOf("\"previewUrl\"");
    QVERIFY(id < title && title < music && music < preview);
}

void TestCatalogValidation::encodingRefusesWhatJsonCannotHold()
{
    // Starting from a validated catalog means that only the member changed afterwards can cause
    // the refusal.
    Catalog catalog = WebPolicy::validated(fixtures::oneTrack(fixtures::track("a")));
    catalog.tracks[0].music.durationSeconds = qQNaN();
    QVERIFY_THROWS_EXCEPTION(CatalogError, encodeCatalog(catalog));
    // The duration is made valid again, so that the title alone is to blame for the second
    // refusal.
    catalog.tracks[0].music.durationSeconds = 1.0;
    catalog.tracks[0].title = QString(QChar(0xD800)); // a lone surrogate has no UTF-8 form
    QVERIFY_THROWS_EXCEPTION(CatalogError, encodeCatalog(catalog));
}

QTEST_GUILESS_MAIN(TestCatalogValidation)
#include "tst_catalog_validation.moc"
