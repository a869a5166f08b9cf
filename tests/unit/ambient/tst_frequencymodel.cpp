// The frequency tone with scripted players and a hand-moved clock: the catalogue rules, the
// exclusive switch (fade out, release, then load), stale steps, repeating, every failure text,
// sleep and terminate. The 15 ms fade steps and 25 ms readiness polls run on real timers.
#include "FakeClock.h"
#include "FakeNetworkPlayer.h"
#include "OrvaneConfig.h"

#include "ambient/ExclusiveFrequencyModel.h"
#include "common/SystemEvents.h"
#include "radio/WebPolicy.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace {

using Status = NetworkPlayer::Status;
using TimeControl = NetworkPlayer::TimeControlStatus;

// The comparison is strict and false for NaN, so a volume that is not a number fails the check.
// The default tolerance of 1e-5 absorbs float rounding yet stays far below one fade step at the
// initial volume, 0.03 / 20 = 0.0015.
bool near(double a, double b, double tolerance = 1e-5)
{
    return std::abs(a - b) < tolerance;
}

// Requests and expectations share the model's own URL builder, so most cases can't notice a wrong
// address. The toneURL case checks the builder against literal text.
QUrl tone(int hz)
{
    return ExclusiveFrequencyModel::toneURL(hz);
}

// Keeps a copy of what each player was told, so it can be read after the model released it.
// Copies every millisecond: the model waits 15 ms between the last fade step and the release.
class CallLog : public QObject
{
public:
    // Keeps a reference to the factory, which must outlive the log. Timed copies are taken while
    // an event loop runs, as in QTest::qWaitFor; between two plain statements a test has to call
    // capture() itself.
    explicit CallLog(const FakeNetworkPlayerFactory &players) : m_players(players)
    {
        // Qt's default coarse timers may drift to save wake-ups. A late copy could miss the last
        // fade step before the player is gone.
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &CallLog::capture);
        m_timer.start(1);
    }

    // Replaces each stored list with the player's full history instead of appending, so extra
    // calls by hand do no harm. Once a player is deleted its guarded pointer reads null, and its
    // last copy stays as it was.
    void capture()
    {
        const auto &made = m_players.made();
        for (qsizetype i = 0; i < made.size(); ++i) {
            if (made[i]) {
                m_volumes[i] = made[i]->volumes();
                m_calls[i] = made[i]->calls();
            }
        }
    }

    // The index is the order in which players were made, starting at 0. A player that was never
    // captured gives an empty list.
    QList<float> volumes(int index) const
    {
        const auto found = m_volumes.find(index);
        return found == m_volumes.end() ? QList<float>() : found->second;
    }
    QStringList calls(int index) const
    {
        const auto found = m_calls.find(index);
        return found == m_calls.end() ? QStringList() : found->second;
    }

private:
    const FakeNetworkPlayerFactory &m_players;
    QTimer m_timer;
    std::map<int, QList<float>> m_volumes;
    std::map<int, QStringList> m_calls;
};

// One tone model with its own clock, events and players.
struct Tone
{
    // Member order matters. The model holds pointers to the clock and the events, and its factory
    // callback uses the players and aliveWhenMade, so all of these are declared first and
    // destroyed after it. The log refers to the players, so it too comes after them.
    FakeClock clock;
    SystemEvents events;
    FakeNetworkPlayerFactory players;
    // How many players still existed when each new one was made.
    QList<qsizetype> aliveWhenMade;
    std::unique_ptr<ExclusiveFrequencyModel> model;
    CallLog log{players};

    Tone()
    {
        NetworkPlayerFactory inner = players.factory();
        model = std::make_unique<ExclusiveFrequencyModel>(
            &clock, &events, [this, inner](const QUrl &url, double seconds) {
                // Counted before the inner factory runs, so the new player is not included: 0
                // means that every earlier one was already gone.
                aliveWhenMade.append(players.alive().size());
                return inner(url, seconds);
            });
    }

    // Counts released players too, because their entries stay in the list as null pointers. An
    // index therefore keeps meaning the same player for the whole test.
    int made() const { return int(players.made().size()); }
    // Null both for an index not reached yet and for a player already released, since value()
    // returns a default entry when out of range.
    FakeNetworkPlayer *player(int index) const { return players.made().value(index).data(); }

    // Runs the event loop until the player with this index has been made, for up to 3 seconds.
    // Index 1 waits for the second player. The result is null on a timeout, so callers check it
    // before use.
    FakeNetworkPlayer *waitForPlayer(int index)
    {
        if (!QTest::qWaitFor([&] { return made() > index; }, 3000))
            return nullptr;
        return player(index);
    }

    // Selects a tone and brings it to full level with sound flowing.
    FakeNetworkPlayer *playTone(const QString &id, int hz)
    {
        // Taken before the request, while the count still equals the index the next player will
        // get: 0 on a fresh Tone, 1 after one earlier tone.
        const int index = made();
        if (!model->select(id, tone(hz)))
            return nullptr;
        FakeNetworkPlayer *p = waitForPlayer(index);
        if (!p)
            return nullptr;
        p->becomeReady(60.0);
        p->startSounding();
        // An exact comparison: the last fade step has to land on 1.0f itself. Tests that count
        // volume entries afterwards rely on the fade being over here.
        if (!QTest::qWaitFor([&] { return model->envelope() == 1.0f; }, 3000))
            return nullptr;
        return p;
    }
};

// The player volumes from `from` on never rise and end at silence.
bool fallsToSilence(const QList<float> &volumes, qsizetype from)
{
    // The size check comes first because last() must not be called on an empty list, and it also
    // refuses a history with no entry at `from`. Silence means exactly 0, not merely a low level.
    if (volumes.size() <= from || volumes.last() != 0.0f)
        return false;
    // The first pair compared is `from` and the entry after it. Callers pass the last index before
    // the fade-out, so a jump up on its very first step is caught too. Equal neighbours are
    // accepted.
    for (qsizetype i = from + 1; i < volumes.size(); ++i) {
        if (volumes[i] > volumes[i - 1])
            return false;
    }
    return true;
}

} // namespace

// Each slot that needs a model builds its own Tone, so no clock, player or selection carries over
// between cases or data rows.
class TestFrequencyModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other slots. Test mode moves the writable standard paths
    // to separate directories, away from the user's real files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void catalogueFrequency_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<std::optional<int>>("hz");
        // A typed empty value, because Qt Test checks each streamed value against the type of its
        // column and a bare std::nullopt would not match.
        const std::optional<int> none;
        QTest::newRow("528") << "528" << std::optional<int>(528);
        QTest::newRow("leading zero") << "0528" << std::optional<int>(528);
        QTest::newRow("plus sign") << "+528" << std::optional<int>(528);
        QTest::newRow("lowest") << "174" << std::optional<int>(174);
        QTest::newRow("highest") << "963" << std::optional<int>(963);
        // A well-formed number that is not in the catalogue: parsing alone is not enough to be
        // accepted.
        QTest::newRow("not offered") << "530" << none;
        QTest::newRow("letters") << "abc" << none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("sign alone") << "+" << none;
        QTest::newRow("negative") << "-528" << none;
        QTest::newRow("space") << " 528" << none;
        QTest::newRow("fraction") << "528.0" << none;
        // These are digits to Unicode, so a parser built on QChar::isDigit would let them through.
        // Only ASCII digits may count.
        QTest::newRow("full-width digits") << "５２８" << none;
        // Too large for 64 bits and ending in 528, so neither wrapping round nor keeping the last
        // digits may turn it into an offered tone.
        QTest::newRow("huge") << "99999999999999999999528" << none;
    }

    void catalogueFrequency()
    {
        QFETCH(QString, id);
        QFETCH(std::optional<int>, hz);
        QCOMPARE(ExclusiveFrequencyModel::catalogueFrequency(id), hz);
    }

    void toneURL()
    {
        // Spelled out in full to pin the scheme, the host and the padding to four digits, 528
        // becoming 0528. The loop below then checks that the web policy accepts the address of
        // every offered frequency.
        QCOMPARE(tone(528).toString(QUrl::FullyEncoded),
                 QStringLiteral("https://www." ORVANE_SITE_HOST
                                "/player-audio/solfeggio_0528Hz_60s.wav"));
        QCOMPARE(tone(174).path(), QStringLiteral("/player-audio/solfeggio_0174Hz_60s.wav"));
        for (int hz : ExclusiveFrequencyModel::frequencies())
            QVERIFY(WebPolicy::allowedURL(tone(hz).toString(QUrl::FullyEncoded)));
    }

    // Each row spoils one thing and keeps the rest valid, so a refusal can be traced to the
    // identifier, the scheme, the host or the port.
    void selectRefused_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("empty identifier") << "" << tone(528);
        QTest::newRow("plain http")
            << "528" << QUrl(QStringLiteral("http://www." ORVANE_SITE_HOST "/t.wav"));
        QTest::newRow("foreign host") << "528" << QUrl(QStringLiteral("https://example.com/t.wav"));
        QTest::newRow("other port")
            << "528" << QUrl(QStringLiteral("https://www." ORVANE_SITE_HOST ":8443/t.wav"));
    }

    // A refused request also ends the tone that played.
    void selectRefused()
    {
        QFETCH(QString, id);
        QFETCH(QUrl, url);
        Tone t;
        QVERIFY(t.playTone(QStringLiteral("396"), 396));
        QVERIFY(!t.model->select(id, url));
        // The same text is expected for a missing identifier as for a bad address.
        QCOMPARE(t.model->status(), QStringLiteral("音源のURLを確認してください"));
        QCOMPARE(t.model->selectedID(), std::nullopt);
        QVERIFY(!t.model->running());
        QVERIFY(!t.model->hasPlayer());
        // Checked without returning to the event loop, so the old player must be gone by the time
        // select() returns; a refusal does not wait for a fade-out.
        QCOMPARE(t.players.alive().size(), 0);
    }

    // The model takes any non-empty identifier; checking it against the catalogue is the
    // caller's rule.
    void loadsThenFadesIn()
    {
        Tone t;
        QSignalSpy selected(t.model.get(), &ExclusiveFrequencyModel::selectedIDChanged);
        QVERIFY(t.model->select(QStringLiteral("0528"), tone(528)));
        // The identifier is kept as it was given, with its leading zero, and not rewritten to 528.
        QCOMPARE(t.model->selectedID(), std::optional<QString>(QStringLiteral("0528")));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(t.model->status(), QStringLiteral("切替中…"));
        QVERIFY(!t.model->running());

        FakeNetworkPlayer *p = t.waitForPlayer(0);
        QVERIFY(p);
        QCOMPARE(p->url(), tone(528));
        QCOMPARE(p->forwardBufferDuration(), 4.0);
        // The player starts silent, so the fade-in begins from 0 and not with a burst at full
        // level.
        QCOMPARE(p->volume(), 0.0f);
        QCOMPARE(t.model->status(), QStringLiteral("読み込み中…"));
        QVERIFY(!p->playRequested());

        p->becomeReady(60.0);
        QTRY_VERIFY(t.model->running());
        QVERIFY(p->playRequested());
        QCOMPARE(t.model->status(), QStringLiteral("再生中"));
        QTRY_COMPARE(t.model->envelope(), 1.0f);
        // Listener volume 0.15 at full level gives 0.03, reached in 20 even steps.
        const QList<float> &volumes = p->volumes();
        // One entry for the starting level plus 20 steps. Entry 1 is then 0.0015, entry 10 is
        // 0.015 and entry 20 is 0.03.
        QCOMPARE(volumes.size(), 21);
        for (int k = 1; k <= 20; ++k)
            QVERIFY2(near(volumes[k], 0.03 * k / 20.0), qPrintable(QString::number(k)));

        // Flowing means playing and past the start; published only on change.
        QSignalSpy playing(t.model.get(), &ExclusiveFrequencyModel::isPlayingChanged);
        t.model->tick();
        QVERIFY(!t.model->isPlaying());
        p->startSounding();
        // The player now reports that it plays, but its position is still at the start, so this
        // does not count as sound yet.
        t.model->tick();
        QVERIFY(!t.model->isPlaying());
        p->setCurrentTime(0.1);
        t.model->tick();
        // The second tick finds nothing changed and must not signal again, which the count of 1
        // below confirms.
        t.model->tick();
        QVERIFY(t.model->isPlaying());
        QCOMPARE(playing.count(), 1);
    }

    // The old tone falls silent and is released before the new player even exists.
    void switchIsExclusive()
    {
        Tone t;
        FakeNetworkPlayer *a = t.playTone(QStringLiteral("396"), 396);
        QVERIFY(a);
        // Brings the log up to date before the switch. `before` is the number of entries so far,
        // so everything from that index on belongs to the fade-out.
        t.log.capture();
        const qsizetype before = a->volumes().size();
        QVERIFY(t.model->select(QStringLiteral("528"), tone(528)));
        QCOMPARE(t.model->selectedID(), std::optional<QString>(QStringLiteral("528")));
        QCOMPARE(t.model->status(), QStringLiteral("切替中…"));
        QVERIFY(!t.model->running());

        FakeNetworkPlayer *b = t.waitForPlayer(1);
        QVERIFY(b);
        // One entry per player made. The first 0 is trivial, as nothing existed yet; the second
        // shows that the old tone was gone before the new player was made.
        QCOMPARE(t.aliveWhenMade, (QList<qsizetype>{0, 0}));
        QVERIFY(t.players.made().at(0).isNull());
        const QList<float> fadeOut = t.log.volumes(0);
        QVERIFY2(fallsToSilence(fadeOut, before - 1), qPrintable(QString::number(fadeOut.size())));
        // Exactly 20 steps down, mirroring the fade-in. This also shows that the log caught the
        // last step before the release.
        QCOMPARE(fadeOut.size() - before, 20);
        QCOMPARE(t.log.calls(0).count(QStringLiteral("play")), 1);

        b->becomeReady(60.0);
        QTRY_COMPARE(t.model->status(), QStringLiteral("再生中"));
        QCOMPARE(t.model->selectedID(), std::optional<QString>(QStringLiteral("528")));
        QTRY_COMPARE(t.model->envelope(), 1.0f);
    }

    // A request overtaken while its tone still loads ends at its next check: its player is
    // faded, released and never told to play.
    void overtakenWhileLoading()
    {
        Tone t;
        QVERIFY(t.model->select(QStringLiteral("396"), tone(396)));
        FakeNetworkPlayer *b = t.waitForPlayer(0);
        QVERIFY(b);
        QVERIFY(t.model->select(QStringLiteral("639"), tone(639)));
        // The file becomes ready only after its request was overtaken. Readiness alone must not
        // start it, since the request is no longer the current one.
        b->becomeReady(60.0);
        FakeNetworkPlayer *c = t.waitForPlayer(1);
        QVERIFY(c);
        QCOMPARE(t.aliveWhenMade, (QList<qsizetype>{0, 0}));
        QCOMPARE(t.log.calls(0).count(QStringLiteral("play")), 0);
        QCOMPARE(c->url(), tone(639));
        c->becomeReady(60.0);
        QTRY_VERIFY(t.model->running());
        QCOMPARE(t.model->selectedID(), std::optional<QString>(QStringLiteral("639")));
    }

    // Two requests in a row: the first never touches a player.
    void overtakenBeforeItStarted()
    {
        Tone t;
        QVERIFY(t.model->select(QStringLiteral("396"), tone(396)));
        QVERIFY(t.model->select(QStringLiteral("417"), tone(417)));
        // No event loop ran between the two requests, so the first had no chance to make a player.
        // The first one made must therefore carry the second address.
        FakeNetworkPlayer *p = t.waitForPlayer(0);
        QVERIFY(p);
        QCOMPARE(p->url(), tone(417));
        p->becomeReady(60.0);
        QTRY_VERIFY(t.model->running());
        QCOMPARE(t.made(), 1);
    }

    // A switch during a fade-in fades out from the level reached, not from full.
    void switchDuringFadeIn()
    {
        Tone t;
        QVERIFY(t.model->select(QStringLiteral("396"), tone(396)));
        FakeNetworkPlayer *a = t.waitForPlayer(0);
        QVERIFY(a);
        a->becomeReady(60.0);
        QVERIFY(QTest::qWaitFor([&] { return t.model->envelope() >= 0.3f; }, 3000));
        QVERIFY(t.model->select(QStringLiteral("528"), tone(528)));
        // Read before the event loop runs again, so this is the level from which the fade-out
        // starts.
        const float reached = t.model->envelope();
        QVERIFY(reached < 1.0f);
        t.log.capture();
        const qsizetype before = a->volumes().size();
        QVERIFY(t.waitForPlayer(1));
        const QList<float> volumes = t.log.volumes(0);
        QVERIFY(fallsToSilence(volumes, before - 1));
        // The first step down is 19/20 of the level reached. From 0.3 that is 0.3 * 0.03 * 0.95 =
        // 0.00855; a fade from full level would give 0.0285 instead.
        QVERIFY2(near(volumes[before], reached * 0.03 * 19.0 / 20.0),
                 qPrintable(QString::number(volumes[before])));
    }

    // A stop in the middle of a fade-out silences at once, and the pending switch never makes
    // its player.
    void stopDuringFadeOut()
    {
        Tone t;
        QVERIFY(t.playTone(QStringLiteral("396"), 396));
        QVERIFY(t.model->select(QStringLiteral("528"), tone(528)));
        QVERIFY(QTest::qWaitFor([&] { return t.model->envelope() < 0.8f; }, 3000));
        t.model->stop();
        // The player is gone as soon as stop() returns, without waiting for the remaining fade
        // steps.
        QVERIFY(t.players.made().at(0).isNull());
        QCOMPARE(t.model->status(), QStringLiteral("停止中"));
        QCOMPARE(t.model->selectedID(), std::nullopt);
        QVERIFY(!t.model->running());
        // Past the end of the fade-out the switch would have made its player.
        QTest::qWait(500);
        // The full fade-out takes about 20 * 15 = 300 ms, so a wait of 500 ms gives a switch that
        // was still pending time to show itself.
        QCOMPARE(t.made(), 1);
    }

    void repeatsByJumpingBack()
    {
        Tone t;
        FakeNetworkPlayer *p = t.playTone(QStringLiteral("852"), 852);
        QVERIFY(p);
        // Uses up 15 of the 20 seconds allowed without progress. With the 10 seconds added after
        // the jump, the total is 25, so the tick there would stop the tone if the jump did not
        // count as progress.
        t.clock.advance(15.0);
        p->finishPlaying();
        QTRY_VERIFY(p->seekPending());
        // A second end while the jump is under way asks for nothing more.
        p->finishPlaying();
        // Lets a queued reaction to the second end run first; otherwise the count could be right
        // merely because nothing had been handled yet.
        QCoreApplication::processEvents();
        QCOMPARE(p->count(QStringLiteral("seekToZero")), 1);

        QVERIFY(p->completeSeek(true));
        QTRY_COMPARE(p->count(QStringLiteral("play")), 2);
        QVERIFY(t.model->running());
        // The jump counts as progress, and positions count again from the start of the file.
        p->startSounding();
        t.clock.advance(10.0);
        t.model->tick();
        QVERIFY2(t.model->running(), qPrintable(t.model->status()));
        // Covers 30 seconds, more than the stall limit, but the position moves on every 10, so the
        // limit keeps starting afresh.
        for (int i = 1; i <= 3; ++i) {
            t.clock.advance(10.0);
            p->setCurrentTime(10.0 * i);
            t.model->tick();
            QVERIFY2(t.model->running(), qPrintable(t.model->status()));
        }
        // And the next end repeats again.
        p->finishPlaying();
        QTRY_COMPARE(p->count(QStringLiteral("seekToZero")), 2);
    }

    // A jump back whose request has been overtaken does nothing when it completes, even when
    // it failed.
    void staleJumpBack()
    {
        Tone t;
        FakeNetworkPlayer *a = t.playTone(QStringLiteral("396"), 396);
        QVERIFY(a);
        a->finishPlaying();
        QTRY_VERIFY(a->seekPending());
        QVERIFY(t.model->select(QStringLiteral("528"), tone(528)));
        // The old player still exists here, because its fade-out has only just begun. The failure
        // must neither start it again nor replace the switching status with an error text.
        QVERIFY(a->completeSeek(false));
        QCoreApplication::processEvents();
        QCOMPARE(a->count(QStringLiteral("play")), 1);
        QCOMPARE(t.model->status(), QStringLiteral("切替中…"));
        FakeNetworkPlayer *b = t.waitForPlayer(1);
        QVERIFY(b);
        b->becomeReady(60.0);
        QTRY_COMPARE(t.model->status(), QStringLiteral("再生中"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("status");
        QTest::newRow("file fails to load") << "load fails"
                                            << "音源を読み込めませんでした";
        QTest::newRow("not ready within 20 s") << "never ready"
                                               << "音源を読み込めませんでした";
        QTest::newRow("shorter than 0.5 s") << "short"
                                            << "音源の長さを確認してください";
        // Tested with NaN, for which every ordering comparison is false: a plain "shorter than
        // 0.5" check would let it pass.
        QTest::newRow("length unknown") << "no length"
                                        << "音源の長さを確認してください";
        QTest::newRow("fails while playing") << "fails playing"
                                             << "音源の再生が止まりました";
        QTest::newRow("position stops moving") << "stalls"
                                               << "読み込みが止まりました。再生し直してください";
        QTest::newRow("jump back fails") << "jump fails"
                                         << "繰り返し再生できませんでした";
    }

    // Every failure goes through a stop: the selection is cleared and nothing plays.
    void failures()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, status);
        Tone t;
        // These four fail while the file is loading, before anything plays. The others need a tone
        // at full level first.
        if (scenario == "load fails" || scenario == "never ready" || scenario == "short" ||
            scenario == "no length") {
            QVERIFY(t.model->select(QStringLiteral("396"), tone(396)));
            FakeNetworkPlayer *p = t.waitForPlayer(0);
            QVERIFY(p);
            if (scenario == "load fails") {
                p->setStatus(Status::Failed);
            } else if (scenario == "never ready") {
                t.clock.advance(19.9);
                // Gives the 25 ms polls real time to read the moved clock. At 19.9 seconds the
                // model must still be loading; the next 0.2 takes it to 20.1, past the limit.
                QTest::qWait(100);
                QCOMPARE(t.model->status(), QStringLiteral("読み込み中…"));
                t.clock.advance(0.2);
            } else {
                p->becomeReady(scenario == "short" ? 0.3
                                                   : std::numeric_limits<double>::quiet_NaN());
            }
            QTRY_COMPARE(t.model->status(), status);
        } else {
            FakeNetworkPlayer *p = t.playTone(QStringLiteral("396"), 396);
            QVERIFY(p);
            p->setCurrentTime(1.0);
            // Records position 1.0 as progress at the current clock time, so the stall limit below
            // is measured from here.
            t.model->tick();
            if (scenario == "fails playing") {
                p->setStatus(Status::Failed);
                t.model->tick();
            } else if (scenario == "stalls") {
                p->setTimeControlStatus(TimeControl::Waiting);
                t.clock.advance(19.9);
                t.model->tick();
                // At 19.9 seconds without movement, waiting is still tolerated. The next tick
                // comes at 20.1 and ends the tone.
                QVERIFY(t.model->running());
                t.clock.advance(0.2);
                t.model->tick();
            } else if (scenario == "jump fails") {
                p->finishPlaying();
                QTRY_VERIFY(p->seekPending());
                QVERIFY(p->completeSeek(false));
            }
            // Retried, because load failures are noticed by a timed poll and not within the call
            // that causes them.
            QTRY_COMPARE(t.model->status(), status);
        }
        QCOMPARE(t.model->selectedID(), std::nullopt);
        QVERIFY(!t.model->running());
        QVERIFY(!t.model->isPlaying());
        QVERIFY(!t.model->hasPlayer());
        QCOMPARE(t.players.alive().size(), 0);
    }

    void systemEvents_data()
    {
        QTest::addColumn<bool>("sleep");
        QTest::addColumn<bool>("midSwitch");
        QTest::newRow("sleep while playing") << true << false;
        QTest::newRow("terminate while playing") << false << false;
        QTest::newRow("sleep during a switch") << true << true;
    }

    // The checks follow the signal directly, so the model has to stop and release its player while
    // the signal is being emitted; there may be no time for a fade before sleep or exit.
    void systemEvents()
    {
        QFETCH(bool, sleep);
        QFETCH(bool, midSwitch);
        Tone t;
        QVERIFY(t.playTone(QStringLiteral("396"), 396));
        if (midSwitch)
            QVERIFY(t.model->select(QStringLiteral("528"), tone(528)));
        if (sleep)
            Q_EMIT t.events.willSleep();
        else
            Q_EMIT t.events.willTerminate();
        QCOMPARE(t.model->status(), QStringLiteral("停止中"));
        QCOMPARE(t.model->selectedID(), std::nullopt);
        QVERIFY(!t.model->running());
        QCOMPARE(t.players.alive().size(), 0);
        // Waking must not resume the tone or revive the interrupted switch. The wait outlasts a
        // fade-out, so a late player would show up in the count.
        Q_EMIT t.events.didWake();
        QTest::qWait(500);
        QCOMPARE(t.made(), 1);
        QVERIFY(!t.model->running());
    }

    // The expected value is the volume, held between 0 and 1, times 0.2 times the output gain:
    // 0.15 * 0.2 * 1 = 0.03, and 1 * 0.2 * 0.5 = 0.1.
    void playerVolume_data()
    {
        QTest::addColumn<float>("volume");
        QTest::addColumn<float>("outputGain");
        QTest::addColumn<float>("expected");
        QTest::newRow("initial volume") << 0.15f << 1.0f << 0.03f;
        QTest::newRow("full volume") << 1.0f << 1.0f << 0.2f;
        QTest::newRow("mix half down") << 1.0f << 0.5f << 0.1f;
        QTest::newRow("above 1 is clamped") << 1.5f << 1.0f << 0.2f;
        QTest::newRow("below 0 is clamped") << -0.5f << 1.0f << 0.0f;
        QTest::newRow("not a number is ignored")
            << std::numeric_limits<float>::quiet_NaN() << 1.0f << 0.03f;
        // Ignored, not clamped: treating infinity as "above 1" would give 0.2, while keeping the
        // previous 0.15 gives 0.03.
        QTest::newRow("infinity is ignored")
            << std::numeric_limits<float>::infinity() << 1.0f << 0.03f;
    }

    void playerVolume()
    {
        QFETCH(float, volume);
        QFETCH(float, outputGain);
        QFETCH(float, expected);
        Tone t;
        FakeNetworkPlayer *p = t.playTone(QStringLiteral("396"), 396);
        QVERIFY(p);
        t.model->setVolume(volume);
        t.model->setOutputGain(outputGain);
        // Read without a tick or a wait, so both setters must reach a playing player at once. The
        // tone is at full level, which leaves the fade out of the sum.
        QVERIFY2(near(p->volume(), expected), qPrintable(QString::number(p->volume())));
        QVERIFY(t.model->volume() >= 0.0f && t.model->volume() <= 1.0f);
    }
};

// Runs on a QCoreApplication: the timers and waits need an event loop, but no display is required.
QTEST_GUILESS_MAIN(TestFrequencyModel)
#include "tst_frequencymodel.moc"
