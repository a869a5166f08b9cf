/*
 * Checks how preferences and ratings turn into JSON bytes and back, without touching the disk.
 * Values are encoded and decoded again to prove that nothing is lost, and encoded bytes are also
 * inspected directly, since a round trip alone would miss a changed file format. Tables of
 * handwritten JSON then fix which documents the decoders accept and which must raise CatalogError.
 * Older environment data is covered separately, because there missing members are filled in
 * instead of refused.
 */
#include "common/CatalogError.h"
#include "storage/Preferences.h"
#include "storage/RatingPreferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Anchored at both ends, so braces or lower-case digits do not match.
const QRegularExpression
    upperUuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

// A trailing Z in the text makes the result UTC, and the format keeps milliseconds, which the date
// tests depend on.
QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

// Bytes that do not parse, or whose top level is not an object, give an empty object here, so the
// caller's check of a key then fails.
QJsonObject parsed(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Several values are set away from their defaults, such as rain off and birds on, so that a member
// lost on the way would come back as its default and break the comparison.
Preferences fullPreferences()
{
    Preferences p;
    p.clock = LakeClockPreference{1439};
    p.volume = 0.7f;
    EnvironmentPreferences env;
    env.rainEnabled = false;
    env.rainVolume = 0.33f;
    env.birdsEnabled = true;
    env.cricketsVolume = 1.0f;
    env.frequencyID = QStringLiteral("963");
    p.environment = env;
    // The second list has no tracks, which must come back as an empty list and not as an error.
    p.playlists = {SavedList{QStringLiteral("L1"), QStringLiteral("朝"), {"t1", "t2"}},
                   SavedList{QStringLiteral("L2"), QStringLiteral("夜"), {}}};
    return p;
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void roundTrip();
    void encodedShape();
    void volumesReadBackBitForBit_data();
    void volumesReadBackBitForBit();
    void datesAreSecondsSince2001_data();
    void datesAreSecondsSince2001();
    void unencodableValuesAreRefused();
    void preferencesDecoding_data();
    void preferencesDecoding();
    void environmentFromGenerationOne();
    void ratingsDecoding_data();
    void ratingsDecoding();
};

void TestRecords::defaults()
{
    const Preferences p;
    QCOMPARE(p.clock, std::nullopt);
    QCOMPARE(p.schemaVersion, 1);
    QCOMPARE(p.volume, 0.25f);
    QCOMPARE(p.environment, std::nullopt);
    QCOMPARE(p.playlists.size(), 1);
    QCOMPARE(p.playlists[0].name, QStringLiteral("お気に入り"));
    QVERIFY(p.playlists[0].trackIDs.isEmpty());
    QVERIFY2(upperUuid.match(p.playlists[0].id).hasMatch(), qPrintable(p.playlists[0].id));
    // The default list's id is fresh each time until the document is first saved.
    QVERIFY(Preferences().playlists[0].id != p.playlists[0].id);
    // A list made on its own also gets a new id each time, so two default lists never compare
    // equal by id.
    QVERIFY(SavedList().id != SavedList().id);

    const EnvironmentPreferences env;
    // New settings start at 2, whereas stored settings without this member are read as 1;
    // environmentFromGenerationOne covers that side.
    QCOMPARE(env.defaultsVersion, 2);
    QCOMPARE(env.rainEnabled, true);
    QCOMPARE(env.rainVolume, 0.4f);
    QCOMPARE(env.riverEnabled, true);
    QCOMPARE(env.riverVolume, 0.2f);
    QCOMPARE(env.birdsEnabled, false);
    QCOMPARE(env.birdsVolume, 0.25f);
    QCOMPARE(env.cricketsEnabled, false);
    QCOMPARE(env.cricketsVolume, 0.25f);
    QCOMPARE(env.frequencyEnabled, true);
    QCOMPARE(env.frequencyID, QStringLiteral("528"));
    QCOMPARE(env.frequencyVolume, 0.2f);

    const RatingPreferences r;
    QCOMPARE(r.schemaVersion, 1);
    QCOMPARE(r.enabled, true);
    QVERIFY(r.tracks.isEmpty());
}

void TestRecords::roundTrip()
{
    const Preferences p = fullPreferences();
    QCOMPARE(Preferences::decode(p.encode()), p);

    Preferences bare = p;
    // Values that are absent must stay absent. Above all, an empty list of playlists must not come
    // back with the default list that a new Preferences contains.
    bare.clock.reset();
    bare.environment.reset();
    bare.playlists.clear();
    QCOMPARE(Preferences::decode(bare.encode()), bare);

    RatingPreferences r;
    r.enabled = false;
    // Seconds with three decimals are mostly inexact in binary, so decoding has to recover the
    // exact millisecond. The second date lies before 2001 and is stored as -31622400.001, which
    // tests this for negative numbers too.
    r.tracks.insert(QStringLiteral("a"), {1, utc("2026-03-04T05:06:07.891Z")});
    r.tracks.insert(QStringLiteral("曲-b"), {-1, utc("1999-12-31T23:59:59.999Z")});
    QCOMPARE(RatingPreferences::decode(r.encode()), r);
}

void TestRecords::encodedShape()
{
    const QByteArray bytes = fullPreferences().encode();
    // The encoding is compact: no line breaks and no space after a colon. None of the sample
    // strings contains either, so a hit could come only from the layout.
    QVERIFY2(!bytes.contains('\n') && !bytes.contains(": "), bytes.constData());
    const QJsonObject doc = parsed(bytes);
    // QJsonObject returns its keys sorted whatever their order in the text, so this proves which
    // keys exist but not their order in the bytes. The exact comparison of the ratings below
    // covers order for that record.
    QCOMPARE(QStringList(doc.keys()),
             (QStringList{"clock", "environment", "playlists", "schemaVersion", "volume"}));
    QCOMPARE(doc["clock"].toObject(), (QJsonObject{{"minute", 1439}}));
    // Every member of the environment is written, including those still at their defaults.
    QCOMPARE(doc["environment"].toObject().keys().size(), 12);
    QCOMPARE(doc["playlists"].toArray()[0].toObject(),
             (QJsonObject{{"id", "L1"}, {"name", "朝"}, {"trackIDs", QJsonArray{"t1", "t2"}}}));
    // Volumes are written in their short form, not as the float's widened double.
    QVERIFY2(bytes.contains("\"volume\":0.7") && !bytes.contains("0.699999"), bytes.constData());
    // The comma shows that the number ends after 0.33; without it, a longer form such as
    // 0.330000013 would also match.
    QVERIFY2(bytes.contains("\"rainVolume\":0.33,"), bytes.constData());

    // Optional members without a value are left out, not written as null.
    Preferences bare;
    const QByteArray bareBytes = bare.encode();
    QVERIFY2(!bareBytes.contains("clock") && !bareBytes.contains("environment") &&
                 !bareBytes.contains("null"),
             bareBytes.constData());
    // The generated id of the default list must be written in the same upper-case form.
    QVERIFY(upperUuid.match(parsed(bareBytes)["playlists"].toArray()[0].toObject()["id"].toString())
                .hasMatch());

    RatingPreferences r;
    r.tracks.insert(QStringLiteral("x"), {-1, utc("2001-01-01T00:00:10.500Z")});
    // Fixes the bytes in full: sorted keys, no spaces, and a date 10.5 seconds after the start of
    // 2001 written as 10.5.
    QCOMPARE(
        r.encode(),
        QByteArray(
            R"({"enabled":true,"schemaVersion":1,"tracks":{"x":{"updatedAt":10.5,"value":-1}}})"));
}

void TestRecords::volumesReadBackBitForBit_data()
{
    QTest::addColumn<float>("volume");
    QTest::newRow("0.4") << 0.4f;
    QTest::newRow("0.1") << 0.1f;
    QTest::newRow("one third") << 1.0f / 3.0f;
    // The neighbours of 0.25 and 1 differ from them in the last bit, so an encoder that rounds to
    // too few digits would turn them into the round number.
    QTest::newRow("just above 0.25") << std::nextafter(0.25f, 1.0f);
    QTest::newRow("just below 1") << std::nextafter(1.0f, 0.0f);
    // The extremes need an exponent in the text, and the smallest value turns into zero if it is
    // flushed on the way.
    QTest::newRow("smallest subnormal") << std::nextafter(0.0f, 1.0f);
    QTest::newRow("largest float") << FLT_MAX;
    QTest::newRow("zero") << 0.0f;
    QTest::newRow("one") << 1.0f;
    // Encoding and decoding do not clamp: values outside 0 to 1 have to come back unchanged.
    QTest::newRow("out of range, kept as stored") << 1.7f;
    QTest::newRow("negative") << -0.3f;
}

void TestRecords::volumesReadBackBitForBit()
{
    QFETCH(float, volume);
    Preferences p;
    p.volume = volume;
    EnvironmentPreferences env;
    // The same value goes through the top-level volume and one inside the environment, so both
    // paths are tested.
    env.riverVolume = volume;
    p.environment = env;
    const Preferences back = Preferences::decode(p.encode());
    // QCOMPARE treats nearly equal floats as equal and would accept a neighbouring value.
    // Comparing the bytes catches a single wrong bit.
    QCOMPARE(std::memcmp(&back.volume, &volume, sizeof volume), 0);
    QCOMPARE(std::memcmp(&back.environment->riverVolume, &volume, sizeof volume), 0);
}

void TestRecords::datesAreSecondsSince2001_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<double>("seconds");
    QTest::newRow("origin") << utc("2001-01-01T00:00:00.000Z") << 0.0;
    // From 1970 to 2001 there are 31 years with 8 leap days, so 11323 days of 86400 seconds,
    // counted backwards from the origin.
    QTest::newRow("unix epoch") << utc("1970-01-01T00:00:00.000Z") << -978307200.0;
    QTest::newRow("with milliseconds") << utc("2026-12-01T12:00:00.125Z") << 817819200.125;
    // Adds 999999999999999 milliseconds to the origin, which is itself 978307200000 milliseconds
    // after the Unix epoch. Near 1e12 seconds a double still has steps of about 0.0001, fine
    // enough to keep the last millisecond.
    QTest::newRow("far future") << QDateTime::fromMSecsSinceEpoch(
                                       978307200000LL + 999999999999999LL, Qt::UTC)
                                << 999999999999.999;
}

void TestRecords::datesAreSecondsSince2001()
{
    QFETCH(QDateTime, date);
    QFETCH(double, seconds);
    RatingPreferences r;
    r.tracks.insert(QStringLiteral("t"), {1, date});
    const QByteArray bytes = r.encode();
    // QCOMPARE is tolerant for doubles, by up to about a second at the largest row. The comparison
    // of the decoded date after it is what catches a lost millisecond.
    QCOMPARE(parsed(bytes)["tracks"].toObject()["t"].toObject()["updatedAt"].toDouble(), seconds);
    QCOMPARE(RatingPreferences::decode(bytes).tracks.value(QStringLiteral("t")).updatedAt, date);
}

void TestRecords::unencodableValuesAreRefused()
{
    // JSON has no spelling for these; writing them would leave a file that never loads again.
    Preferences p;
    p.volume = std::nanf("");
    QVERIFY_THROWS_EXCEPTION(CatalogError, p.encode());
    p.volume = INFINITY;
    QVERIFY_THROWS_EXCEPTION(CatalogError, p.encode());

    RatingPreferences r;
    // A default QDateTime is invalid and has no position in time, so there is no number of seconds
    // to write for it.
    r.tracks.insert(QStringLiteral("t"), {1, QDateTime()});
    QVERIFY_THROWS_EXCEPTION(CatalogError, r.encode());
}

void TestRecords::preferencesDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");

    // Has neither defaultsVersion nor the birds and crickets members, yet the row built from it
    // must be valid: those may be missing. Two later rows change one member of it to make it
    // invalid.
    const QByteArray env =
        R"("rainEnabled":true,"rainVolume":0.4,"riverEnabled":true,"riverVolume":0.2,)"
        R"("frequencyEnabled":true,"frequencyID":"528","frequencyVolume":0.2)";
    // The added members go straight after the playlists, so a non-empty argument must begin with
    // its own comma. With an empty argument the result is the smallest valid document.
    auto doc = [](const QByteArray &members) {
        return "{\"schemaVersion\":1,\"volume\":0.5,\"playlists\":[]" + members + "}";
    };

    QTest::newRow("minimal") << doc("") << true;
    // For optional members null means the same as leaving them out; for a required one it is an
    // error, as the row with the null volume shows.
    QTest::newRow("null optionals") << doc(R"(,"clock":null,"environment":null)") << true;
    // Unknown keys are ignored both at the top level and inside a nested object.
    QTest::newRow("unknown keys") << doc(R"(,"theme":"dark","clock":{"minute":5,"x":1})") << true;
    // The spelling of a number does not matter, only its value: 1.0 serves as an integer and 1 as
    // a float.
    QTest::newRow("whole float as integer")
        << QByteArray(R"({"schemaVersion":1.0,"volume":1,"playlists":[]})") << true;
    QTest::newRow("environment complete") << doc(",\"environment\":{" + env + "}") << true;

    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("not JSON") << QByteArray("{\"schemaVersion\":1,") << false;
    QTest::newRow("trailing garbage") << doc("") + "x" << false;
    QTest::newRow("array") << QByteArray("[]") << false;
    QTest::newRow("no schemaVersion") << QByteArray(R"({"volume":0.5,"playlists":[]})") << false;
    QTest::newRow("no volume") << QByteArray(R"({"schemaVersion":1,"playlists":[]})") << false;
    QTest::newRow("no playlists") << QByteArray(R"({"schemaVersion":1,"volume":0.5})") << false;
    QTest::newRow("null volume") << QByteArray(
                                        R"({"schemaVersion":1,"volume":null,"playlists":[]})")
                                 << false;
    QTest::newRow("volume as text")
        << QByteArray(R"({"schemaVersion":1,"volume":"0.5","playlists":[]})") << false;
    // 1e39 is an ordinary double but above the largest float, about 3.4028235e38, so it must be
    // refused before it can become infinity.
    QTest::newRow("volume beyond float")
        << QByteArray(R"({"schemaVersion":1,"volume":1e39,"playlists":[]})") << false;
    // This is the midpoint between the largest float and 2 to the power of 128. Ties round to
    // even, which here means up to infinity, so it must be refused.
    QTest::newRow("volume rounding to infinity")
        << QByteArray(R"({"schemaVersion":1,"volume":3.4028235677973366e38,"playlists":[]})")
        << false;
    // The next double below that midpoint rounds down to the largest float and is therefore
    // accepted. A plain check for values above FLT_MAX would refuse it wrongly.
    QTest::newRow("volume rounding to largest float")
        << QByteArray(R"({"schemaVersion":1,"volume":3.4028235677973362e38,"playlists":[]})")
        << true;
    QTest::newRow("fractional version")
        << QByteArray(R"({"schemaVersion":1.5,"volume":0.5,"playlists":[]})") << false;
    // The number is 2 to the power of 63, one more than a signed 64-bit integer can hold.
    QTest::newRow("version beyond 64 bits")
        << QByteArray(R"({"schemaVersion":9223372036854775808,"volume":0.5,"playlists":[]})")
        << false;
    QTest::newRow("clock without minute") << doc(R"(,"clock":{})") << false;
    QTest::newRow("clock as number") << doc(R"(,"clock":5)") << false;
    QTest::newRow("list without name")
        << QByteArray(R"({"schemaVersion":1,"volume":0.5,"playlists":[{"id":"a","trackIDs":[]}]})")
        << false;
    QTest::newRow("track id as number")
        << QByteArray(
               R"({"schemaVersion":1,"volume":0.5,"playlists":[{"id":"a","name":"n","trackIDs":[1]}]})")
        << false;
    // The comma is removed together with the member, so the text stays valid JSON and the decoder
    // can fail only on the missing rainVolume.
    QTest::newRow("environment without rainVolume")
        << doc(",\"environment\":{" +
               QByteArray(env).replace(QByteArrayView("\"rainVolume\":0.4,"), QByteArrayView()) +
               "}")
        << false;
    // Numbers are not converted to booleans, even where 1 would have an obvious meaning.
    QTest::newRow("environment bool as number")
        << doc(",\"environment\":{" +
               QByteArray(env).replace("\"rainEnabled\":true", "\"rainEnabled\":1") + "}")
        << false;
}

// Valid rows need only decode without an exception, as one that escapes fails the test. Their
// decoded values are not compared here.
void TestRecords::preferencesDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);
    if (valid)
        Preferences::decode(json);
    else
        QVERIFY_THROWS_EXCEPTION(CatalogError, Preferences::decode(json));
}

// The input lacks defaultsVersion, birdsEnabled and the crickets members, and has null for
// birdsVolume. These must take their defaults, so birdsVolume becomes 0.25, while the members
// present keep their stored values.
void TestRecords::environmentFromGenerationOne()
{
    const QByteArray json =
        R"({"schemaVersion":1,"volume":0.5,"playlists":[],"environment":{"rainEnabled":false,"rainVolume":0.9,)"
        R"("riverEnabled":true,"riverVolume":0.1,"birdsVolume":null,"frequencyEnabled":false,"frequencyID":"417","frequencyVolume":0.6}})";
    const Preferences p = Preferences::decode(json);
    QVERIFY(p.clock == std::nullopt);
    QVERIFY(p.playlists.isEmpty());
    EnvironmentPreferences expected;
    // The one missing member that does not get the value of a new object: it becomes 1, not 2, so
    // the data's age stays recognisable.
    expected.defaultsVersion = 1;
    expected.rainEnabled = false;
    expected.rainVolume = 0.9f;
    expected.riverVolume = 0.1f;
    expected.frequencyEnabled = false;
    expected.frequencyID = QStringLiteral("417");
    expected.frequencyVolume = 0.6f;
    QCOMPARE(p.environment, expected);
    // Saving it again writes every key, with the generation it was read as.
    const QJsonObject written = parsed(p.encode())["environment"].toObject();
    // The seven members read have grown to twelve, but the version must still be 1. Writing 2
    // would make old data look new after a single save.
    QCOMPARE(written.size(), 12);
    QCOMPARE(written["defaultsVersion"].toInteger(), 1);
}

void TestRecords::ratingsDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty tracks") << QByteArray(
                                         R"({"schemaVersion":1,"enabled":false,"tracks":{}})")
                                  << true;
    // Accepts a negative value, a date 5.25 seconds before 2001 and an unknown key inside the
    // entry.
    QTest::newRow("entry")
        << QByteArray(
               R"({"schemaVersion":1,"enabled":true,"tracks":{"a":{"value":-1,"updatedAt":-5.25,"why":1}}})")
        << true;
    QTest::newRow("no enabled") << QByteArray(R"({"schemaVersion":1,"tracks":{}})") << false;
    QTest::newRow("tracks as array")
        << QByteArray(R"({"schemaVersion":1,"enabled":true,"tracks":[]})") << false;
    QTest::newRow("entry without date")
        << QByteArray(R"({"schemaVersion":1,"enabled":true,"tracks":{"a":{"value":1}}})") << false;
    // Dates count only as numbers of seconds; even well-formed ISO text is refused.
    QTest::newRow("date as text")
        << QByteArray(
               R"({"schemaVersion":1,"enabled":true,"tracks":{"a":{"value":1,"updatedAt":"2026-01-01"}}})")
        << false;
    // The rating has to be a whole number, so 0.5 is refused rather than rounded to 0 or 1.
    QTest::newRow("value as float")
        << QByteArray(
               R"({"schemaVersion":1,"enabled":true,"tracks":{"a":{"value":0.5,"updatedAt":0}}})")
        << false;
}

// One bad entry makes the whole document fail with CatalogError; it is not skipped to save the
// rest.
void TestRecords::ratingsDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);
    if (valid)
        RatingPreferences::decode(json);
    else
        QVERIFY_THROWS_EXCEPTION(CatalogError, RatingPreferences::decode(json));
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
