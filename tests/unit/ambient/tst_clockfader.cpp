// The clock fader on a hand-moved clock: 5-second moves, replacement mid-way, and the moves that
// finish at once.
#include "FakeClock.h"

#include "ambient/ClockFader.h"

#include <QSignalSpy>
#include <QTest>

class TestClockFader : public QObject
{
    Q_OBJECT

    // Moves the clock, then waits for the fader's next step to read it.
    static void advance(FakeClock &clock, ClockFader &fader, double seconds)
    {
        QSignalSpy changed(&fader, &ClockFader::factorChanged);
        clock.advance(seconds);
        QVERIFY(changed.wait(2000));
    }

private Q_SLOTS:
    void smoothMoveTakesFiveSeconds()
    {
        FakeClock clock;
        ClockFader fader(&clock);
        int applied = 0;
        fader.move(1.0, true, [&] { ++applied; });
        // Nothing changes until the first step.
        QCOMPARE(fader.factor(), 0.0);
        QCOMPARE(applied, 0);
        QVERIFY(fader.transitioning());

        advance(clock, fader, 1.0);
        QCOMPARE(fader.factor(), 0.2);
        QVERIFY(applied >= 1);
        advance(clock, fader, 2.5);
        QCOMPARE(fader.factor(), 0.7);
        advance(clock, fader, 1.5);
        QCOMPARE(fader.factor(), 1.0);
        // Done: no further step will come.
        QVERIFY(!fader.transitioning());
        QVERIFY(applied >= 3);
    }

    void newerMoveReplacesOlderMidway()
    {
        FakeClock clock;
        ClockFader fader(&clock);
        int firstApplied = 0;
        int secondApplied = 0;
        fader.move(1.0, true, [&] { ++firstApplied; });
        advance(clock, fader, 2.5);
        QCOMPARE(fader.factor(), 0.5);

        const int firstBefore = firstApplied;
        fader.move(0.0, true, [&] { ++secondApplied; });
        QCOMPARE(fader.target(), 0.0);
        // Again 5 seconds, from where the factor stood.
        advance(clock, fader, 2.5);
        QCOMPARE(fader.factor(), 0.25);
        advance(clock, fader, 2.5);
        QCOMPARE(fader.factor(), 0.0);
        QVERIFY(!fader.transitioning());
        QCOMPARE(firstApplied, firstBefore);
        QVERIFY(secondApplied >= 2);
    }

    void movesThatFinishAtOnce_data()
    {
        QTest::addColumn<bool>("smooth");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("applied");
        // The fader starts each row mid-way in a smooth move from 0 towards 0.6 (at 0.3).
        QTest::newRow("not smooth") << false << 0.9 << 0.9 << 1;
        QTest::newRow("smooth to the factor it has") << true << 0.3 << 0.3 << 1;
        QTest::newRow("smooth to the target it has") << true << 0.6 << 0.3 << 0;
    }
    void movesThatFinishAtOnce()
    {
        QFETCH(bool, smooth);
        QFETCH(double, target);
        QFETCH(double, factor);
        QFETCH(int, applied);
        FakeClock clock;
        ClockFader fader(&clock);
        fader.move(0.6, true, [] {});
        advance(clock, fader, 2.5);
        QCOMPARE(fader.factor(), 0.3);

        int calls = 0;
        fader.move(target, smooth, [&] { ++calls; });
        QCOMPARE(fader.factor(), factor);
        QCOMPARE(calls, applied);
        // A move that did nothing leaves the running one alone.
        QCOMPARE(fader.transitioning(), applied == 0);
    }
};

QTEST_GUILESS_MAIN(TestClockFader)
#include "tst_clockfader.moc"
