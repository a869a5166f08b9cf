// The music engine on scripted players and a hand-moved clock: start fade, look-ahead,
// crossfade, hard switch, skipping, stall, sleep, mute and volume.
#include "FakeClock.h"
#include "FakeNetworkPlayer.h"
#include "RadioFixture.h"

#include "common/SystemEvents.h"
#include "radio/CatalogFetcher.h"
#include "radio/StreamingModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Counts refreshes without touching the network; its requests never answer.
class SilentFetcher final : public CatalogFetcher
{
public:
    // The counter stays owned by the test. It is a local there and is gone by the time cleanup()
    // destroys the model, so teardown must not write through the pointer; the empty cancel() keeps
    // to that.
    explicit SilentFetcher(int *count) : m_count(count) {}
    // Dropping the completion leaves the refresh in flight for good, which lets a test check that
    // a second one does not start beside it.
    void get(const QUrl &, Completion) override { ++*m_count; }
    void cancel() override {}

private:
    int *m_count;
};

const QString failText =
    QStringLiteral("読み込みに失敗したため停止しました。ネット接続を確認して再生を押してください。");
const QString skipNotice = QStringLiteral("読み込めない曲をスキップしました。");
} // namespace

// Each test gets its own folder, clock, events, player factory and model. Nothing moves by itself
// unless a test asks for the automatic timer: run() supplies track time, while QTRY waits supply
// real time for timers and queued signals.
class TestMusicEngine : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<SystemEvents> m_events;
    std::unique_ptr<FakeNetworkPlayerFactory> m_players;
    std::unique_ptr<StreamingModel> m_model;

    QString root() const { return m_dir->path(); }

    StreamingModel &model(const QList<FixtureTrack> &tracks, bool automaticTimer = false)
    {
        // The catalog has to be on disk before the model is built, because the model loads it from
        // the root folder on construction.
        writeFile(root() + QStringLiteral("/catalog.json"), fixtureCatalog(tracks));
        // The clock and the events are passed as plain pointers, so both must outlive the model;
        // cleanup() sees to that.
        m_model = std::make_unique<StreamingModel>(root(), automaticTimer, m_clock.get(),
                                                   m_events.get());
        m_model->setPlayerFactory(m_players->factory());
        m_model->setSelectedSceneID(QStringLiteral("all"));
        return *m_model;
    }

    // These three look the role up afresh on each call and give null when it is empty. Roles move
    // during a switch: once a crossfade begins, the former standby is active() and the former
    // active is outgoing(), so a pointer kept from before means something else.
    FakeNetworkPlayer *active() const { return qobject_cast<FakeNetworkPlayer *>(m_model->activePlayer()); }
    FakeNetworkPlayer *standby() const { return qobject_cast<FakeNetworkPlayer *>(m_model->standbyPlayer()); }
    FakeNetworkPlayer *outgoing() const { return qobject_cast<FakeNetworkPlayer *>(m_model->outgoingPlayer()); }

    // Moves time in 0.2 s ticks; sounding players advance their position with it.
    void run(double seconds)
    {
        // Rounding matters because 0.2 has no exact binary form: 0.6 / 0.2 comes out just under 3,
        // and cutting it off would lose a tick.
        const int ticks = qRound(seconds / 0.2);
        for (int i = 0; i < ticks; ++i) {
            m_clock->advance(0.2);
            // Positions move before the tick, so the model sees the clock and the players agree. A
            // player that is waiting keeps its position, which is how the stall tests hold a track
            // in place.
            for (FakeNetworkPlayer *p : m_players->alive()) {
                if (p->timeControlStatus() == NetworkPlayer::TimeControlStatus::Playing) {
                    const double t = p->currentTime();
                    // A player without a position reports NaN, and adding to NaN would leave it
                    // NaN for good, so the first sounding tick sets 0.2 outright.
                    p->setCurrentTime(std::isnan(t) ? 0.2 : t + 0.2);
                }
            }
            m_model->tick();
            // The three are active, standby and outgoing. A failed check here returns from run()
            // only; the calling test goes on, though it is already marked as failed.
            QVERIFY(m_model->playerCount() <= 3);
        }
    }

    // Ready and sounding, as a real player becomes once enough has arrived.
    static void sound(FakeNetworkPlayer *player, double duration)
    {
        player->becomeReady(duration);
        player->startSounding();
    }

    // One tick with sound flowing starts the start fade; wait for it to reach full.
    void fadeIn()
    {
        // This uses up 0.2 s of the track, which later sums must include. The wait after it spins
        // the real event loop while the fake clock and the positions stand still.
        run(0.2);
        QTRY_COMPARE_WITH_TIMEOUT(m_model->startupGain(), 1.0f, 5000);
    }

    // The level a player should have once no fade is holding it down. It leaves out startupGain()
    // and the crossfade share.
    float full() const { return m_model->preferences().volume * m_model->outputGain(); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<FakeClock>();
        m_events = std::make_unique<SystemEvents>();
        m_players = std::make_unique<FakeNetworkPlayerFactory>();
    }
    // The model must go first: init() replaces the clock, events and factory of the previous test,
    // and a living model would still point at the old ones.
    void cleanup() { m_model.reset(); }

    void firstTrackIsSilentUntilSoundFlowsThenRises()
    {
        auto &radio = model(plainTracks({"a", "b"}));
        radio.start();
        QVERIFY(radio.running());
        QCOMPARE(radio.status(), QStringLiteral("読み込み中 · 曲 ") + radio.current()->id);
        QCOMPARE(active()->volume(), 0.0f);
        QVERIFY(active()->playRequested());
        QCOMPARE(active()->forwardBufferDuration(), 8.0);

        active()->setStatus(NetworkPlayer::Status::Ready);
        // Ready alone is not sound. While the player waits, the status must ask for the connection
        // and the volume must stay at zero.
        active()->setTimeControlStatus(NetworkPlayer::TimeControlStatus::Waiting);
        run(1.0);
        QCOMPARE(radio.status(), QStringLiteral("音声を読み込み中… ネット接続が必要です。"));
        QCOMPARE(active()->volume(), 0.0f);

        sound(active(), 60);
        run(0.2);
        QVERIFY(radio.isPlaying());
        QCOMPARE(radio.status(), QStringLiteral("再生中"));
        // The fade runs on its own 25 ms steps: about half a second to full.
        QTRY_COMPARE_WITH_TIMEOUT(active()->volume(), full(), 5000);
        const QList<float> volumes = active()->volumes();
        // Half a second in 25 ms steps makes about 20 volume changes; asking for 10 leaves room
        // for late timers. The sorted check allows repeats but no dip.
        QVERIFY(volumes.size() >= 10);
        QVERIFY(std::is_sorted(volumes.begin(), volumes.end()));
    }

    void lookAheadPrerollAndCrossfade()
    {
        auto &radio = model(plainTracks({"a", "b", "c"}));
        radio.start();
        sound(active(), 60);
        // 15.4 s are left here and 14.8 s after the next run, so the look-ahead must open between
        // those two points.
        run(44.6);
        QVERIFY(!standby());
        run(0.6); // 14.8 s left
        QVERIFY(standby());
        QVERIFY(!standby()->playRequested());
        QVERIFY(radio.standbyTrack());
        QVERIFY(radio.standbyTrack()->id != radio.current()->id);

        standby()->setStatus(NetworkPlayer::Status::Ready);
        run(0.4);
        // Two ticks pass with the standby ready, yet it is prerolled once: later ticks must not
        // ask again.
        QCOMPARE(standby()->count(QStringLiteral("preroll")), 1);
        standby()->setLikelyToKeepUp(true);

        QTRY_COMPARE_WITH_TIMEOUT(active()->volume(), full(), 5000); // start fade done
        // The crossfade begins 0.6 s early, as what a player is given is heard late.
        run(12.2); // 2.2 s left: not yet
        QVERIFY(!outgoing());
        // Read before the switch, since the standby track becomes the current one when the
        // crossfade begins.
        const QString next = radio.standbyTrack()->id;
        run(0.2); // 2.0 s left: crossfade begins
        QVERIFY(outgoing());
        QCOMPARE(radio.current()->id, next);
        QCOMPARE(active()->volume(), 0.0f);
        QVERIFY(active()->playRequested());
        // The fake does not sound merely because play was requested; without this its position
        // would stay put.
        active()->startSounding();

        run(0.6);
        // Unlike the start fade, the crossfade follows the fake clock, so no waiting is needed.
        // The figures fit a straight line over 1.5 s: 0.6 / 1.5 = 0.4 for the new track and 1 -
        // 0.4 = 0.6 for the old.
        QCOMPARE(active()->volume(), full() * 0.4f);
        QCOMPARE(outgoing()->volume(), full() * 0.6f);
        run(0.8);
        QVERIFY(outgoing());
        run(0.2); // 1.6 s after the start: silent
        QVERIFY(outgoing());
        QCOMPARE(outgoing()->volume(), 0.0f);
        run(0.2); // 1.8 s: its last glide is over, and it goes
        QVERIFY(!outgoing());
        QCOMPARE(active()->volume(), full());
        QCOMPARE(radio.playerCount(), 1);
    }

    void hardSwitchWhenTheLookAheadIsNotReady()
    {
        auto &radio = model(plainTracks({"a", "b"}));
        radio.start();
        sound(active(), 20);
        fadeIn();
        const QString first = radio.current()->id;
        // With the 0.2 s from fadeIn() this stands at 19.8 s of 20. The standby exists but was
        // never made ready, so no crossfade may have begun.
        run(19.6);
        QCOMPARE(radio.current()->id, first);
        QVERIFY(standby());
        run(0.2); // 0 s left
        QVERIFY(radio.current()->id != first);
        QVERIFY(!outgoing());
        // A hard switch goes straight to full volume; the start fade is not repeated.
        QCOMPARE(active()->volume(), full());
        QCOMPARE(radio.playerCount(), 1);
    }

    // The catalog says 10 s, the first file really runs 40 s; the next one takes long to open and
    // has no position meanwhile. It must start from zero, not from where the last track stood.
    void aSwitchStartsTheNewTrackFromZero_data()
    {
        QTest::addColumn<bool>("skip");
        QTest::newRow("skip 20 s in") << true;
        QTest::newRow("hard switch at the end") << false;
    }
    void aSwitchStartsTheNewTrackFromZero()
    {
        QFETCH(bool, skip);
        QList<FixtureTrack> tracks = plainTracks({"a", "b", "c", "d"});
        // The catalog length is deliberately shorter than the file, so a position carried over
        // from the old track would lie beyond the new track's end.
        for (auto &t : tracks)
            t.duration = 10.0;
        auto &radio = model(tracks);
        radio.start();
        sound(active(), 40);
        fadeIn();
        // Together with fadeIn() this is 20.2 s in for the skip, or 39.6 s for the hard switch,
        // whose further 0.4 s reaches the end at 40 s.
        run(skip ? 20 : 39.4);
        QVERIFY(radio.elapsed() > 19);
        if (skip)
            radio.next();
        else
            run(0.4); // the look-ahead never got ready: switched hard at the end
        QVERIFY(!outgoing());
        const QString dealt = radio.current()->id;
        QVERIFY(std::isnan(active()->currentTime()));
        QCOMPARE(radio.elapsed(), 0.0);
        QCOMPARE(radio.progress(), 0.0);
        QCOMPARE(radio.length(), 10.0);

        // Were the old position still in use, about 20 or 40 s against a length of 10 s, the track
        // would look finished and be switched away during these ticks.
        run(3); // still opening
        QCOMPARE(radio.current()->id, dealt);
        QCOMPARE(radio.elapsed(), 0.0);
        QVERIFY(radio.running());
        sound(active(), 10);
        run(1);
        QCOMPARE(radio.current()->id, dealt);
        QVERIFY(radio.isPlaying());
        QVERIFY(radio.elapsed() > 0.5 && radio.elapsed() < 1.5);
    }

    void unknownLengthEndsByNotification()
    {
        QList<FixtureTrack> tracks = plainTracks({"a", "b"});
        for (auto &t : tracks)
            t.duration = std::nullopt;
        auto &radio = model(tracks);
        radio.start();
        // Status is set directly instead of through sound(), which would give the player a
        // duration. With no length from either side there is no remaining time to start a
        // look-ahead from.
        active()->setStatus(NetworkPlayer::Status::Ready);
        active()->startSounding();
        run(30);
        QVERIFY(!standby());
        const QString first = radio.current()->id;
        active()->finishPlaying();
        QTRY_VERIFY_WITH_TIMEOUT(radio.current()->id != first, 5000);
        QVERIFY(radio.running());
    }

    void failuresInARowStop_data()
    {
        QTest::addColumn<int>("pool");
        QTest::addColumn<int>("skips");
        // Playback stops at the third failure in a row, or sooner when every track of the pool has
        // failed. The skips before that are min(pool, 3) - 1: 0, 1 and 2 for these rows.
        QTest::newRow("one track") << 1 << 0;
        QTest::newRow("two tracks") << 2 << 1;
        QTest::newRow("ten tracks") << 10 << 2;
    }
    void failuresInARowStop()
    {
        QFETCH(int, pool);
        QFETCH(int, skips);
        QStringList ids;
        for (int i = 0; i < pool; ++i)
            ids.append(QStringLiteral("t%1").arg(i));
        auto &radio = model(plainTracks(ids));
        radio.start();
        QSignalSpy notices(&radio, &StreamingModel::noticeChanged);
        for (int i = 0; i < skips; ++i) {
            active()->setStatus(NetworkPlayer::Status::Failed);
            run(0.2);
            QVERIFY(radio.running());
            QCOMPARE(radio.notice(), skipNotice);
        }
        active()->setStatus(NetworkPlayer::Status::Failed);
        run(0.2);
        QVERIFY(!radio.running());
        QCOMPARE(radio.status(), failText);
        QCOMPARE(radio.playerCount(), 0);
    }

    void aTrackThatPlaysResetsTheFailureCount()
    {
        auto &radio = model(plainTracks({"a", "b", "c", "d", "e"}));
        radio.start();
        active()->setStatus(NetworkPlayer::Status::Failed);
        run(0.2);
        sound(active(), 60);
        // Three seconds of sound clear the count. The test then has three failures in total but
        // only two in a row, so the radio must still be running.
        run(3.0);
        QCOMPARE(radio.consecutiveFailures(), 0);
        radio.next();
        active()->setStatus(NetworkPlayer::Status::Failed);
        run(0.2);
        active()->setStatus(NetworkPlayer::Status::Failed);
        run(0.2);
        QVERIFY(radio.running());
        QCOMPARE(radio.notice(), skipNotice);
    }

    void failureNotificationSkips()
    {
        auto &radio = model(plainTracks({"a", "b", "c"}));
        radio.start();
        sound(active(), 60);
        run(5);
        const QString first = radio.current()->id;
        active()->setStatus(NetworkPlayer::Status::Failed); // sends failedToEnd
        // No tick follows the failure and the automatic timer is off, so the skip can only come
        // from the player's notification.
        QTRY_COMPARE_WITH_TIMEOUT(radio.notice(), skipNotice, 5000);
        QVERIFY(radio.current()->id != first);
    }

    void failedLookAheadShowsItsNoticeAndFailsAfterTheSwitch()
    {
        auto &radio = model(plainTracks({"a", "b", "c"}));
        radio.start();
        sound(active(), 20);
        run(5.2);
        QVERIFY(standby());
        standby()->setStatus(NetworkPlayer::Status::Failed);
        run(0.2);
        QCOMPARE(radio.notice(),
                 QStringLiteral("次の曲の先読みができませんでした。曲の終了後に再試行します。"));
        // 5.2 + 0.2 + 15 = 20.4 s, two ticks past the end of the 20 s track: enough for the hard
        // switch and for the failure of the next track to be noticed.
        run(15);
        QVERIFY(radio.running());
        QCOMPARE(radio.notice(), skipNotice);
    }

    void stallStopsAfterTwentySeconds()
    {
        auto &radio = model(plainTracks({"a", "b"}));
        radio.start();
        sound(active(), 60);
        run(10);
        active()->setTimeControlStatus(NetworkPlayer::TimeControlStatus::Waiting);
        // The checks at 19.6 s and 20.4 s sit on either side of the limit, so a tick's difference
        // in when the wait is first noticed does not matter.
        run(19.6);
        QVERIFY(radio.running());
        run(0.8);
        QVERIFY(!radio.running());
        QCOMPARE(radio.status(),
                 QStringLiteral("通信が止まったため停止しました。接続を確認して再生を押してください。"));
        QCOMPARE(radio.elapsed(), 0.0);
        QVERIFY(radio.length() > 0); // the last track stays named
        QVERIFY(radio.current());
    }

    // The network brought the whole file, so whatever holds the track it is no stall of the
    // connection: the radio skips the track and plays on.
    void aTrackWithItsWholeFileIsSkippedNotTakenForAStall()
    {
        auto &radio = model(plainTracks({"a", "b", "c"}));
        radio.start();
        sound(active(), 60);
        run(10);
        const QString stuck = radio.current()->id;
        active()->setWholeFile(true);
        active()->setTimeControlStatus(NetworkPlayer::TimeControlStatus::Waiting);
        run(19.6);
        QCOMPARE(radio.current()->id, stuck);
        run(0.8);
        QVERIFY(radio.running());
        QCOMPARE(radio.notice(), skipNotice);
        QVERIFY(radio.current()->id != stuck);
    }

    void sleepStopsPlaybackAndNothingRestarts()
    {
        // The automatic timer is on here, so that a restart after waking would have a chance to
        // show itself.
        auto &radio = model(plainTracks({"a", "b"}), true);
        radio.start();
        sound(active(), 60);
        run(2);
        Q_EMIT m_events->willSleep();
        QVERIFY(!radio.running());
        QCOMPARE(radio.playerCount(), 0);
        QCOMPARE(radio.status(), QStringLiteral("スリープで停止しました。再生ボタンで再開できます。"));
        Q_EMIT m_events->didWake();
        QTest::qWait(500); // the real timer ticks a few times
        QVERIFY(!radio.running());
    }

    void muteReachesEveryPlayer()
    {
        auto &radio = model(plainTracks({"a", "b", "c"}));
        radio.start();
        sound(active(), 10);
        // A 10 s track is inside the look-ahead window from the start, so one tick is enough to
        // bring the standby.
        run(0.2);
        QVERIFY(standby());
        standby()->becomeReady(10);
        // 8.6 s in, 1.4 s left: the crossfade is under way and both players are sounding or about
        // to.
        run(8.4);
        QVERIFY(outgoing());
        radio.toggleMusic();
        QVERIFY(!radio.musicEnabled());
        QVERIFY(active()->isMuted());
        QVERIFY(outgoing()->isMuted());
        active()->startSounding();
        // Long enough for the old player to go and for the new 10 s track to bring its own
        // standby, which must take over the mute although it was made after the toggle.
        run(2.0);
        QVERIFY(standby()); // made while muted
        QVERIFY(standby()->isMuted());
        radio.toggleMusic();
        QVERIFY(!active()->isMuted());
    }

    void skipDuringACrossfadeDropsBothAndSwitchesHard()
    {
        auto &radio = model(plainTracks({"a", "b", "c", "d"}));
        radio.start();
        sound(active(), 10);
        fadeIn();
        standby()->becomeReady(10);
        run(8.4);
        QVERIFY(outgoing());
        // QPointer turns null when its object is destroyed. No event loop runs between next() and
        // the checks, so both players must be deleted within the call itself.
        QPointer<FakeNetworkPlayer> fadingOut = outgoing();
        QPointer<FakeNetworkPlayer> fadingIn = active();
        radio.next();
        QVERIFY(!fadingOut);
        QVERIFY(!fadingIn);
        QVERIFY(!outgoing());
        QCOMPARE(radio.playerCount(), 1);
        QCOMPARE(active()->volume(), full());
        QVERIFY(active()->playRequested());
    }

    void volumeAndOutputGain()
    {
        auto &radio = model(plainTracks({"a", "b"}));
        radio.start();
        sound(active(), 60);
        fadeIn();
        radio.setVolume(0.5f);
        QCOMPARE(active()->volume(), 0.5f);
        radio.setOutputGain(0.5f);
        // The two settings multiply, 0.5 * 0.5, and reach the player at once without a tick.
        QCOMPARE(active()->volume(), 0.25f);
        radio.setVolume(1.7f);
        QCOMPARE(radio.preferences().volume, 1.0f);
    }

    void volumeChangesNothingWhileTheFileIsProtected()
    {
        // Must be written before model(), which reads the folder. A file with this content is not
        // accepted, and the model then refuses changes instead of overwriting it.
        writeFile(root() + QStringLiteral("/playlists.json"), "{}");
        auto &radio = model(plainTracks({"a", "b"}));
        radio.start();
        sound(active(), 60);
        fadeIn();
        QCOMPARE(active()->volume(), 0.25f);
        radio.setVolume(0.9f);
        QCOMPARE(active()->volume(), 0.25f);
        QCOMPARE(radio.notice(), QStringLiteral("保存データ保護中のため変更できません。"));
        // Two bytes are the "{}" written above, so nothing was saved over it.
        QCOMPARE(QFile(root() + QStringLiteral("/playlists.json")).size(), 2);
    }

    void refreshEverySixHoursAlsoWhileStopped()
    {
        auto &radio = model(plainTracks({"a"}));
        int fetches = 0;
        radio.setCatalogFetcherFactory([&] { return std::make_unique<SilentFetcher>(&fetches); });
        // Six hours are 21600 s, so this stops one second short. The radio is never started in
        // this test.
        m_clock->setNow(m_clock->now().addSecs(21599));
        radio.tick();
        QCOMPARE(fetches, 0);
        m_clock->setNow(m_clock->now().addSecs(1));
        radio.tick();
        QCOMPARE(fetches, 1);
        QVERIFY(radio.loadingCatalog());
        radio.tick(); // one at a time
        QCOMPARE(fetches, 1);
    }

    void ratingsShapeSuccessiveCycles()
    {
        auto &radio = model(plainTracks({"a", "b", "c"}));
        radio.setRating(QStringLiteral("b"), 1);
        radio.setRating(QStringLiteral("c"), -1);
        radio.start();
        QStringList dealt{radio.current()->id};
        for (int i = 0; i < 8; ++i) {
            radio.next();
            dealt.append(radio.current()->id);
        }
        auto sorted = [](QStringList l) { l.sort(); return l.join(QString()); };
        // A rating sets how many rounds a track joins: b three, a two, c one. The rounds hold 3, 2
        // and 1 tracks, so the pattern begins again at the seventh. Each slice is sorted because
        // the order within a round is left open.
        QCOMPARE(sorted(dealt.mid(0, 3)), QStringLiteral("abc"));
        QCOMPARE(sorted(dealt.mid(3, 2)), QStringLiteral("ab"));
        QCOMPARE(sorted(dealt.mid(5, 1)), QStringLiteral("b"));
        QCOMPARE(sorted(dealt.mid(6, 3)), QStringLiteral("abc"));
    }

    void sequentialListPlaysInListOrder()
    {
        auto &radio = model(plainTracks({"a", "b", "c"}));
        const QString list = *radio.createList(QStringLiteral("順"));
        // Added in an order unlike the catalog's, so the result can only match if the list's own
        // order is followed. Six tracks also show it wrapping round to the first.
        for (const char *id : {"c", "a", "b"})
            radio.toggleTrack(QString::fromLatin1(id), list);
        radio.selectList(list);
        radio.setSequential(true);
        radio.start();
        QStringList dealt{radio.current()->id};
        for (int i = 0; i < 5; ++i) {
            radio.next();
            dealt.append(radio.current()->id);
        }
        QCOMPARE(dealt, QStringList({"c", "a", "b", "c", "a", "b"}));
    }

    void startDoesNotOpenWithTheTrackPlayedLast()
    {
        auto &radio = model(plainTracks({"a", "b", "c"}));
        // Repeated because the choice is random: an even pick among three tracks would pass all 30
        // rounds by luck about five times in a million.
        for (int i = 0; i < 30; ++i) {
            radio.start();
            const QString played = radio.current()->id;
            radio.stop();
            radio.start();
            QVERIFY(radio.current()->id != played);
            radio.stop();
        }
    }
};

// No window system is needed, but the core application is: the fade timers and the QTRY waits
// depend on its event loop.
QTEST_GUILESS_MAIN(TestMusicEngine)
#include "tst_musicengine.moc"
