/*
 * Checks the colours derived from the minute of the day and from a water position between night
 * and day. The palette tests build a LakePalette for chosen minutes and compare it with the
 * light-stop table, with fixed colours or with a mix worked out in the test. They concentrate on
 * the edges: the ends of the night, the middle of a segment where the ink switches, and minutes
 * outside the day. LakeWaterPalette gets the same treatment for its position, including NaN. Each
 * test builds its own objects, so order does not matter.
 */
#include "scene/LakeLightStop.h"
#include "scene/LakePalette.h"
#include "scene/LakeWaterPalette.h"

#include <QTest>

// Lets LakeRGB serve as a test-data column in waterPalette_data(). The macro must stand outside
// any namespace.
Q_DECLARE_METATYPE(LakeRGB)

namespace {

LakeRGB hex(std::uint32_t v)
{
    return LakeRGB::fromHex(v);
}

bool near(const LakeRGB &a, const LakeRGB &b, double eps = 1e-9)
{
    return qAbs(a.r - b.r) < eps && qAbs(a.g - b.g) < eps && qAbs(a.b - b.b) < eps;
}

QByteArray describe(const LakeRGB &c)
{
    return QByteArray::number(c.r * 255, 'f', 3) + "," + QByteArray::number(c.g * 255, 'f', 3) +
           "," + QByteArray::number(c.b * 255, 'f', 3);
}

// A macro and not a function because QVERIFY2 returns from the function it stands in; inside a
// helper, the calling test would carry on after a failure. Arguments are expanded more than once,
// so they must have no side effects.
#define COMPARE_RGB(actual, expected, eps)                                                         \
    QVERIFY2(near(actual, expected, eps), describe(actual) + " vs " + describe(expected))

} // namespace

class TestLakePalette : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stopTable();
    void mixedLimits_data();
    void mixedLimits();
    void nightMinutes_data();
    void nightMinutes();
    void defaultIsNoonStop();
    void firstSegmentMidpoint();
    void endOfFirstSegment();
    void inkSnapsAtSegmentMiddle_data();
    void inkSnapsAtSegmentMiddle();
    void derivedColoursAtNight();
    void sampleCount_data();
    void sampleCount();
    void minimumContrast();
    void contours();
    void waterPalette_data();
    void waterPalette();
    void rippleGlow_data();
    void rippleGlow();
};

void TestLakePalette::stopTable()
{
    const auto &stops = lakeLightStops();
    QCOMPARE(stops.size(), 16u);
    // Minutes must rise strictly, as two stops at the same minute would enclose a segment of no
    // length.
    for (std::size_t i = 1; i < stops.size(); ++i)
        QVERIFY(stops[i - 1].minute < stops[i].minute);
    // The last stop repeats the first one's colours, so evening ends where morning begins. Only
    // the minutes differ, which is why the fields are compared one by one.
    const auto &a = stops.front();
    const auto &b = stops.back();
    QVERIFY(a.sky == b.sky && a.shore == b.shore && a.lower == b.lower && a.upper == b.upper &&
            a.ink == b.ink && a.accent == b.accent && a.panel == b.panel);
}

void TestLakePalette::mixedLimits_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<bool>("givesOther");
    QTest::newRow("negative") << -0.5 << false;
    QTest::newRow("zero") << 0.0 << false;
    QTest::newRow("one") << 1.0 << true;
    QTest::newRow("above one") << 1.7 << true;
    // Every non-finite amount gives the other colour, even minus infinity, which does not count as
    // a very small amount.
    QTest::newRow("nan") << qQNaN() << true;
    QTest::newRow("infinite") << qInf() << true;
    QTest::newRow("minus infinite") << -qInf() << true;
}

void TestLakePalette::mixedLimits()
{
    QFETCH(double, amount);
    QFETCH(bool, givesOther);
    const LakeRGB self(0.2, 0.4, 0.6);
    const LakeRGB other(1, 0, 0.5);
    QCOMPARE(self.mixed(other, amount) == other, givesOther);
    QCOMPARE(self.mixed(other, amount) == self, !givesOther);
    // Red as an example: 0.2 + 0.25 * (1 - 0.2) = 0.4.
    COMPARE_RGB(self.mixed(other, 0.25), LakeRGB(0.4, 0.3, 0.575), 1e-12);
}

void TestLakePalette::nightMinutes_data()
{
    QTest::addColumn<int>("minute");
    // Minutes outside the day are not wrapped: 2000 would wrap to 560, in daylight, yet it must
    // give night. 240 and 1140 are the edges that still count as full night.
    for (int m : {0, 240, 1140, 1439, -30, 2000})
        QTest::addRow("%d", m) << m;
}

void TestLakePalette::nightMinutes()
{
    QFETCH(int, minute);
    const LakePalette p(minute);
    QCOMPARE(p.topRGB, hex(0x04080F));
    QCOMPARE(p.bottomRGB, hex(0x0D1D33));
    QCOMPARE(p.textRGB, hex(0xECE8DE));
    QCOMPARE(p.secondaryRGB, hex(0xBCC8C4));
    QCOMPARE(p.panelRGB, hex(0x181C1D));
    QCOMPARE(p.lowerRGB, hex(0x174663));
    QCOMPARE(p.upperRGB, hex(0x2C4275));
    QCOMPARE(p.accentRGB, hex(0x8FB0C6));
    QCOMPARE(p.nightWeight, 1.0);
    QVERIFY(p.lightInk);
    // The minute is kept as passed in, even when it is out of range.
    QCOMPARE(p.minute, minute);
}

void TestLakePalette::defaultIsNoonStop()
{
    const LakePalette p;
    QCOMPARE(p.minute, 720);
    QCOMPARE(p, LakePalette(720));
    QCOMPARE(p.topRGB, hex(0x2B7ACB));
    QCOMPARE(p.bottomRGB, hex(0xDBEFFA));
    QCOMPARE(p.lowerRGB, hex(0xE6F4FC));
    QCOMPARE(p.upperRGB, hex(0x6AA9E0));
    QCOMPARE(p.textRGB, hex(0x0E1822));
    QCOMPARE(p.secondaryRGB, hex(0x0E1822));
    QCOMPARE(p.accentRGB, hex(0x123A47));
    QCOMPARE(p.panelRGB, hex(0xDCECF6));
    QCOMPARE(p.nightWeight, 0.0);
    QVERIFY(!p.lightInk);
}

void TestLakePalette::firstSegmentMidpoint()
{
    const LakePalette p(255);
    QCOMPARE(p.nightWeight, 0.5);
    // Halfway between the two sky stops, then halfway to the night top.
    const LakeRGB sky = hex(0x0A1424).mixed(hex(0x101A36), 0.5);
    // In levels of 255 the sky stops average to 13, 23, 45; halfway to the night top that is 8.5,
    // 15.5, 30. The rounded colour below therefore needs a tolerance of one level.
    COMPARE_RGB(p.topRGB, sky.mixed(hex(0x04080F), 0.5), 1e-12);
    COMPARE_RGB(p.topRGB, hex(0x08101E), 1.0 / 255);
}

void TestLakePalette::endOfFirstSegment()
{
    const LakePalette p(270);
    QCOMPARE(p.nightWeight, 0.0);
    // With no night weight left, secondary text takes the same ink as the main text; at full night
    // the two differ.
    QCOMPARE(p.textRGB, hex(0xD5DBE6));
    QCOMPARE(p.secondaryRGB, hex(0xD5DBE6));
}

void TestLakePalette::inkSnapsAtSegmentMiddle_data()
{
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("inkStop");
    QTest::addColumn<bool>("lightInk");
    // The stops at 330 and 345 have their middle at 337.5, between these two minutes. For 1038 and
    // 1056 it is exactly 1047, which already belongs to the later stop.
    QTest::newRow("05:37 keeps light ink") << 337 << 330 << true;
    QTest::newRow("05:38 takes dark ink") << 338 << 345 << false;
    QTest::newRow("17:26 keeps dark ink") << 1046 << 1038 << false;
    QTest::newRow("17:27 takes light ink") << 1047 << 1056 << true;
}

void TestLakePalette::inkSnapsAtSegmentMiddle()
{
    QFETCH(int, minute);
    QFETCH(int, inkStop);
    QFETCH(bool, lightInk);
    const LakeLightStop *stop = nullptr;
    // The pointer is used after the loop, so lakeLightStops() must hand out a lasting table and
    // not a temporary copy.
    for (const auto &s : lakeLightStops())
        if (s.minute == inkStop)
            stop = &s;
    QVERIFY(stop);
    const LakePalette p(minute);
    QCOMPARE(p.textRGB, stop->ink);
    QCOMPARE(p.secondaryRGB, stop->ink);
    QCOMPARE(p.accentRGB, stop->accent);
    QCOMPARE(p.panelRGB, stop->panel);
    QCOMPARE(p.lightInk, lightInk);
    // The sky keeps moving smoothly through the snap.
    const LakePalette before(minute - 1);
    // The two checks bound the step from both sides: the sky has to move within the minute, but
    // not jump as the ink does.
    QVERIFY(p.topRGB != before.topRGB);
    QVERIFY(qAbs(p.topRGB.r - before.topRGB.r) < 0.05);
}

void TestLakePalette::derivedColoursAtNight()
{
    const LakePalette night(0);
    const LakePalette noon(720);
    QCOMPARE(night.noticeInk(), QColor(0xFF, 0x95, 0x00));
    QCOMPARE(noon.noticeInk(), hex(0x0E1822).color());
    QCOMPARE(night.border().alphaF(), 1.0f);
    // QColor keeps alpha in 16 bits, so 0.22 and 0.3 come back slightly off; 1.0 is exact.
    QVERIFY(qAbs(noon.border().alphaF() - 0.22f) < 1e-4);
    QCOMPARE(night.primaryInkRGB(), hex(0x0E1012));
    QCOMPARE(night.primaryRGBs()[0], hex(0xA0D0B6));
    QCOMPARE(night.primaryRGBs()[1], hex(0x8FC4A8));
    // By day the first primary colour equals the accent of the noon stop; at night it has a value
    // of its own.
    QCOMPARE(noon.primaryRGBs()[0], hex(0x123A47));
    QCOMPARE(night.buttonRGBs()[0], hex(0x252D30));
    QCOMPARE(night.shadow(), QColor(Qt::black));
    QCOMPARE(night.edgeRGB(), LakeRGB(0, 0, 0));
    QCOMPARE(noon.edgeRGB(), LakeRGB(1, 1, 1));
    QCOMPARE(night.lowerOpacity(), 0.36);
    QCOMPARE(noon.upperOpacity(), 0.45);
    QVERIFY(qAbs(night.logoBorder().alphaF() - 0.3f) < 1e-4);
    QCOMPARE(night.logoSurface().alphaF(), 1.0f);
}

void TestLakePalette::sampleCount_data()
{
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("count");
    // From 259 to 990 pure white joins the samples as a ninth entry; these rows sit on both sides
    // of each limit.
    QTest::newRow("258") << 258 << 8;
    QTest::newRow("259") << 259 << 9;
    QTest::newRow("990") << 990 << 9;
    QTest::newRow("991") << 991 << 8;
}

void TestLakePalette::sampleCount()
{
    QFETCH(int, minute);
    QFETCH(int, count);
    const LakePalette p(minute);
    const auto samples = p.backgroundSamples();
    QCOMPARE(int(samples.size()), count);
    QCOMPARE(samples[0], p.topRGB);
    QCOMPARE(samples[4], p.bottomRGB);
    // The order of mixing matters: lower glow first, then the upper one over the result.
    COMPARE_RGB(samples[7],
                p.bottomRGB.mixed(p.lowerRGB, p.lowerOpacity()).mixed(p.upperRGB, p.upperOpacity()),
                1e-15);
    if (count == 9)
        QCOMPARE(samples[8], LakeRGB(1, 1, 1));
}

void TestLakePalette::minimumContrast()
{
    const LakeRGB white(1, 1, 1);
    // The ink is itself among the backgrounds, so it lies within their range and the contrast is
    // the lowest possible, 1.
    QCOMPARE(LakePalette::minimumContrast(white, {white, hex(0x102030)}), 1.0);
    // Black on white is the full 21:1; black over grey and white is limited by the grey.
    QCOMPARE(LakePalette::minimumContrast(LakeRGB(0, 0, 0), {white}), 21.0);
    const LakeRGB grey(0.5, 0.5, 0.5);
    QCOMPARE(LakePalette::minimumContrast(LakeRGB(0, 0, 0), {white, grey}),
             (grey.luminance() + 0.05) / 0.05);
    // The corners are built per channel: red and green make a yellow corner that is lighter than
    // either, so a mid ink lies inside the range.
    QCOMPARE(
        LakePalette::minimumContrast(LakeRGB(0.8, 0.8, 0), {LakeRGB(1, 0, 0), LakeRGB(0, 1, 0)}),
        1.0);
    QCOMPARE(LakePalette::contourStrength(4.5, 4.5), 1.0);
    // The outline fades quickly above the threshold: 0.1 more contrast already halves it.
    QCOMPARE(LakePalette::contourStrength(4.6, 4.5), 0.5);
    QCOMPARE(LakePalette::contourStrength(9, 4.5), 0.0);
}

void TestLakePalette::contours()
{
    const LakePalette noon(720);
    const LakePalette night(0);
    QCOMPARE(noon.textContour(), 1.0);
    QCOMPARE(night.textContour(), 0.0);
    // On a sheet the dark ink is measured against the light panel alone.
    QCOMPARE(noon.panelContour(), 0.0);
    QCOMPARE(night.panelContour(), 0.0);
    QVERIFY(night.logoContour() >= 0 && night.logoContour() <= 1);
    // At 05:38 the dark ink sits on a still-dark sky: the text needs its full outline.
    QCOMPARE(LakePalette(338).textContour(), 1.0);
}

void TestLakePalette::waterPalette_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<LakeRGB>("rain");
    const LakeRGB night = hex(0xB3D0DA);
    const LakeRGB dawn = hex(0x7E687B);
    const LakeRGB day(0.18, 0.38, 0.53);
    QTest::newRow("night") << 0.0 << night;
    QTest::newRow("below zero") << -1.0 << night;
    // Dawn sits at 0.5, so 0.25 is halfway there and mixes by 0.5, not by 0.25.
    QTest::newRow("quarter") << 0.25 << night.mixed(dawn, 0.5);
    QTest::newRow("dawn") << 0.5 << dawn;
    QTest::newRow("three quarters") << 0.75 << dawn.mixed(day, 0.5);
    QTest::newRow("day") << 1.0 << day;
    QTest::newRow("beyond") << 3.0 << day;
    QTest::newRow("nan") << qQNaN() << day;
}

void TestLakePalette::waterPalette()
{
    QFETCH(double, position);
    QFETCH(LakeRGB, rain);
    const LakeWaterPalette water(position);
    COMPARE_RGB(water.rainRGB(), rain, 1e-12);
    // Exact comparison works because the rows use these very literals; NaN equals neither and
    // skips both blocks.
    if (position == 0.0) {
        QCOMPARE(water.rainRippleRGB(), hex(0xBFD9DF));
        QCOMPARE(water.riverNearRGB(), hex(0x91C0CB));
        QCOMPARE(water.riverFarRGB(), hex(0x507A82));
    }
    if (position == 1.0) {
        QCOMPARE(water.rainRippleRGB(), LakeRGB(0.24, 0.36, 0.46));
        QCOMPARE(water.riverNearRGB(), LakeRGB(0.26, 0.55, 0.65));
        QCOMPARE(water.riverFarRGB(), LakeRGB(0.38, 0.66, 0.73));
    }
}

void TestLakePalette::rippleGlow_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("glow");
    QTest::addColumn<double>("daylight");
    QTest::newRow("0") << 0.0 << 1.0 << 0.0;
    // Glow falls linearly to 0 at 0.2, so 0.1 gives 0.5. Daylight follows a smooth step up to 0.5:
    // with u = 0.1 / 0.5 = 0.2, 3u² - 2u³ = 0.12 - 0.016 = 0.104.
    QTest::newRow("0.1") << 0.1 << 0.5 << 0.104;
    QTest::newRow("0.2") << 0.2 << 0.0 << 0.352;
    QTest::newRow("0.25") << 0.25 << 0.0 << 0.5;
    QTest::newRow("0.5") << 0.5 << 0.0 << 1.0;
    // NaN is taken as full day, just as in waterPalette_data().
    QTest::newRow("nan") << qQNaN() << 0.0 << 1.0;
}

void TestLakePalette::rippleGlow()
{
    QFETCH(double, position);
    QFETCH(double, glow);
    QFETCH(double, daylight);
    const LakeWaterPalette water(position);
    QVERIFY(qAbs(water.rainRippleGlow() - glow) < 1e-12);
    QVERIFY(qAbs(water.daylight() - daylight) < 1e-12);
}

QTEST_GUILESS_MAIN(TestLakePalette)
#include "tst_lakepalette.moc"
