// Dealing without repeats and the rotation over rating slots.
#include "radio/RadioDeck.h"
#include "storage/RatingPreferences.h"

#include <QSet>
#include <QTest>

// The deck shuffles, so tests on random order repeat many times and check rules that must hold for
// any order.
class TestRadioDeck : public QObject
{
    Q_OBJECT

    static QStringList deal(RadioDeck &deck, int count)
    {
        QStringList ids;
        // An empty deck yields a marker instead of ending the loop, so the list still has count
        // entries and a mismatch is readable.
        for (int i = 0; i < count; ++i)
            ids.append(deck.next().value_or(QStringLiteral("<none>")));
        return ids;
    }

private Q_SLOTS:
    void everyCycleDealsThePoolOnceAndNeverRepeatsAcrossTheBoundary()
    {
        const QStringList pool{"a", "b", "c", "d", "e"};
        RadioDeck deck;
        // The first occurrence keeps its place; the second c is dropped.
        deck.reset(pool + QStringList{"c"}); // repeats are dropped
        QCOMPARE(deck.pool, pool);
        QString previous;
        for (int cycle = 0; cycle < 200; ++cycle) {
            const QStringList dealt = deal(deck, pool.size());
            QCOMPARE(QSet<QString>(dealt.begin(), dealt.end()).size(), pool.size());
            // Compares the first track of a cycle with the last of the one before, the only place
            // where a repeat could occur.
            QVERIFY2(dealt.first() != previous, "a track played twice in a row");
            previous = dealt.last();
        }
        QCOMPARE(deck.cycle, 200);
    }

    void twoTracksAlternateAtBoundaries()
    {
        RadioDeck deck;
        deck.reset({"a", "b"});
        // 50 cycles of two tracks. With no repeat at a boundary, the order can only alternate.
        QStringList dealt = deal(deck, 100);
        for (int i = 1; i < dealt.size(); ++i)
            QVERIFY(dealt[i] != dealt[i - 1]);
    }

    void singleTrackRepeatsAndEmptyPoolDealsNothing()
    {
        RadioDeck deck;
        // The track to avoid is the only one there is, so it is dealt all the same.
        deck.reset({"a"}, true, std::nullopt, QStringLiteral("a"));
        QCOMPARE(deal(deck, 3), QStringList({"a", "a", "a"}));
        RadioDeck empty;
        empty.reset({});
        QCOMPARE(empty.next(), std::nullopt);
    }

    void firstWinsOverAvoiding()
    {
        for (int i = 0; i < 50; ++i) {
            RadioDeck deck;
            // b is asked for as the first track and also as the one to avoid; the request to open
            // with it wins.
            deck.reset({"a", "b", "c"}, true, QStringLiteral("b"), QStringLiteral("b"));
            QCOMPARE(*deck.next(), QStringLiteral("b"));
            RadioDeck avoiding;
            avoiding.reset({"a", "b", "c"}, true, std::nullopt, QStringLiteral("b"));
            QVERIFY(*avoiding.next() != QStringLiteral("b"));
        }
    }

    void inOrderDeckDealsThePoolInOrder()
    {
        RadioDeck deck;
        // Without shuffling, the track to avoid has no effect and c still opens.
        deck.reset({"c", "a", "b"}, false, std::nullopt, QStringLiteral("c"));
        QCOMPARE(deal(deck, 6), QStringList({"c", "a", "b", "c", "a", "b"}));
    }

    void poolChangesOnlyBetweenCycles()
    {
        RadioDeck deck;
        deck.reset({"a", "b"}, false);
        deck.next();
        // One of two tracks has been dealt, so the cycle is still open and this update must not
        // touch it.
        deck.updatePoolAtBoundary({"x", "y"});
        QCOMPARE(deal(deck, 1), QStringList({"b"}));
        // b ended the cycle, so now the new pool is taken, again without its repeat.
        deck.updatePoolAtBoundary({"x", "y", "x"});
        QCOMPARE(deal(deck, 2), QStringList({"x", "y"}));
    }

    void ratingSlotsRotate_data()
    {
        QTest::addColumn<QList<int>>("ratings"); // per id a, b, c: 0 = unrated
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("pools"); // one pool per cycle, ids joined
        QTest::addColumn<int>("phaseAfter");
        QTest::newRow("all three slots")
            << QList<int>{0, 1, -1} << true << QStringList{"abc", "ab", "b", "abc", "ab"} << 2;
        QTest::newRow("nothing rated: phase untouched")
            << QList<int>{0, 0, 0} << true << QStringList{"abc", "abc", "abc"} << 0;
        QTest::newRow("only play-less: slots 0 and 1 alternate")
            << QList<int>{0, -1, 0} << true << QStringList{"abc", "ac", "abc", "ac"} << 2;
        QTest::newRow("disabled") << QList<int>{0, 1, -1} << false
                                  << QStringList{"abc", "abc", "abc"} << 0;
    }
    void ratingSlotsRotate()
    {
        QFETCH(QList<int>, ratings);
        QFETCH(bool, enabled);
        QFETCH(QStringList, pools);
        QFETCH(int, phaseAfter);
        const QStringList ids{"a", "b", "c"};
        QMap<QString, LocalRating> map;
        for (int i = 0; i < ids.size(); ++i) {
            // Unrated tracks have no entry in the map at all, rather than one with the value 0.
            if (ratings[i] != 0)
                map.insert(ids[i], LocalRating{ratings[i], QDateTime::currentDateTimeUtc()});
        }
        // One object serves the whole row, since the phase carries over from pool to pool.
        PreferenceRounds rounds;
        for (const QString &expected : pools)
            QCOMPARE(rounds.nextPool(ids, map, enabled).join(QString()), expected);
        QCOMPARE(rounds.phase, phaseAfter);
    }
};

QTEST_GUILESS_MAIN(TestRadioDeck)
#include "tst_radiodeck.moc"
