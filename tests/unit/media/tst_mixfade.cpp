// The stepped fade on the real event loop: values, supersession and a fade that goes away.
#include "media/MixFade.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

namespace {

// Collects what a ramp hands out.
struct Recorder
{
    // In order of arrival, with the start value of the ramp first.
    QList<float> values;
    int completions = 0;
    // The number of values seen when the completion ran.
    qsizetype valuesAtCompletion = -1;

    // The function returned here, like the one from completion(), points back at this recorder, so
    // the recorder must stay alive and in place while a ramp can still call it.
    MixFade::Apply apply()
    {
        return [this](float gain) { values.append(gain); };
    }
    MixFade::Completion completion()
    {
        return [this] {
            ++completions;
            // A value handed out after the completion would make the final size differ from this
            // number.
            valuesAtCompletion = values.size();
        };
    }
};

// Steps in between are float arithmetic and need this tolerance. The tests compare the last value
// exactly, since a ramp must land on its target.
bool near(float a, float b)
{
    return qAbs(a - b) < 1e-5f;
}

} // namespace

class TestMixFade : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The count is the duration divided by 25 ms, rounded, and at least 1. 0.0625 s is 2.5 steps
    // and gives 3, 0.0624 s is 2.496 and gives 2, and 0.01 s is 0.4, which is raised to 1.
    void stepCounts_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("steps");
        QTest::newRow("default") << 0.5 << 20;
        QTest::newRow("quarter second") << 0.25 << 10;
        QTest::newRow("five seconds") << 5.0 << 200;
        QTest::newRow("half a step rounds away from zero") << 0.0625 << 3;
        QTest::newRow("just under a half") << 0.0624 << 2;
        QTest::newRow("1.2 steps") << 0.03 << 1;
        QTest::newRow("below one step") << 0.01 << 1;
    }

    void stepCounts()
    {
        QFETCH(double, duration);
        QFETCH(int, steps);
        QCOMPARE(MixFade::stepCount(duration), steps);
    }

    void defaultFadeInValues()
    {
        MixFade fade;
        Recorder r;
        QElapsedTimer elapsed;
        elapsed.start();
        // No duration is given, so the default of 0.5 s applies: 20 steps of 0.05 each.
        fade.move(1.0f, r.apply(), r.completion());
        // Checked before the event loop turns, so the first apply must run inside move() itself.
        QCOMPARE(r.values, QList<float>{0.0f}); // the start value, at once
        QCOMPARE(fade.gain(), 0.0f);

        QTRY_COMPARE_WITH_TIMEOUT(r.completions, 1, 5000);
        // 20 steps of 25 ms cannot be over sooner than the timers allow.
        QVERIFY2(elapsed.elapsed() >= 19 * 25, qPrintable(QString::number(elapsed.elapsed())));
        // The start value and 20 steps.
        QCOMPARE(r.values.size(), 21);
        for (int k = 0; k <= 20; ++k)
            QVERIFY2(near(r.values[k], 0.05f * float(k)), qPrintable(QString::number(k)));
        QCOMPARE(r.values.last(), 1.0f); // exactly the target
        QCOMPARE(r.valuesAtCompletion, 21);
        QCOMPARE(fade.gain(), 1.0f);
    }


    // Each value comes with the one after it, so that a sound can move along with the ramp;
    // the last value has none, and nothing is published outside an apply action.
    void eachStepTellsTheNext()
    {
        MixFade fade;
        fade.move(1.0f, 0.0, {});
        QList<MixFade::Heading> seen;
        int withoutHeading = 0;
        int completions = 0;
        fade.move(
            0.0f, 0.1,
            [&](float gain) {
                const MixFade::Heading *heading = MixFade::heading();
                if (!heading) {
                    ++withoutHeading;
                    QCOMPARE(gain, 0.0f);
                    return;
                }
                QVERIFY(near(heading->gain, gain));
                seen.append(*heading);
            },
            [&] { ++completions; });
        QVERIFY(!MixFade::heading());
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 5000);
        QCOMPARE(seen.size(), 4);
        for (int k = 0; k < 4; ++k) {
            QVERIFY2(near(seen[k].gain, 1.0f - 0.25f * float(k)), qPrintable(QString::number(k)));
            QVERIFY2(near(seen[k].next, 0.75f - 0.25f * float(k)), qPrintable(QString::number(k)));
            QCOMPARE(seen[k].seconds, MixFade::stepSeconds);
        }
        QCOMPARE(withoutHeading, 1);
        QVERIFY(!MixFade::heading());
    }
    void valuesFollowAnyRange_data()
    {
        QTest::addColumn<float>("from");
        QTest::addColumn<float>("to");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QList<float>>("expected");
        QTest::newRow("one step, nothing between") << 0.0f << 1.0f << 0.03 << QList<float>{0, 1};
        QTest::newRow("down in three")
            << 0.9f << 0.3f << 0.0625 << QList<float>{0.9f, 0.7f, 0.5f, 0.3f};
        QTest::newRow("already there") << 0.4f << 0.4f << 0.05 << QList<float>{0.4f, 0.4f, 0.4f};
    }

    void valuesFollowAnyRange()
    {
        QFETCH(float, from);
        QFETCH(float, to);
        QFETCH(double, duration);
        QFETCH(QList<float>, expected);
        MixFade fade;
        // A move of zero duration puts the gain at the start value at once. It also shows that
        // both callbacks may be left out.
        fade.move(from, 0.0, {});
        Recorder r;
        fade.move(to, duration, r.apply(), r.completion());
        QTRY_COMPARE(r.completions, 1);
        QCOMPARE(r.values.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(near(r.values[i], expected[i]), qPrintable(QString::number(i)));
        QCOMPARE(r.values.last(), to);
        QCOMPARE(fade.gain(), to);
    }

    void zeroDurationIsImmediateAndEndsARunningRamp()
    {
        MixFade fade;
        Recorder first;
        fade.move(1.0f, first.apply(), first.completion());
        // Three values mean the ramp is under way, with most of its 20 steps still to come.
        QTRY_VERIFY(first.values.size() >= 3);

        Recorder now;
        // The generation goes up by one for a move, which is how the replacement is seen from
        // outside.
        const quint64 before = fade.generation();
        fade.move(0.0f, 0.0, now.apply(), now.completion());
        QCOMPARE(now.values, QList<float>{0.0f});
        QCOMPARE(now.completions, 1);
        QCOMPARE(fade.gain(), 0.0f);
        QCOMPARE(fade.generation(), before + 1);
        // Taken after the replacing move, so any later growth can only come from the old ramp.
        const qsizetype firstValues = first.values.size();

        // A later ramp on the same loop outlasts what remained of the first one.
        Recorder sentinel;
        fade.move(0.0f, 0.6, sentinel.apply(), sentinel.completion());
        QTRY_COMPARE_WITH_TIMEOUT(sentinel.completions, 1, 5000);
        QCOMPARE(first.values.size(), firstValues);
        QCOMPARE(first.completions, 0);
    }

    // A second move 100 ms (four steps) into a fade-in starts from 0.2, and only its own
    // completion runs.
    void newerMoveReplacesTheRunningRamp()
    {
        MixFade fade;
        Recorder first;
        Recorder second;
        // The second move is made while the first ramp's own apply is still on the stack, so the
        // first ramp must notice on return that it was replaced.
        auto firstApply = [&](float gain) {
            first.values.append(gain);
            if (first.values.size() == 5) // the start value and four steps
                fade.move(0.0f, 0.25, second.apply(), second.completion());
        };
        fade.move(1.0f, firstApply, first.completion());
        QTRY_COMPARE_WITH_TIMEOUT(second.completions, 1, 5000);

        QCOMPARE(first.values.size(), 5);
        QVERIFY(near(first.values.last(), 0.2f));
        // 0.25 s is ten steps, plus the start value. Going from 0.2 to 0, each step is 0.02 lower
        // than the one before.
        QCOMPARE(second.values.size(), 11);
        QVERIFY(near(second.values.first(), 0.2f));
        for (qsizetype i = 1; i < second.values.size(); ++i)
            QVERIFY(second.values[i] < second.values[i - 1]);
        QCOMPARE(second.values.last(), 0.0f);

        // Long enough for the first ramp to have ended had it gone on.
        Recorder sentinel;
        fade.move(0.0f, 0.5, sentinel.apply(), sentinel.completion());
        QTRY_COMPARE_WITH_TIMEOUT(sentinel.completions, 1, 5000);
        QCOMPARE(first.completions, 0);
        QCOMPARE(first.values.size(), 5);
        QCOMPARE(second.completions, 1);
    }

    // A move made from the last apply of a ramp replaces it: the replaced ramp does not complete.
    void replacedOnItsLastStepDoesNotComplete()
    {
        MixFade fade;
        Recorder first;
        Recorder second;
        // Two steps give 0, 0.5 and 1.0. The inner move therefore runs in the last apply, just
        // before the first ramp would complete.
        fade.move(
            1.0f, 0.05,
            [&](float gain) {
                first.values.append(gain);
                // An exact comparison works because the last value is the target itself, not a sum
                // of steps.
                if (gain == 1.0f)
                    fade.move(0.5f, 0.0, second.apply(), second.completion());
            },
            first.completion());
        QTRY_COMPARE(second.completions, 1);
        QCOMPARE(first.completions, 0);
        QCOMPARE(fade.gain(), 0.5f);
    }

    void destroyedFadeStopsItsRamp()
    {
        auto fade = std::make_unique<MixFade>();
        Recorder r;
        fade->move(1.0f, r.apply(), r.completion());
        // The start value and at least one timed step: the ramp is running when its fade is
        // destroyed.
        QTRY_VERIFY(r.values.size() >= 2);
        fade.reset();
        const qsizetype seen = r.values.size();

        // The first fade is gone, so a second one keeps the event loop turning for a full default
        // ramp, longer than what was left of the first.
        MixFade sentinelFade;
        Recorder sentinel;
        sentinelFade.move(1.0f, sentinel.apply(), sentinel.completion());
        QTRY_COMPARE_WITH_TIMEOUT(sentinel.completions, 1, 5000);
        QCOMPARE(r.values.size(), seen);
        QCOMPARE(r.completions, 0);
    }

    // Owners drop the fade from inside its own apply (a stop during a fade-in).
    void destroyedFromItsOwnApply()
    {
        auto *fade = new MixFade;
        Recorder r;
        fade->move(
            1.0f,
            [&](float gain) {
                r.values.append(gain);
                if (r.values.size() == 3) {
                    // The callback still writes through its captured references after this delete,
                    // so it must outlive the fade that is calling it. The null pointer tells the
                    // wait below that it happened.
                    delete fade;
                    fade = nullptr;
                }
            },
            r.completion());
        QTRY_VERIFY(!fade);

        MixFade sentinelFade;
        Recorder sentinel;
        sentinelFade.move(1.0f, 0.25, sentinel.apply(), sentinel.completion());
        QTRY_COMPARE_WITH_TIMEOUT(sentinel.completions, 1, 5000);
        // Nothing was handed out after the third value, in which the fade was deleted.
        QCOMPARE(r.values.size(), 3);
        QCOMPARE(r.completions, 0);
    }
};

QTEST_GUILESS_MAIN(TestMixFade)
#include "tst_mixfade.moc"
