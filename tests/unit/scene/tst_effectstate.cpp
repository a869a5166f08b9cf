/*
 * Checks the calculations behind the rain, river and ripple effects: volume to strength, shapes at
 * a given time, tint colours and the ticks on which an effect redraws. The tests pass explicit
 * sizes and times to functions and compare what comes back, so no window or running clock is
 * involved. Expected values are either written out or recomputed from the formula, with
 * LakeMath::hash supplying the scattered part. The tests share no state and need no order.
 */
#include "scene/EffectIntensity.h"
#include "scene/LakeFrameClock.h"
#include "scene/RainVisualState.h"
#include "scene/RippleVisualState.h"
#include "scene/RiverVisualState.h"

#include <QTest>

#include <cmath>

// Qt Test runs each private slot as a test, except that a slot named like a test plus _data only
// supplies its rows. The body then runs once per row, so the two names and the column names used
// by QFETCH must change together.
class TestEffectState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void intensityValue_data();
    void intensityValue();
    void combined_data();
    void combined();
    void visibility();
    void particles();
    void particlesWithReducedMotionStandStill();
    void ripplesNeedStrengthAndSize_data();
    void ripplesNeedStrengthAndSize();
    void ripplesReducedMotion();
    void ripplesFollowTheHash();
    void riverHeights();
    void riverSampledSurfaceMatchesFormula();
    void riverDashPhase();
    void glints();
    void ringsAtTwoAndAHalf();
    void ringsAtRest();
    void frequencyTint_data();
    void frequencyTint();
    void frequencyTintByPosition();
    void frameClockTicks_data();
    void frameClockTicks();
    void frameClockSharesWakeUps();
};

void TestEffectState::intensityValue_data()
{
    QTest::addColumn<double>("volume");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<double>("expected");
    // A volume of 0.25 gives 0.5, as a square root does; a linear scale would give 0.25.
    QTest::newRow("quarter") << 0.25 << true << true << 0.5;
    QTest::newRow("zero") << 0.0 << true << true << 0.0;
    QTest::newRow("above one") << 1.5 << true << true << 1.0;
    QTest::newRow("negative") << -0.5 << true << true << 0.0;
    QTest::newRow("nan") << qQNaN() << true << true << 0.0;
    // Infinity counts as invalid and gives 0; it is not a very loud volume held at 1.
    QTest::newRow("infinite") << qInf() << true << true << 0.0;
    QTest::newRow("disabled") << 1.0 << false << true << 0.0;
    QTest::newRow("not playing") << 1.0 << true << false << 0.0;
}

void TestEffectState::intensityValue()
{
    QFETCH(double, volume);
    QFETCH(bool, enabled);
    QFETCH(bool, playing);
    QFETCH(double, expected);
    QCOMPARE(EffectIntensity::value(volume, enabled, playing), expected);
}

void TestEffectState::combined_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<bool>("reduce");
    QTest::addColumn<QList<double>>("expected");
    // Three full effects sum to 3, so each is scaled by 2/3 to bring the sum down to 2. A sum of
    // exactly 2, as in the next row, is left alone.
    const double third = 2.0 / 3.0;
    QTest::newRow("all full") << QList<double>{1, 1, 1} << false
                              << QList<double>{third, third, third};
    QTest::newRow("sum two stays") << QList<double>{1, 1, 0} << false << QList<double>{1, 1, 0};
    QTest::newRow("one reduced") << QList<double>{1, 0, 0} << true << QList<double>{0.65, 0, 0};
    // Values are limited before they are summed: 4 becomes 1, NaN and -1 become 0, and a sum of 1
    // needs no scaling. Summing the raw list would give NaN.
    QTest::newRow("clamped first")
        << QList<double>{4, qQNaN(), -1} << false << QList<double>{1, 0, 0};
    QTest::newRow("empty") << QList<double>{} << true << QList<double>{};
}

void TestEffectState::combined()
{
    QFETCH(QList<double>, values);
    QFETCH(bool, reduce);
    QFETCH(QList<double>, expected);
    const QList<double> actual = EffectIntensity::combined(values, reduce);
    // Has to precede the loop, which indexes expected by the length of actual.
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i)
        QVERIFY(qAbs(actual[i] - expected[i]) < 1e-12);
}

void TestEffectState::visibility()
{
    QVERIFY(RainVisualState::visible(true, true, QStringLiteral("雨音 再生中")));
    QVERIFY(!RainVisualState::visible(true, true, QStringLiteral("雨音 読み込み中")));
    QVERIFY(!RainVisualState::visible(true, false, QStringLiteral("雨音 再生中")));
    QVERIFY(!RainVisualState::visible(false, true, QStringLiteral("雨音 再生中")));
    QVERIFY(RiverVisualState::visible(true, true, QStringLiteral("川の音 再生中")));
    QVERIFY(!RiverVisualState::visible(true, true, QStringLiteral("雨音 再生中")));
    QVERIFY(!RiverVisualState::visible(true, false, QStringLiteral("川の音 再生中")));
}

void TestEffectState::particles()
{
    const QSizeF size(740, 830);
    // Streaks wrap over the height plus 50, here 880, shifted up by 25. For streak 1 at time 10,
    // 47 * 10 + 73 = 543 is below 880, so y is 518.
    const auto ps = RainVisualState::particles(size, 10, false);
    QCOMPARE(ps.size(), 42);
    // Streak 1: speed 47, f = 0.618..., length 21.
    QVERIFY(qAbs(ps[1].y - (std::fmod(47 * 10.0 + 73, 880) - 25)) < 1e-9);
    QVERIFY(qAbs(ps[1].x - 0.61803398875 * 740) < 1e-6);
    QCOMPARE(ps[1].length, 21.0);
    QCOMPARE(ps[1].opacity, 0.18);
    QCOMPARE(ps[0].opacity, 0.6);
    for (const auto &p : ps) {
        QVERIFY(p.y >= -25 && p.y < 830 + 25);
        QVERIFY(p.length >= 14 && p.length <= 30);
    }
    // A view of no height still wraps the streaks through the 50-point margin.
    for (const auto &p : RainVisualState::particles(QSizeF(0, 0), 1000, false))
        QVERIFY(std::isfinite(p.y) && p.y >= -25 && p.y < 25);
}

void TestEffectState::particlesWithReducedMotionStandStill()
{
    const QSizeF size(740, 830);
    QCOMPARE(RainVisualState::particles(size, 123.4, true),
             RainVisualState::particles(size, 0, false));
    // Proves that time does move the streaks, without which the comparison above would mean
    // nothing.
    QVERIFY(RainVisualState::particles(size, 1, false) !=
            RainVisualState::particles(size, 0, false));
}

void TestEffectState::ripplesNeedStrengthAndSize_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("strength");
    QTest::addColumn<bool>("reduce");
    QTest::newRow("zero strength") << QSizeF(740, 830) << 0.0 << false;
    QTest::newRow("negative") << QSizeF(740, 830) << -1.0 << false;
    // Reduced motion draws fixed rings by a path of its own, so invalid strengths and empty sizes
    // are tried with it too.
    QTest::newRow("nan") << QSizeF(740, 830) << qQNaN() << true;
    QTest::newRow("infinite") << QSizeF(740, 830) << qInf() << true;
    QTest::newRow("zero height") << QSizeF(740, 0) << 1.0 << true;
    QTest::newRow("zero width") << QSizeF(0, 830) << 1.0 << false;
}

void TestEffectState::ripplesNeedStrengthAndSize()
{
    QFETCH(QSizeF, size);
    QFETCH(double, strength);
    QFETCH(bool, reduce);
    // At a single instant there might be no live ring anyway, which would hide a missing check;
    // hence several times.
    for (double t : {0.0, 0.5, 3.3, 17.0})
        QVERIFY(RainVisualState::ripples(size, t, strength, reduce).isEmpty());
}

void TestEffectState::ripplesReducedMotion()
{
    // Strength is held at 1: the first ring has opacity 0.1 here and 0.05 at strength 0.5, so an
    // unlimited 2 would give 0.2.
    const auto rings = RainVisualState::ripples(QSizeF(1000, 800), 55, 2.0, true);
    QCOMPARE(rings.size(), 2);
    QCOMPARE(rings[0], (RainRipple{QPointF(180, 754), 15, 0.1}));
    QCOMPARE(rings[1], (RainRipple{QPointF(800, 770), 11, 0.08}));
    const auto half = RainVisualState::ripples(QSizeF(1000, 800), 0, 0.5, true);
    QCOMPARE(half[0].opacity, 0.05);
}

void TestEffectState::ripplesFollowTheHash()
{
    using LakeMath::hash;
    const QSizeF size(1000, 800);
    int seen = 0;
    int seenWeak = 0;
    for (int step = 0; step < 400; ++step) {
        const double t = step * 0.1;
        const auto rings = RainVisualState::ripples(size, t, 1.0, false);
        const auto weak = RainVisualState::ripples(size, t, 0.2, false);
        QVERIFY(rings.size() <= RainVisualState::rippleSlots);
        QVERIFY(weak.size() <= rings.size());
        seen += rings.size();
        seenWeak += weak.size();
        // Slot 0 recomputed by hand: period 2.2, phase t.
        const double n = std::floor(t / 2.2);
        // At t = 2.5, n is 1, age 0.3 and k 7.13, so the slot is live if hash(7.13) < 0.9. At t =
        // 3.5 the age is 1.3, and the slot rests until the next period starts at 4.4.
        const double age = t - n * 2.2;
        const double k = 7.13 * n;
        const bool slotLive = age < 1.2 && hash(k) < 0.9;
        const double x = (0.06 + 0.88 * hash(k + 1.3)) * 1000;
        // Slot 0's ring is recognised by its centre x alone. It must be there while the slot is
        // live and absent otherwise.
        const bool found = std::any_of(rings.begin(), rings.end(), [&](const RainRipple &r) {
            return qAbs(r.center.x() - x) < 1e-9;
        });
        QCOMPARE(found, slotLive);
        for (const auto &r : rings) {
            QVERIFY(r.radius >= 6 && r.radius <= 54);
            QVERIFY(r.opacity >= 0 && r.opacity <= 0.58);
            QVERIFY(r.center.y() <= 780 && r.center.y() >= 690);
        }
    }
    // The totals show that rings did appear and that strength 0.2 thinned them out; the check
    // inside the loop would also accept equal counts.
    QVERIFY(seen > 0);
    QVERIFY(seenWeak < seen);
}

void TestEffectState::riverHeights()
{
    using RiverVisualState::height;
    // At x = 0 and time 0 the wave of layer 0 is at zero, leaving 720. Layer 3 rests 65 above the
    // bottom instead of 110 and starts 3 radians into its wave.
    QCOMPARE(height(0, 740, 830, 0, 0), 830.0 - 110);
    QVERIFY(qAbs(height(0, 740, 830, 0, 3) - (830 - 65 + 5 * std::sin(3.0))) < 1e-12);
    // Narrower than a point counts as one point wide.
    QCOMPARE(height(0.5, 0.2, 830, 2, 1), height(0.5, 1, 830, 2, 1));
    // Shows that width matters at this point, so the equality above really tests the lower limit
    // of 1.
    QVERIFY(qAbs(height(0.5, 0.2, 830, 2, 1) - height(0.5, 2, 830, 2, 1)) > 1e-6);
}

void TestEffectState::riverSampledSurfaceMatchesFormula()
{
    // The large time would expose rounding errors that grow with time in the sampled curve.
    for (double t : {0.0, 7.5, 812345.25}) {
        for (int layer = 0; layer < 4; ++layer) {
            const auto points = RiverVisualState::surface(740, 830, t, layer);
            QCOMPARE(points.size(), 81);
            QCOMPARE(points.last().x(), 740.0);
            for (const QPointF &p : points)
                QVERIFY(qAbs(p.y() - RiverVisualState::height(p.x(), 740, 830, t, layer)) < 1e-6);
        }
    }
}

void TestEffectState::riverDashPhase()
{
    // The phase is minus a remainder, so it stays within one period as time grows. -0.0 and 0.0
    // compare equal, so the sign of a zero is not tested.
    QCOMPARE(RiverVisualState::dashPhase(0, 0), -0.0);
    QCOMPARE(RiverVisualState::dashPhase(7, 0), -6.0); // 70 mod 64
    QCOMPARE(RiverVisualState::dashPhase(2, 2), -0.0); // 60 mod 60
    QCOMPARE(RiverVisualState::dashPhase(1, 1), -18.0);
}

void TestEffectState::glints()
{
    using LakeMath::hash;
    int present = 0;
    for (int n = 0; n < 40; ++n) {
        // Cycle n starts at 11 * n. For n = 2 the samples fall at 23.6, inside the glint's window,
        // and at 25.25 and 30, after it.
        const auto middle = RiverVisualState::glint(1000, 11.0 * n + 1.6);
        // One hash decides both whether a glint appears and where: below 0.6, x at this sample
        // lies between 230 and 530.
        QCOMPARE(middle.has_value(), hash(n) < 0.6);
        if (middle) {
            ++present;
            QVERIFY(qAbs(middle->opacity - 0.2) < 1e-12);
            QVERIFY(qAbs(middle->x - ((0.08 + 0.5 * hash(n)) * 1000 + 150)) < 1e-9);
        }
        QVERIFY(!RiverVisualState::glint(1000, 11.0 * n + 3.25).has_value());
        QVERIFY(!RiverVisualState::glint(1000, 11.0 * n + 8).has_value());
    }
    QVERIFY(present > 5 && present < 40);
    QVERIFY(!RiverVisualState::glint(1000, 3.2).has_value());
}

void TestEffectState::ringsAtTwoAndAHalf()
{
    const auto rings = RippleVisualState::rings(2.5, false);
    // Radii are given to two decimals and opacities to three; the tolerances are half a unit of
    // the last digit.
    const double radius[] = {194.30, 161.33, 118.43};
    const double opacity[] = {0.5, 0.344, 0.153};
    for (int k = 0; k < 3; ++k) {
        QVERIFY2(qAbs(rings[k].radius - radius[k]) < 0.005,
                 qPrintable(QString::number(rings[k].radius)));
        QVERIFY2(qAbs(rings[k].opacity - opacity[k]) < 0.0005,
                 qPrintable(QString::number(rings[k].opacity)));
    }
}

void TestEffectState::ringsAtRest()
{
    // Reduced motion freezes the rings at time 0. Ring 0 is then just starting and invisible, but
    // rings 1 and 2 are already far out, so the still picture is not empty.
    const auto rings = RippleVisualState::rings(1234.5, true);
    QCOMPARE(rings, RippleVisualState::rings(0, false));
    QCOMPARE(rings[0].radius, 30.0);
    QCOMPARE(rings[0].opacity, 0.0);
    QVERIFY(qAbs(rings[1].radius - 237.22) < 0.005);
    QVERIFY(qAbs(rings[1].opacity - 0.111) < 0.0005);
    QVERIFY(qAbs(rings[2].radius - 227.24) < 0.005);
    QVERIFY(qAbs(rings[2].opacity - 0.203) < 0.0005);
}

void TestEffectState::frequencyTint_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<bool>("known");
    QTest::newRow("528") << "528" << true;
    QTest::newRow("plus") << "+528" << true;
    QTest::newRow("leading zeros") << "0528" << true;
    QTest::newRow("letters") << "abc" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("sign only") << "+" << false;
    QTest::newRow("not in table") << "100" << false;
    // A leading plus or zeros are accepted, but a space, a minus sign or a number beyond 64 bits
    // falls back to the default colours.
    QTest::newRow("space") << " 528" << false;
    QTest::newRow("negative") << "-528" << false;
    QTest::newRow("too large") << "99999999999999999999" << false;
}

void TestEffectState::frequencyTint()
{
    QFETCH(QString, identifier);
    QFETCH(bool, known);
    const RippleRGB night = FrequencyTint::components(identifier, true);
    const RippleRGB day = FrequencyTint::components(identifier, false);
    if (known) {
        // A table colour is darkened to 0.6 for day. Unknown identifiers get a separate fixed day
        // colour, not a scaled one.
        QCOMPARE(night, (RippleRGB{143 / 255.0, 196 / 255.0, 168 / 255.0}));
        QVERIFY(qAbs(day.r - 0.6 * night.r) < 1e-12 && qAbs(day.b - 0.6 * night.b) < 1e-12);
    } else {
        QCOMPARE(night, (RippleRGB{0.56, 0.77, 0.66}));
        QCOMPARE(day, (RippleRGB{0.16, 0.36, 0.43}));
    }
}

void TestEffectState::frequencyTintByPosition()
{
    const std::optional<QString> none;
    const auto near = [](RippleRGB a, RippleRGB b) {
        return qAbs(a.r - b.r) < 1e-12 && qAbs(a.g - b.g) < 1e-12 && qAbs(a.b - b.b) < 1e-12;
    };
    // As a double, the second argument is a position running from night at 0 to day at 0.5 and
    // beyond; as a bool, true means night. So 1.0 and true ask for opposite colours.
    QVERIFY(near(FrequencyTint::components(none, 0.0), {0.56, 0.77, 0.66}));
    QVERIFY(near(FrequencyTint::components(none, 0.5), {0.16, 0.36, 0.43}));
    QVERIFY(near(FrequencyTint::components(none, 1.0), {0.16, 0.36, 0.43}));
    const RippleRGB quarter = FrequencyTint::components(QStringLiteral("963"), 0.25);
    const RippleRGB n = FrequencyTint::components(QStringLiteral("963"), true);
    const RippleRGB d = FrequencyTint::components(QStringLiteral("963"), false);
    QVERIFY(qAbs(quarter.g - (n.g + d.g) / 2) < 1e-12);
}

void TestEffectState::frameClockTicks_data()
{
    QTest::addColumn<int>("cap");
    QTest::addColumn<int>("ticks");
    // 60 / 24 is 2.5, rounded up to 3 ticks, or 20 frames a second. Rounding down would give 30
    // and break the cap.
    QTest::newRow("24 a second") << 24 << 3;
    QTest::newRow("20 a second") << 20 << 3;
    QTest::newRow("12 a second") << 12 << 5;
    QTest::newRow("60 a second") << 60 << 1;
    QTest::newRow("faster than the clock") << 100 << 1;
    QTest::newRow("no rate") << 0 << 60;
}

void TestEffectState::frameClockTicks()
{
    QFETCH(int, cap);
    QFETCH(int, ticks);
    QCOMPARE(LakeFrameClock::ticksPerFrame(cap), ticks);
    // Never faster than the cap.
    if (cap > 0 && cap <= LakeFrameClock::ticksPerSecond)
        QVERIFY(double(ticks) / LakeFrameClock::ticksPerSecond >= 1.0 / cap - 1e-12);
}

void TestEffectState::frameClockSharesWakeUps()
{
    // Water effects every 3rd tick, the sky every 5th: over one second the window wakes on the
    // union of both, 20 + 12 - 4 shared ticks.
    int wakeUps = 0;
    int shared = 0;
    for (qint64 tick = 0; tick < LakeFrameClock::ticksPerSecond;) {
        // nextDue() must return a multiple strictly after the given tick, or this loop would stand
        // still. The wake-ups run 3, 5, 6, 9, 10, 12, 15; at 15 both effects are due but only one
        // wake-up is counted.
        const qint64 next =
            std::min(LakeFrameClock::nextDue(tick, 3), LakeFrameClock::nextDue(tick, 5));
        if (next > LakeFrameClock::ticksPerSecond)
            break;
        ++wakeUps;
        shared += next % 3 == 0 && next % 5 == 0;
        tick = next;
    }
    QCOMPARE(wakeUps, 28);
    QCOMPARE(shared, 4);
    QCOMPARE(LakeFrameClock::nextDue(7, 3), 9);
    QCOMPARE(LakeFrameClock::nextDue(9, 3), 12);
}

QTEST_GUILESS_MAIN(TestEffectState)
#include "tst_effectstate.moc"
