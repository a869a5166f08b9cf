/*
 * Pins the numbers LakeClock works out from a minute of the day, a month or a stored value, mostly
 * at the points where a curve bends, steps or ends. Each data function fills a table of named
 * rows, and Qt Test runs the test function of the same name once per row, so a fetched name and
 * type must match its column. Minutes count from local midnight, 0 to 1439. The last two tests
 * have no table and call LakeClock directly.
 */
#include "common/LakeClock.h"

#include <QTest>

#include <array>

class TestLakeClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void interpolateIsFlatOutsideAndExactOnPoints_data();
    void interpolateIsFlatOutsideAndExactOnPoints();
    void lightCurve_data();
    void lightCurve();
    void legacyMinute_data();
    void legacyMinute();
    void factors_data();
    void factors();
    void crossesSunrise_data();
    void crossesSunrise();
    void mistAndCloud();
    void localMinuteUsesLocalTime();
};

void TestLakeClock::interpolateIsFlatOutsideAndExactOnPoints_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    QTest::newRow("below first") << -5.0 << 2.0;
    QTest::newRow("first") << 0.0 << 2.0;
    QTest::newRow("inner point") << 10.0 << 6.0;
    // Halfway down the second segment: 6 + (2 - 6) * 5 / 10 = 4.
    QTest::newRow("between") << 15.0 << 4.0;
    QTest::newRow("last") << 20.0 << 2.0;
    QTest::newRow("beyond last") << 99.0 << 2.0;
}

void TestLakeClock::interpolateIsFlatOutsideAndExactOnPoints()
{
    QFETCH(double, x);
    QFETCH(double, expected);
    // Carrying the first segment on to x = -5 would give 2 - 5 * 0.4 = 0, so the expected 2 shows
    // that the end value is held instead.
    const std::array<LakeClock::Point, 3> curve{{{0, 2}, {10, 6}, {20, 2}}};
    QCOMPARE(LakeClock::interpolate(x, curve), expected);
}

void TestLakeClock::lightCurve_data()
{
    QTest::addColumn<int>("minute");
    QTest::addColumn<double>("expected");
    QTest::newRow("midnight") << 0 << 0.0;
    QTest::newRow("04:00") << 240 << 0.0;
    // A straight line from 04:00 to 10:00 would give 135 / 360 = 0.375 here, so the rise has to
    // bend to reach 0.5.
    QTest::newRow("06:15") << 375 << 0.5;
    QTest::newRow("10:00") << 600 << 1.0;
    QTest::newRow("13:00") << 780 << 1.0;
    QTest::newRow("17:45") << 1065 << 0.5;
    QTest::newRow("19:00") << 1140 << 0.0;
    QTest::newRow("23:59") << 1439 << 0.0;
}

void TestLakeClock::lightCurve()
{
    QFETCH(int, minute);
    QFETCH(double, expected);
    QCOMPARE(LakeClock::light(minute), expected);
}

// The way back from a light value to a morning minute: 0.5 and 1.0 give 375 and 600, the minutes
// at which lightCurve_data expects those values.
void TestLakeClock::legacyMinute_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("half") << 0.5 << 375;
    QTest::newRow("one") << 1.0 << 600;
    QTest::newRow("above one") << 3.0 << 600;
    // However small, a positive value lands at 04:00 or later, while zero itself means midnight.
    QTest::newRow("tiny") << 1e-9 << 240;
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("negative") << -0.3 << 0;
    QTest::newRow("nan") << qQNaN() << 0;
    // Infinity is treated like NaN and gives 0; it is not capped at 600 as 3.0 is.
    QTest::newRow("infinite") << qInf() << 0;
    // 0.25 -> 5.125 h -> 307.5 min: halves round away from zero.
    QTest::newRow("half minute") << 0.25 << 308;
}

void TestLakeClock::legacyMinute()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(LakeClock::legacyMinute(value), expected);
}

void TestLakeClock::factors_data()
{
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("month");
    QTest::addColumn<double>("birds");
    QTest::addColumn<double>("crickets");
    QTest::newRow("midnight june") << 0 << 6 << 0.0 << 1.0;
    QTest::newRow("02:00 june") << 120 << 6 << 0.0 << 0.5;
    QTest::newRow("05:15 june") << 315 << 6 << 0.5 << 0.0;
    QTest::newRow("09:59 june") << 599 << 6 << 1.0 << 0.0;
    // One minute after 09:59 the birds drop from 1.0 to 0.375 with no ramp between, so this row
    // guards the step against being smoothed.
    QTest::newRow("10:00 step down") << 600 << 6 << 0.375 << 0.0;
    QTest::newRow("16:45 june") << 1005 << 6 << 0.1875 << 0.1;
    QTest::newRow("17:30 june") << 1050 << 6 << 0.0 << 0.4;
    QTest::newRow("20:00 january") << 1200 << 1 << 0.0 << 0.0;
    // March and November still have crickets at 20:00, January and December have none.
    QTest::newRow("20:00 march") << 1200 << 3 << 0.0 << 1.0;
    QTest::newRow("20:00 november") << 1200 << 11 << 0.0 << 1.0;
    QTest::newRow("20:00 december") << 1200 << 12 << 0.0 << 0.0;
}

void TestLakeClock::factors()
{
    QFETCH(int, minute);
    QFETCH(int, month);
    QFETCH(double, birds);
    QFETCH(double, crickets);
    const LakeClock::Factors f = LakeClock::factors(minute, month);
    // An absolute bound, because QCOMPARE compares doubles relative to their size, which leaves no
    // room for rounding where 0.0 is expected.
    QVERIFY2(qAbs(f.birds - birds) < 1e-12, qPrintable(QString::number(f.birds)));
    QVERIFY2(qAbs(f.crickets - crickets) < 1e-12, qPrintable(QString::number(f.crickets)));
}

// Sunrise is minute 345. It counts as crossed when the start lies before it, the end reaches it
// and the move is at most 90 minutes: 255 to 345 is exactly 90 and counts, 250 to 345 is 95 and
// does not.
void TestLakeClock::crossesSunrise_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("expected");
    QTest::newRow("one minute over") << 344 << 345 << true;
    QTest::newRow("wide drag") << 300 << 390 << true;
    QTest::newRow("drag over 90") << 300 << 400 << false;
    QTest::newRow("exactly 90") << 255 << 345 << true;
    QTest::newRow("jump over 90") << 250 << 345 << false;
    // Only 55 minutes, but the start is already at sunrise, so it must not fire a second time.
    QTest::newRow("already past") << 345 << 400 << false;
    QTest::newRow("backwards") << 350 << 340 << false;
}

void TestLakeClock::crossesSunrise()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, expected);
    QCOMPARE(LakeClock::crossesSunrise(from, to), expected);
}

void TestLakeClock::mistAndCloud()
{
    QCOMPARE(LakeClock::mistOpacity(258), 0.0);
    // 42 minutes after 258, and 42 / 60 = 0.7, in line with a ramp that is full at 318.
    QCOMPARE(LakeClock::mistOpacity(300), 0.7);
    QCOMPARE(LakeClock::mistOpacity(318), 1.0);
    QCOMPARE(LakeClock::mistOpacity(500), 0.0);

    // Both ends belong to the cloud hours: 450 and 990 are in, 449 and 991 are out.
    QVERIFY(!LakeClock::cloudHours(449));
    QVERIFY(LakeClock::cloudHours(450));
    QVERIFY(LakeClock::cloudHours(990));
    QVERIFY(!LakeClock::cloudHours(991));

    QCOMPARE(LakeClock::cloudOpacity(0), 0.0);
    // Half of the rise to 0.8 at 6: 0.8 * 3 / 6 = 0.4.
    QCOMPARE(LakeClock::cloudOpacity(3), 0.4);
    QCOMPARE(LakeClock::cloudOpacity(6), 0.8);
    QCOMPARE(LakeClock::cloudOpacity(9), 0.8);
    QCOMPARE(LakeClock::cloudOpacity(69), 0.0);
    QCOMPARE(LakeClock::cloudOpacity(200), 0.0);
}

void TestLakeClock::localMinuteUsesLocalTime()
{
    qputenv("TZ", "Asia/Tokyo");
    // Tokyo is nine hours ahead with no summer time, so 20:30 UTC is 05:30 on the next day. The
    // result is 330 and not 1770, as the minute starts again at midnight.
    const QDateTime utc(QDate(2026, 6, 1), QTime(20, 30), Qt::UTC);
    QCOMPARE(LakeClock::localMinute(utc), 5 * 60 + 30);
    QCOMPARE(LakeClock::localMinute(QDateTime()), 0);
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestLakeClock)
#include "tst_lakeclock.moc"
