// The seam curve and the overlap length of a loop.
#include "ambient/RainEnvelope.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr float half = 0.70710678f;
} // namespace

// Checks the two pure functions of the envelope against tables of worked values. gains() maps a
// position in the seam to one gain for the outgoing and one for the incoming pass, and overlap()
// maps a file's duration to the seam's length in seconds. Each _data slot fills the rows for the
// slot of the same name, which runs once per row.
class TestRainEnvelope : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gains_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<float>("volume");
        QTest::addColumn<float>("maximumGain");
        QTest::addColumn<float>("outgoing");
        QTest::addColumn<float>("incoming");
        QTest::newRow("start: all outgoing") << 0.0 << 1.0f << 0.5f << 0.5f << 0.0f;
        QTest::newRow("end: all incoming") << 1.0 << 1.0f << 0.5f << 0.0f << 0.5f;
        QTest::newRow("middle: both at g times root half")
            << 0.5 << 1.0f << 0.5f << 0.5f * half << 0.5f * half;
        // Progress outside 0 to 1 takes the nearer end's gains, and not-a-number takes those of
        // the start, so a bad position still gives a defined pair.
        QTest::newRow("negative counts as 0") << -0.3 << 1.0f << 0.5f << 0.5f << 0.0f;
        QTest::newRow("not a number counts as 0") << notANumber << 1.0f << 0.5f << 0.5f << 0.0f;
        QTest::newRow("above 1 counts as 1") << 1.8 << 1.0f << 0.5f << 0.0f << 0.5f;
        QTest::newRow("river at volume 0.4") << 0.0 << 0.4f << 0.25f << 0.1f << 0.0f;
        // The product is what gets clamped: 3.0 times 0.5 is 1.5, cut to 1.0. Clamping the volume
        // first would give 0.5.
        QTest::newRow("level above 1 is clamped") << 0.0 << 3.0f << 0.5f << 1.0f << 0.0f;
        QTest::newRow("negative level is silence") << 0.5 << -1.0f << 0.5f << 0.0f << 0.0f;
        QTest::newRow("not-a-number level is silence")
            << 0.5 << float(notANumber) << 0.5f << 0.0f << 0.0f;
    }

    void gains()
    {
        QFETCH(double, progress);
        QFETCH(float, volume);
        QFETCH(float, maximumGain);
        QFETCH(float, outgoing);
        QFETCH(float, incoming);
        const auto [a, s] = RainEnvelope::gains(progress, volume, maximumGain);
        // An absolute tolerance, since several rows expect 0, where a relative comparison has no
        // slack. A not-a-number result fails too, as its comparison is false.
        QVERIFY2(std::abs(a - outgoing) < 1e-6f, qPrintable(QString::number(a)));
        QVERIFY2(std::abs(s - incoming) < 1e-6f, qPrintable(QString::number(s)));
    }

    void defaultMaximumIsRain() { QCOMPARE(RainEnvelope::gains(0.0, 1.0f).first, 0.5f); }

    // The point of the curve: through the whole seam the summed power stays that of one pass,
    // and the incoming pass only ever grows.
    void powerStaysConstantThroughTheSeam()
    {
        const float g = 0.3f * 0.5f;
        // Below any gain, so that the first step, where the incoming gain is 0, passes the strict
        // comparison.
        float previousIncoming = -1.0f;
        for (int i = 0; i <= 40; ++i) {
            const auto [a, s] = RainEnvelope::gains(i / 40.0, 0.3f, 0.5f);
            QVERIFY2(std::abs(a * a + s * s - g * g) < 1e-6f, qPrintable(QString::number(i)));
            QVERIFY(s > previousIncoming);
            previousIncoming = s;
        }
    }

    void overlap_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("overlap");
        QTest::newRow("60 s file") << 60.0 << 2.0;
        // A quarter of the duration, at most 2 s: 8 / 4 is exactly 2, while 60 / 4 would be 15.
        QTest::newRow("8 s file reaches the cap") << 8.0 << 2.0;
        QTest::newRow("6 s file") << 6.0 << 1.5;
        QTest::newRow("4 s file") << 4.0 << 1.0;
        QTest::newRow("0.5 s file") << 0.5 << 0.125;
        // A quarter would be 0.075 s, so the lower limit of 0.1 s applies.
        QTest::newRow("0.3 s file has the floor") << 0.3 << 0.1;
    }

    void overlap()
    {
        QFETCH(double, duration);
        QFETCH(double, overlap);
        QCOMPARE(RainEnvelope::overlap(duration), overlap);
    }
};

QTEST_GUILESS_MAIN(TestRainEnvelope)
#include "tst_rainenvelope.moc"
