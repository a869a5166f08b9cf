/*
 * Pins down how new arrivals are chosen from a list of tracks and how the feed carrying their
 * registration times is read. The helpers build tracks around one fixed moment, so no expected
 * result depends on the clock. Times travel as text: date turns one into an instant or nothing,
 * selected orders tracks by that instant and gives spare places to undated ones, and decode
 * collects readable times by id from JSON bytes. Refusals are checked by exception type, because
 * undecodable input and input that breaks a rule are reported differently.
 */
#include "OrvaneConfig.h"
#include "common/CatalogError.h"
#include "radio/DecodingError.h"
#include "radio/NewArrivals.h"
#include "radio/WebPolicy.h"

#include <QSet>
#include <QTest>

namespace {

// Handed to selected as the current time. It has no milliseconds, since Qt::ISODate writes whole
// seconds and the text must parse back to exactly this instant.
const QDateTime now(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);

WebTrack track(const QString &id, const std::optional<QString> &registeredAt = std::nullopt)
{
    WebTrack t;
    t.id = id;
    t.title = id;
    t.registeredAt = registeredAt;
    return t;
}

// A UTC time is written with a trailing Z, which matters because text without a zone is refused.
// One day before gives 2026-11-30T12:00:00Z.
QString isoDaysBefore(int days)
{
    return now.addDays(-days).toString(Qt::ISODate);
}

QStringList ids(const QList<WebTrack> &tracks)
{
    QStringList result;
    for (const WebTrack &t : tracks)
        result.append(t.id);
    return result;
}

} // namespace

// Qt Test runs a slot ending in _data before its namesake, then runs the namesake once for each
// row added.
class TestNewArrivals : public QObject
{
    Q_OBJECT

private slots:
    void registrationTime_data();
    void registrationTime();
    void newestFirstWithTiesById();
    void futureTracksNeverAppear();
    void undatedTracksFillUpAtRandom();
    void limitAtOrBelowZero();
    void decodeKeepsValidTimesAsWritten();
    void decodeRefuses_data();
    void decodeRefuses();
    void feedAddress();
};

void TestNewArrivals::registrationTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid QDateTime: not a time

    const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    QTest::newRow("Z") << "2024-05-01T12:00:00Z" << utc(2024, 5, 1, 12, 0, 0);
    QTest::newRow("fraction") << "2024-05-01T12:00:00.250Z" << utc(2024, 5, 1, 12, 0, 0, 250);
    QTest::newRow("one fraction digit")
        << "2024-05-01T12:00:00.5Z" << utc(2024, 5, 1, 12, 0, 0, 500);
    // Digits past the third are lost: .123456 comes out as 123 ms, as a QDateTime holds nothing
    // finer than a millisecond.
    QTest::newRow("six fraction digits")
        << "2024-05-01T12:00:00.123456Z" << utc(2024, 5, 1, 12, 0, 0, 123);
    // The offset is subtracted to reach UTC: 09:30 at +09:00 is 00:30, and 22:00 at -05:30 is
    // 27:30, which is 03:30 on the next day and here in the next year.
    QTest::newRow("east offset") << "2024-05-01T09:30:00+09:00" << utc(2024, 5, 1, 0, 30, 0);
    QTest::newRow("west offset over midnight")
        << "2024-12-31T22:00:00-05:30" << utc(2025, 1, 1, 3, 30, 0);
    QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << utc(2024, 2, 29, 0, 0, 0);
    // A year divisible by 100 is a leap year only if 400 divides it too, so 29 February exists in
    // 2000 but is refused for 1900 below.
    QTest::newRow("leap day of 2000") << "2000-02-29T23:59:59Z" << utc(2000, 2, 29, 23, 59, 59);

    // The accepted form is strict: capital T and Z, seconds present, a colon in the offset, a
    // point before at least one fraction digit, ASCII digits at full width, and nothing before or
    // after. Hour 24 and second 60 are refused as well.
    const QDateTime none;
    for (const char *text : {"2024-13-01T00:00:00Z",
                             "2024-00-10T00:00:00Z",
                             "2024-04-31T00:00:00Z",
                             "2023-02-29T00:00:00Z",
                             "1900-02-29T00:00:00Z",
                             "2024-05-01T24:00:00Z",
                             "2024-05-01T12:60:00Z",
                             "2024-05-01T12:00:60Z",
                             "2024-05-01 12:00:00Z",
                             "2024-05-01t12:00:00Z",
                             "2024-05-01T12:00:00z",
                             "2024-05-01T12:00:00",
                             "2024-05-01T12:00:00+0900",
                             "2024-05-01T12:00:00+09",
                             "2024-05-01T12:00:00+24:00",
                             "2024-05-01",
                             "12:00:00Z",
                             "2024-05-01T12:00Z",
                             "2024-05-01T12:00:00.Z",
                             "2024-05-01T12:00:00,5Z",
                             "2024-5-01T12:00:00Z",
                             "24-05-01T12:00:00Z",
                             " 2024-05-01T12:00:00Z",
                             "2024-05-01T12:00:00Z ",
                             "2024-05-01T12:00:00ZZ",
                             "２０２４-05-01T12:00:00Z",
                             ""})
        QTest::newRow(text) << QString::fromUtf8(text) << none;
}

void TestNewArrivals::registrationTime()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const std::optional<QDateTime> date = NewArrivals::date(text);
    // A mismatch here ends the test before the values are compared. QDateTime equality compares
    // instants, so the zone of the returned value does not matter.
    QCOMPARE(date.has_value(), expected.isValid());
    if (date)
        QCOMPARE(*date, expected);
}

void TestNewArrivals::newestFirstWithTiesById()
{
    QList<WebTrack> tracks;
    for (int i = 39; i >= 0; --i) // oldest first, so the order has to be made
        tracks.append(
            track(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), isoDaysBefore(i)));
    // Two tracks at the same instant, written in different zones, listed with the larger id
    // first: the smaller id goes first.
    tracks.append(track("x2", "2026-12-01T09:00:00+09:00"));
    tracks.append(track("x1", "2026-12-01T00:00:00Z"));

    const QList<WebTrack> newest = NewArrivals::selected(tracks, now, 30);
    // t01 is exactly one day before now, x1 and x2 half a day: they go between t00 and t01.
    QStringList expected = {"t00", "x1", "x2"};
    // Three of the 30 places are taken, so t01 to t27 fill the other 27 and the limit cuts off t28
    // to t39.
    for (int i = 1; i < 28; ++i)
        expected.append(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')));
    QCOMPARE(ids(newest), expected);
}

void TestNewArrivals::futureTracksNeverAppear()
{
    const QList<WebTrack> tracks = {
        track("past", isoDaysBefore(1)),
        track("exactly now", now.toString(Qt::ISODate)),
        track("future", now.addSecs(1).toString(Qt::ISODate)),
        track("undated"),
    };
    // Repeated because undated tracks are placed by chance. Only three tracks qualify for 30
    // places, so the future one cannot be absent merely for want of room.
    for (int round = 0; round < 20; ++round) {
        const QStringList chosen = ids(NewArrivals::selected(tracks, now, 30));
        QCOMPARE(chosen, (QStringList{"exactly now", "past", "undated"}));
    }
}

void TestNewArrivals::undatedTracksFillUpAtRandom()
{
    QList<WebTrack> tracks;
    QStringList datedOrder;
    for (int i = 0; i < 25; ++i) {
        const QString id = QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0'));
        tracks.append(track(id, isoDaysBefore(i + 1)));
        datedOrder.append(id);
    }
    QSet<QString> undated;
    // They go in at positions 0, 3, 6 and so on up to 27, among the dated tracks, so a result that
    // just kept list order would fail.
    for (int i = 0; i < 10; ++i) {
        const QString id = QStringLiteral("u%1").arg(i);
        // Missing and unreadable times count alike.
        tracks.insert(i * 3, track(id, i % 2 ? std::optional<QString>("2024-13-01T00:00:00Z")
                                             : std::nullopt));
        undated.insert(id);
    }

    // The fixed seed makes each run of the test repeat the same draws. The generator is shared by
    // all rounds, so its advancing state is what makes the rounds differ.
    QRandomGenerator random(7);
    QSet<QString> everChosen;
    QSet<QString> firstFillers;
    for (int round = 0; round < 300; ++round) {
        const QStringList chosen = ids(NewArrivals::selected(tracks, now, 30, random));
        QCOMPARE(chosen.size(), 30);
        // The 25 dated tracks come first in each round, newest to oldest, and leave 5 of the 30
        // places to undated ones.
        QCOMPARE(chosen.mid(0, 25), datedOrder);
        const QStringList fillers = chosen.mid(25);
        QCOMPARE(QSet<QString>(fillers.begin(), fillers.end()).size(), 5);
        for (const QString &id : fillers) {
            QVERIFY(undated.contains(id));
            everChosen.insert(id);
        }
        firstFillers.insert(fillers.first());
    }
    // Any of the ten can be drawn, and in any place.
    QCOMPARE(everChosen, undated);
    QCOMPARE(firstFillers, undated);
}

void TestNewArrivals::limitAtOrBelowZero()
{
    const QList<WebTrack> tracks = {track("a", isoDaysBefore(1)), track("b")};
    QVERIFY(NewArrivals::selected(tracks, now, 0).isEmpty());
    QVERIFY(NewArrivals::selected(tracks, now, -3).isEmpty());
    // The dated track takes the only place, so nothing is left for the undated one.
    QCOMPARE(ids(NewArrivals::selected(tracks, now, 1)), QStringList{"a"});
    QVERIFY(NewArrivals::selected({}, now, 30).isEmpty());
}

void TestNewArrivals::decodeKeepsValidTimesAsWritten()
{
    // Only a and e have readable times. A missing, null or unreadable createdAt leaves its entry
    // out without refusing the feed, and the text of a keeps its +09:00 instead of being converted
    // to UTC.
    const QByteArray feed = R"([
        {"id": "a", "createdAt": "2024-05-01T09:30:00.250+09:00", "title": "ignored"},
        {"id": "b"},
        {"id": "c", "createdAt": null},
        {"id": "d", "createdAt": "2024-13-01T00:00:00Z"},
        {"id": "e", "createdAt": "2024-05-02T00:00:00Z", "extra": {"nested": [1, 2]}}
    ])";
    const QHash<QString, QString> times = NewArrivals::decode(feed);
    const QHash<QString, QString> expected = {{"a", "2024-05-01T09:30:00.250+09:00"},
                                              {"e", "2024-05-02T00:00:00Z"}};
    QCOMPARE(times, expected);
    QCOMPARE(NewArrivals::decode("\xEF\xBB\xBF" + feed), expected);
    QVERIFY(NewArrivals::decode("[]").isEmpty());
}

void TestNewArrivals::decodeRefuses_data()
{
    QTest::addColumn<QByteArray>("feed");
    // True where the feed cannot be decoded into the expected shape, false where it breaks a rule
    // on repeated ids or size.
    QTest::addColumn<bool>("decodingError");

    QTest::newRow("repeated id") << QByteArray(R"([{"id":"a","createdAt":"2024-05-01T00:00:00Z"},
                                                  {"id":"a"}])")
                                 << false;
    // The repeat counts even when neither entry has a time, so checking only the ids that reach
    // the result would not be enough.
    QTest::newRow("repeated id without times") << QByteArray(R"([{"id":"a"},{"id":"a"}])") << false;
    QTest::newRow("object at top level") << QByteArray(R"({"id":"a"})") << true;
    QTest::newRow("missing id") << QByteArray(R"([{"createdAt":"2024-05-01T00:00:00Z"}])") << true;
    QTest::newRow("id as number") << QByteArray(R"([{"id":1}])") << true;
    QTest::newRow("createdAt as number") << QByteArray(R"([{"id":"a","createdAt":1}])") << true;
    QTest::newRow("entry as text") << QByteArray(R"(["a"])") << true;
    QTest::newRow("malformed") << QByteArray(R"([{"id":"a"})") << true;
    QTest::newRow("empty") << QByteArray() << true;
    // An array of spaces is valid JSON, so only its length can get it refused.
    QByteArray oversized = "[" + QByteArray(WebPolicy::maxDocumentBytes, ' ') + "]";
    QTest::newRow("one byte over the limit") << oversized << false;
}

void TestNewArrivals::decodeRefuses()
{
    QFETCH(QByteArray, feed);
    QFETCH(bool, decodingError);
    // DecodingError is caught first: a handler for a base class placed ahead of it would take the
    // derived type too, and the two refusals could not be told apart.
    try {
        NewArrivals::decode(feed);
        QFAIL("accepted");
    } catch (const DecodingError &error) {
        QVERIFY(decodingError);
        QVERIFY(!error.message().isEmpty());
    } catch (const CatalogError &error) {
        QVERIFY(!decodingError);
        QCOMPARE(error.kind, CatalogError::Kind::Invalid);
    }
}

void TestNewArrivals::feedAddress()
{
    QCOMPARE(NewArrivals::url().toString(),
             QStringLiteral("https://www." ORVANE_SITE_HOST
                            "/wp-content/plugins/ebrin-library/assets/catalog.json"));
    QVERIFY(WebPolicy::allowedURL(NewArrivals::url().toString()));
    // At the limit the feed is still read.
    const QByteArray atLimit = "[" + QByteArray(WebPolicy::maxDocumentBytes - 2, ' ') + "]";
    QVERIFY(NewArrivals::decode(atLimit).isEmpty());
}

QTEST_GUILESS_MAIN(TestNewArrivals)
#include "tst_catalog_newarrivals.moc"
