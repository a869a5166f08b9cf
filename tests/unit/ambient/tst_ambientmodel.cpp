// The ambient loop with scripted players and a hand-moved clock: configuration, the silent start
// and its fade-in, volumes, the seam between passes, every failure text, sleep and terminate.
// The source diagnostics are checked against real files.
#include "FakeClock.h"
#include "FakeNetworkPlayer.h"
#include "OrvaneConfig.h"

#include "ambient/AmbientModel.h"
#include "ambient/AmbientSourceDiagnostics.h"
#include "common/SystemEvents.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <unistd.h>

namespace {

using Status = NetworkPlayer::Status;
using TimeControl = NetworkPlayer::TimeControlStatus;

const QString rain = QStringLiteral("雨音");
const QString river = QStringLiteral("川の音");
// Equal-power gain at the middle of a seam: cos(45°) = sin(45°) ≈ 0.7071, and the two squares add
// up to 1, so the summed power of both passes stays level.
constexpr float rootHalf = 0.70710678f;

// The comparison is strict, so a NaN on either side yields false and fails the check. The default
// tolerance is far wider than float rounding around 0.15 but narrow enough to catch a fade that is
// one tick off.
bool near(double a, double b, double tolerance = 1e-5)
{
    return std::abs(a - b) < tolerance;
}

// One loop with its own clock, events and players; the owner ticks by hand.
struct Loop
{
    // Declaration order matters here: the model is given pointers to the clock and the events and
    // a factory from the players, so these are built before it and, as members are destroyed in
    // reverse, outlive it.
    FakeClock clock;
    SystemEvents events;
    FakeNetworkPlayerFactory players;
    std::unique_ptr<AmbientModel> model;

    explicit Loop(const QString &name = rain, float maximumGain = 0.5f,
                  std::optional<QUrl> url = AmbientModel::rainURL(), bool automaticTimer = false)
        : model(std::make_unique<AmbientModel>(url, automaticTimer, name, maximumGain, &clock,
                                               &events, players.factory()))
    {}

    // Gives null both for an index out of range and for a player that has been deleted, since the
    // list holds guarded pointers. Tests use that to see that a pass was released.
    FakeNetworkPlayer *player(int index) const { return players.made().value(index).data(); }
    // Counts the players ever made, deleted ones included, so the number does not drop when a pass
    // is released and made() - 1 is the index of the newest player.
    int made() const { return int(players.made().size()); }

    void tick()
    {
        // Queued player signals are delivered first, so that the tick sees the state they lead to.
        // With the order reversed, a change made by a test would reach the model one tick late.
        QCoreApplication::processEvents();
        model->tick();
    }

    // Lets `seconds` pass as the timer would: every 25 ms the clock moves, each sounding player
    // advances (and ends at its end), queued signals arrive and the model ticks.
    void run(double seconds)
    {
        // Rounding keeps the step count right when the division lands just under a whole number:
        // 2.9 / 0.025 must give 116 steps, and truncation could give 115.
        const int steps = int(std::lround(seconds / 0.025));
        for (int i = 0; i < steps; ++i) {
            clock.advance(0.025);
            for (FakeNetworkPlayer *p : players.alive()) {
                if (!p->hasItem() || p->timeControlStatus() != TimeControl::Playing)
                    continue;
                // A player at 59.98 of 60 s would reach 60.005, so it is ended instead of being
                // moved past its length. Players without an item, or in a state other than
                // Playing, stay where they are while the clock still moves.
                const double next = p->currentTime() + 0.025;
                if (next >= p->duration())
                    p->finishPlaying();
                else
                    p->setCurrentTime(next);
            }
            tick();
        }
    }

    // Plays, lets the first pass load and sound, and waits for its fade-in to finish.
    FakeNetworkPlayer *startSounding(double duration = 60.0)
    {
        model->play();
        // Fetched before the tick below, because a short file already gets its standby in that
        // tick and the newest player would then be the wrong one.
        FakeNetworkPlayer *first = player(made() - 1);
        first->becomeReady(duration);
        first->startSounding();
        tick();
        // The fake clock stands still during this wait, so the fade-in has to be driven by the
        // real event loop. Callers get null if it has not finished within 3 s and must check for
        // that before using the player.
        if (!QTest::qWaitFor([&] { return model->startupGain() == 1.0f; }, 3000))
            return nullptr;
        return first;
    }

    // From a sounding 60 s pass to the start of its seam; returns the incoming player.
    FakeNetworkPlayer *reachCrossfade(FakeNetworkPlayer *active)
    {
        if (!active)
            return nullptr;
        // 10 s remain of the 60 s, the point at which the model makes the standby. If the newest
        // player is still the active one, none was made and null is returned.
        active->setCurrentTime(50.0);
        tick();
        FakeNetworkPlayer *standby = player(made() - 1);
        if (standby == active)
            return nullptr;
        standby->becomeReady(60.0);
        // 2 s remain, which is the overlap of a 60 s file, so this tick asks the standby to play.
        // It must be ready by then, hence becomeReady() comes first.
        active->setCurrentTime(58.0);
        tick();
        standby->startSounding();
        // Sounding alone does not open the seam, the position must also have moved. 0.02 s is
        // enough for the tick below to start the crossfade.
        standby->setCurrentTime(0.02);
        tick();
        return model->crossfading() ? standby : nullptr;
    }
};

} // namespace

class TestAmbientModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode makes QStandardPaths answer with separate test folders, so whatever is looked up
    // through it stays apart from the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void construction()
    {
        Loop unset(rain, 0.5f, std::nullopt);
        QCOMPARE(unset.model->status(), QStringLiteral("雨音は未設定です"));
        QVERIFY(!unset.model->configured());
        // The user's volume begins at 0.3 even without a source. It is kept apart from the maximum
        // gain, which scales it later: 0.3 × 0.5 = 0.15 at the player.
        QCOMPARE(unset.model->volume(), 0.3f);

        Loop riverLoop(river, 0.25f, AmbientModel::riverURL());
        QCOMPARE(riverLoop.model->status(), QStringLiteral("川の音 停止中"));
        QVERIFY(riverLoop.model->configured());
        QCOMPARE(riverLoop.model->source(), std::optional<QUrl>(AmbientModel::riverURL()));
        QCOMPARE(riverLoop.model->maximumGain(), 0.25f);
        QVERIFY(!riverLoop.model->running());

        // A refused address at construction leaves the model unset and says why.
        Loop refused(rain, 0.5f, QUrl(QStringLiteral("http://www." ORVANE_SITE_HOST "/a.wav")));
        QVERIFY(!refused.model->configured());
        QCOMPARE(refused.model->status(), QStringLiteral("雨音のURLを確認してください"));
    }

    void configure_data()
    {
        QTest::addColumn<std::optional<QUrl>>("url");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<QUrl>>("source");
        // The source a new Loop starts with. The refused rows expect it back unchanged, together
        // with configured = true: a refusal changes the status text but leaves the loop usable
        // with its earlier address.
        const std::optional<QUrl> old = AmbientModel::rainURL();
        const QUrl other(QStringLiteral("https://" ORVANE_SITE_HOST "/other.wav"));
        QTest::newRow("allowed address")
            << std::optional<QUrl>(other) << true << true << QStringLiteral("雨音 停止中")
            << std::optional<QUrl>(other);
        // Taking the address away is a valid request, so configure() returns true although the
        // loop ends up unconfigured. The result tells whether the request was accepted, not
        // whether a source is set.
        QTest::newRow("no address unsets")
            << std::optional<QUrl>() << true << false << QStringLiteral("雨音は未設定です")
            << std::optional<QUrl>();
        QTest::newRow("plain http is refused")
            << std::optional<QUrl>(QUrl(QStringLiteral("http://www." ORVANE_SITE_HOST "/a.wav")))
            << false << true << QStringLiteral("雨音のURLを確認してください") << old;
        QTest::newRow("foreign host is refused")
            << std::optional<QUrl>(QUrl(QStringLiteral("https://example.com/a.wav"))) << false
            << true << QStringLiteral("雨音のURLを確認してください") << old;
        QTest::newRow("user info is refused")
            << std::optional<QUrl>(
                   QUrl(QStringLiteral("https://me:pw@www." ORVANE_SITE_HOST "/a.wav")))
            << false << true << QStringLiteral("雨音のURLを確認してください") << old;
        QTest::newRow("local file is refused")
            << std::optional<QUrl>(QUrl::fromLocalFile(QStringLiteral("/tmp/a.wav"))) << false
            << true << QStringLiteral("雨音のURLを確認してください") << old;
    }

    void configure()
    {
        QFETCH(std::optional<QUrl>, url);
        QFETCH(bool, result);
        QFETCH(bool, configured);
        QFETCH(QString, status);
        QFETCH(std::optional<QUrl>, source);
        Loop loop;
        QCOMPARE(loop.model->configure(url), result);
        QCOMPARE(loop.model->configured(), configured);
        QCOMPARE(loop.model->status(), status);
        QCOMPARE(loop.model->source(), source);
    }

    void configureWhileRunningKeepsTheSource()
    {
        Loop loop;
        loop.model->play();
        QVERIFY(!loop.model->configure(std::nullopt));
        // This address has the same form as the one accepted in the table above, so it is refused
        // because the loop runs. The status keeps its loading text rather than asking to check the
        // URL.
        QVERIFY(!loop.model->configure(QUrl(QStringLiteral("https://" ORVANE_SITE_HOST "/b.wav"))));
        QCOMPARE(loop.model->source(), std::optional<QUrl>(AmbientModel::rainURL()));
        QVERIFY(loop.model->configured());
        QCOMPARE(loop.model->status(), QStringLiteral("雨音を読み込み中…"));
    }

    void playWithoutSource()
    {
        Loop loop(river, 0.25f, std::nullopt);
        loop.model->play();
        QVERIFY(!loop.model->running());
        QCOMPARE(loop.model->status(), QStringLiteral("川の音は未設定です"));
        // play() gives up before asking the factory for a player, so there is nothing to release
        // afterwards.
        QCOMPARE(loop.made(), 0);
    }

    // Nothing is heard while the first pass loads; the fade-in starts only once sound flows.
    void firstPassRisesOnlyOnceSoundFlows()
    {
        Loop loop;
        QSignalSpy running(loop.model.get(), &AmbientModel::runningChanged);
        loop.model->play();
        QCOMPARE(loop.made(), 1);
        FakeNetworkPlayer *p = loop.player(0);
        QCOMPARE(p->url(), AmbientModel::rainURL());
        QCOMPARE(p->forwardBufferDuration(), 6.0);
        // Playback is requested at once with the volume at 0, so loading and starting happen
        // unheard and the fade can begin as soon as there is sound.
        QVERIFY(p->playRequested());
        QCOMPARE(p->volume(), 0.0f);
        QVERIFY(loop.model->running());
        QCOMPARE(running.count(), 1);
        QCOMPARE(loop.model->status(), QStringLiteral("雨音を読み込み中…"));

        // Ready, even buffered, but no sound yet: still silent however long it takes.
        p->becomeReady(60.0);
        // 120 ticks over 3 s of fake time, well inside the 20 s after which a pass that does not
        // move counts as stalled.
        loop.run(3.0);
        QCOMPARE(p->volume(), 0.0f);
        QCOMPARE(loop.model->startupGain(), 0.0f);
        QCOMPARE(loop.model->status(), QStringLiteral("雨音を読み込み中…"));

        p->startSounding();
        loop.tick();
        QCOMPARE(loop.model->status(), QStringLiteral("雨音 再生中"));
        QTRY_COMPARE(loop.model->startupGain(), 1.0f);
        QVERIFY(near(p->volume(), 0.3 * 0.5));
        // Rising in the fade's 20 steps, never falling back.
        const QList<float> &volumes = p->volumes();
        // At least 21 entries: the silent start plus the 20 steps of the fade. Fewer would mean
        // that the gain jumped.
        QVERIFY2(volumes.size() >= 21, qPrintable(QString::number(volumes.size())));
        for (qsizetype i = 1; i < volumes.size(); ++i)
            QVERIFY(volumes[i] >= volumes[i - 1]);
    }

    void playerVolumeOutsideASeam_data()
    {
        // Outside a seam, with the fade-in done, the player gets volume × maximumGain ×
        // outputGain. The first row gives 0.3 × 0.5 × 1 = 0.15, and the last 1 × 0.25 × 2 = 0.5,
        // as the output gain may exceed 1.
        QTest::addColumn<QString>("name");
        QTest::addColumn<float>("maximumGain");
        QTest::addColumn<float>("volume");
        QTest::addColumn<float>("outputGain");
        QTest::addColumn<float>("expected");
        QTest::newRow("rain at the initial volume") << rain << 0.5f << 0.3f << 1.0f << 0.15f;
        QTest::newRow("river at volume 1") << river << 0.25f << 1.0f << 1.0f << 0.25f;
        QTest::newRow("rain at volume 1, mix half down") << rain << 0.5f << 1.0f << 0.5f << 0.25f;
        QTest::newRow("mix silent") << rain << 0.5f << 1.0f << 0.0f << 0.0f;
        QTest::newRow("output gain is not clamped") << river << 0.25f << 1.0f << 2.0f << 0.5f;
    }

    void playerVolumeOutsideASeam()
    {
        QFETCH(QString, name);
        QFETCH(float, maximumGain);
        QFETCH(float, volume);
        QFETCH(float, outputGain);
        QFETCH(float, expected);
        Loop loop(name, maximumGain);
        // The fade-in must be over first, as its gain is a further factor and would lower the
        // expected products until it reaches 1.
        FakeNetworkPlayer *p = loop.startSounding();
        QVERIFY(p);
        loop.model->setVolume(volume);
        loop.model->setOutputGain(outputGain);
        // No tick comes between the setters and this check, so each setter has to pass the new
        // product on to the sounding player itself.
        QVERIFY2(near(p->volume(), expected), qPrintable(QString::number(p->volume())));
        QCOMPARE(loop.model->outputGain(), outputGain);
    }

    void setVolumeClamps_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("stored");
        QTest::addColumn<bool>("published");
        QTest::newRow("in range") << 0.6f << 0.6f << true;
        QTest::newRow("above 1") << 1.7f << 1.0f << true;
        QTest::newRow("below 0") << -0.2f << 0.0f << true;
        // Infinity is dropped, not clamped to 1, and NaN is dropped too, which an ordinary clamp
        // would not reliably do. The initial 0.3 stays and no signal is sent.
        QTest::newRow("infinite is ignored")
            << std::numeric_limits<float>::infinity() << 0.3f << false;
        QTest::newRow("not a number is ignored")
            << std::numeric_limits<float>::quiet_NaN() << 0.3f << false;
        QTest::newRow("unchanged publishes nothing") << 0.3f << 0.3f << false;
    }

    void setVolumeClamps()
    {
        QFETCH(float, value);
        QFETCH(float, stored);
        QFETCH(bool, published);
        Loop loop;
        QSignalSpy changed(loop.model.get(), &AmbientModel::volumeChanged);
        loop.model->setVolume(value);
        QCOMPARE(loop.model->volume(), stored);
        QCOMPARE(changed.count(), published ? 1 : 0);
    }

    // The worked timing for a 60 s file, step by step, and the swap at the end of the seam.
    void seamOfASixtySecondFile()
    {
        Loop loop;
        FakeNetworkPlayer *first = loop.startSounding(60.0);
        QVERIFY(first);
        // A quarter of 60 s would be 15 s, so the overlap is held at 2 s here. The 4 s file
        // further down gets its full quarter, 1 s.
        QCOMPARE(loop.model->fadeDuration(), 2.0);

        // 10.1 s remain, just too early for the next pass to be made.
        first->setCurrentTime(49.9);
        loop.tick();
        QCOMPARE(loop.made(), 1);

        // 10 s before the end: the next pass is made, silent and not playing.
        first->setCurrentTime(50.0);
        loop.tick();
        QCOMPARE(loop.made(), 2);
        FakeNetworkPlayer *second = loop.player(1);
        QCOMPARE(second->url(), AmbientModel::rainURL());
        QCOMPARE(second->forwardBufferDuration(), 6.0);
        QCOMPARE(second->volume(), 0.0f);
        QVERIFY(!second->playRequested());

        // Pre-rolled once, as soon as it is ready.
        loop.tick();
        QVERIFY(!second->prerolled());
        second->becomeReady(60.0);
        // Two ticks with a ready player check that the pre-roll is requested once and not repeated
        // on each tick.
        loop.tick();
        loop.tick();
        QCOMPARE(second->count(QStringLiteral("preroll")), 1);

        // Told to play once the overlap is all that remains, and only once.
        first->setCurrentTime(57.9);
        // 2.1 s remain, more than the 2 s overlap, so the standby must still wait. At 58.0 exactly
        // 2 s remain and the condition is met.
        loop.tick();
        QVERIFY(!second->playRequested());
        first->setCurrentTime(58.0);
        loop.tick();
        loop.tick();
        QCOMPARE(second->count(QStringLiteral("play")), 1);

        // Asked to play is not sounding: the crossfade waits for real progress.
        second->startSounding();
        // The standby now sounds but its position is still 0. Starting the fade here would lower
        // the outgoing pass before the incoming one has proved that it delivers audio.
        loop.tick();
        QVERIFY(!loop.model->crossfading());
        QVERIFY(near(first->volume(), 0.15));
        QCOMPARE(second->volume(), 0.0f);

        second->setCurrentTime(0.02);
        loop.tick();
        QVERIFY(loop.model->crossfading());
        QCOMPARE(loop.model->status(), QStringLiteral("雨音 再生中"));

        // Halfway through the seam, equal power on both passes.
        loop.run(1.0);
        QVERIFY2(near(first->volume(), 0.15 * rootHalf),
                 qPrintable(QString::number(first->volume())));
        QVERIFY2(near(second->volume(), 0.15 * rootHalf),
                 qPrintable(QString::number(second->volume())));

        // The outgoing pass reaches its end inside the seam: that is expected, not a failure.
        first->setCurrentTime(59.9);
        // The outgoing pass ends about 0.1 s into this run, with the seam 1.5 s old at the end of
        // it. The same end without a seam under way is the "ends unprepared" failure below.
        loop.run(0.5);
        QVERIFY(loop.model->running());
        QVERIFY(loop.model->crossfading());

        // The seam is now 2.1 s old, past its 2 s. The outgoing player is deleted, which turns its
        // guarded pointer null, and the second pass alone carries the full 0.15.
        loop.run(0.6);
        QVERIFY(!loop.model->crossfading());
        QVERIFY(loop.players.made().at(0).isNull());
        QCOMPARE(loop.players.alive().size(), 1);
        QVERIFY(near(second->volume(), 0.15));
        QCOMPARE(loop.model->status(), QStringLiteral("雨音 再生中"));

        // The new pass carries on without a stall and prepares its own seam in turn.
        loop.run(25.0);
        QVERIFY(loop.model->running());
        QCOMPARE(loop.made(), 2);
        // This brings the second pass to about 52.6 s, beyond the 50 s mark where its successor is
        // made.
        loop.run(25.5);
        QCOMPARE(loop.made(), 3);
        QVERIFY(loop.model->running());
    }

    // A short file overlaps for a quarter of its length and prepares the standby at once.
    void shortFileSeams()
    {
        Loop loop;
        FakeNetworkPlayer *first = loop.startSounding(4.0);
        QVERIFY(first);
        QCOMPARE(loop.model->fadeDuration(), 1.0);
        // The whole file is shorter than the 10 s lead, so the first tick with sound already makes
        // the standby.
        QCOMPARE(loop.made(), 2);
        FakeNetworkPlayer *second = loop.player(1);
        second->becomeReady(4.0);
        // The pass is asked to play when 1 s remains and hands over after a 1 s seam.
        loop.run(2.9);
        QVERIFY(!second->playRequested());
        loop.run(0.2);
        QVERIFY(second->playRequested());
        second->startSounding();
        // Covers the 1 s seam and the tick in which the incoming position first moves.
        loop.run(1.2);
        QVERIFY(loop.players.made().at(0).isNull());
        QVERIFY(loop.model->running());
        // Up to two may live here: the pass that took over is itself within 10 s of its end, so it
        // may already have a standby.
        QVERIFY(loop.players.alive().size() <= 2);
    }

    void durationRules_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0.3 s is too short") << 0.3 << false;
        QTest::newRow("0.49 s is too short") << 0.49 << false;
        // The lower limit is inclusive: 0.5 s passes and 0.49 s does not.
        QTest::newRow("exactly 0.5 s is accepted") << 0.5 << true;
        QTest::newRow("4 s") << 4.0 << true;
    }

    void durationRules()
    {
        QFETCH(double, duration);
        QFETCH(bool, accepted);
        Loop loop(river, 0.25f, AmbientModel::riverURL());
        loop.model->play();
        loop.player(0)->becomeReady(duration);
        loop.player(0)->startSounding();
        loop.tick();
        QCOMPARE(loop.model->running(), accepted);
        QCOMPARE(loop.model->status(),
                 accepted ? QStringLiteral("川の音 再生中")
                          : QStringLiteral("川の音が短すぎます（0.5秒以上が必要です）"));
        // An accepted file this short has its standby too, so the living players are compared with
        // the number made instead of with 1. A refused file must leave none.
        QCOMPARE(loop.players.alive().size(), accepted ? qsizetype(loop.made()) : 0);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("status");
        QTest::newRow("first pass fails to load")
            << rain << "active fails"
            << QStringLiteral("雨音：音源を読み込めません。接続を確認してください");
        QTest::newRow("river pass fails while playing")
            << river << "active fails while playing"
            << QStringLiteral("川の音：音源を読み込めません。接続を確認してください");
        QTest::newRow("next pass fails")
            << rain << "standby fails"
            << QStringLiteral("雨音：音源を読み込めません。接続を確認してください");
        QTest::newRow("next pass stalls in the seam")
            << rain << "standby waits"
            << QStringLiteral("雨音のつなぎで通信が止まりました。再生し直してください");
        // This row and "standby slow" share one text: in both the active pass runs out with no
        // seam begun, once without any standby and once with a standby that is not ready enough.
        QTest::newRow("pass ends before the seam could begin")
            << river << "ends unprepared"
            << QStringLiteral("川の音のつなぎを準備できませんでした。再生し直してください");
        QTest::newRow("next pass never keeps up")
            << rain << "standby slow"
            << QStringLiteral("雨音のつなぎを準備できませんでした。再生し直してください");
        QTest::newRow("short file ends before any tick")
            << rain << "short end" << QStringLiteral("雨音が短すぎます（0.5秒以上が必要です）");
    }

    // Every failure stops the loop, releases every player and leaves one message that begins
    // with the sound's name.
    void failures()
    {
        QFETCH(QString, name);
        QFETCH(QString, scenario);
        QFETCH(QString, status);
        // The river rows keep the default rain address and a gain of 0.5, so the name in the
        // message has to come from the constructor's argument and not from the URL.
        Loop loop(name, 0.5f);
        if (scenario == "active fails") {
            loop.model->play();
            loop.player(0)->setStatus(Status::Failed);
            loop.tick();
        } else if (scenario == "active fails while playing") {
            FakeNetworkPlayer *p = loop.startSounding();
            QVERIFY(p);
            loop.run(1.0);
            p->setStatus(Status::Failed);
            loop.tick();
        } else if (scenario == "standby fails") {
            FakeNetworkPlayer *p = loop.startSounding();
            QVERIFY(p);
            p->setCurrentTime(50.0);
            loop.tick();
            QCOMPARE(loop.made(), 2);
            loop.player(1)->setStatus(Status::Failed);
            loop.tick();
        } else if (scenario == "standby waits") {
            FakeNetworkPlayer *standby = loop.reachCrossfade(loop.startSounding());
            QVERIFY(standby);
            loop.run(0.5);
            QVERIFY(loop.model->running());
            // Waiting inside a seam fails at the next tick, as the outgoing pass is about to end
            // and cannot cover the gap. Outside a seam the same state only brings back the loading
            // text until the stall limit is reached.
            standby->setTimeControlStatus(TimeControl::Waiting);
            loop.tick();
        } else if (scenario == "ends unprepared") {
            FakeNetworkPlayer *p = loop.startSounding();
            QVERIFY(p);
            // Ended directly from near the start, so the 10 s mark was not passed and no standby
            // exists.
            p->finishPlaying();
            loop.tick();
        } else if (scenario == "standby slow") {
            FakeNetworkPlayer *p = loop.startSounding();
            QVERIFY(p);
            p->setCurrentTime(55.0);
            loop.tick();
            FakeNetworkPlayer *standby = loop.player(1);
            standby->becomeReady(60.0);
            // Ready but not likely to keep up, so the standby may not take over. The active pass
            // has 5 s left from 55.0 and ends within the 5.5 s run, well before the stall limit
            // could give a different message.
            standby->setLikelyToKeepUp(false);
            loop.run(5.5);
        } else if (scenario == "short end") {
            loop.model->play();
            loop.player(0)->becomeReady(0.4);
            loop.player(0)->startSounding();
            loop.player(0)->finishPlaying();
            // Events are delivered without a tick, so the handler for the end of a pass has to
            // check the length itself. 0.4 s is under the 0.5 s limit, and the text must say so
            // rather than blame the seam.
            QCoreApplication::processEvents();
        } else {
            QFAIL("unknown scenario");
        }
        QCOMPARE(loop.model->status(), status);
        QVERIFY(!loop.model->running());
        QVERIFY(!loop.model->crossfading());
        QCOMPARE(loop.players.alive().size(), 0);
        // Nothing restarts by itself.
        loop.run(1.0);
        QCOMPARE(loop.model->status(), status);
        QCOMPARE(loop.players.alive().size(), 0);
    }

    // The position must move within 20 s, on the first load and later alike.
    void stall_data()
    {
        QTest::addColumn<bool>("sounding");
        QTest::newRow("source never delivers audio") << false;
        QTest::newRow("playing pass stops moving") << true;
    }

    void stall()
    {
        QFETCH(bool, sounding);
        Loop loop;
        if (sounding) {
            FakeNetworkPlayer *p = loop.startSounding();
            QVERIFY(p);
            loop.run(5.0);
            QVERIFY(p->currentTime() > 4.9);
            // The last movement was at the end of the 5 s run. The limit counts from there:
            // measured from play(), the 19.95 s below would already make 24.95 s and stop the loop
            // too early.
            p->setTimeControlStatus(TimeControl::Waiting);
        } else {
            loop.model->play();
        }
        // One jump and one tick, so the limit is measured on the clock and not in ticks. 19.95 s
        // is still allowed, and the 0.1 s after it makes 20.05 s.
        loop.clock.advance(19.95);
        loop.tick();
        QVERIFY(loop.model->running());
        loop.clock.advance(0.1);
        loop.tick();
        QVERIFY(!loop.model->running());
        QCOMPARE(loop.model->status(),
                 QStringLiteral("雨音の読み込みが止まりました。接続を確認してください"));
        QCOMPARE(loop.players.alive().size(), 0);
    }

    void systemEvents_data()
    {
        QTest::addColumn<bool>("sleep");
        QTest::addColumn<QString>("status");
        QTest::newRow("sleep") << true << QStringLiteral("スリープで雨音を停止しました");
        QTest::newRow("terminate") << false << QStringLiteral("雨音 停止中");
    }

    void systemEvents()
    {
        QFETCH(bool, sleep);
        QFETCH(QString, status);
        Loop loop;
        // The event arrives in the middle of a seam, when two players are alive, so stopping has
        // to release both.
        FakeNetworkPlayer *p = loop.reachCrossfade(loop.startSounding());
        QVERIFY(p);
        if (sleep)
            Q_EMIT loop.events.willSleep();
        else
            Q_EMIT loop.events.willTerminate();
        // Checked without a tick in between: the model must stop within the signal itself, as the
        // machine may be asleep or the process gone before another tick.
        QVERIFY(!loop.model->running());
        QCOMPARE(loop.model->status(), status);
        QCOMPARE(loop.players.alive().size(), 0);
        QVERIFY(!loop.model->crossfading());

        // Waking does not bring it back.
        Q_EMIT loop.events.didWake();
        loop.run(1.0);
        QVERIFY(!loop.model->running());
        // Still the two players from before the event, so waking did not even begin to load a new
        // pass.
        QCOMPARE(loop.made(), 2);
    }

    // A stopped or failed loop starts afresh: a new first pass, silent until it sounds.
    void playAgainStartsFresh()
    {
        Loop loop;
        FakeNetworkPlayer *first = loop.startSounding();
        QVERIFY(first);
        // Called while the first pass still sounds. The old player is deleted within the call and
        // the startup gain drops from 1 to 0, so the replacement fades in like a first start.
        loop.model->play();
        QVERIFY(loop.players.made().at(0).isNull());
        QCOMPARE(loop.made(), 2);
        QCOMPARE(loop.player(1)->volume(), 0.0f);
        QCOMPARE(loop.model->startupGain(), 0.0f);
        QVERIFY(loop.model->running());
    }

    void unchangedStatusIsNotRepublished()
    {
        Loop loop;
        FakeNetworkPlayer *p = loop.startSounding();
        QVERIFY(p);
        QSignalSpy status(loop.model.get(), &AmbientModel::statusChanged);
        loop.run(2.0);
        QCOMPARE(status.count(), 0);
        p->setTimeControlStatus(TimeControl::Waiting);
        loop.run(2.0);
        // The change to Waiting is announced once, although the 80 ticks that follow each see the
        // same state.
        QCOMPARE(status.count(), 1);
        QCOMPARE(loop.model->status(), QStringLiteral("雨音を読み込み中…"));
    }

    // With its own timer the loop ticks by itself while running, and not after a stop.
    void automaticTimer()
    {
        // The last argument turns on the model's own timer. This test does not call tick() or move
        // the fake clock, so the waits below rely on the real event loop alone.
        Loop loop(rain, 0.5f, AmbientModel::rainURL(), true);
        loop.model->play();
        FakeNetworkPlayer *p = loop.player(0);
        p->becomeReady(60.0);
        p->startSounding();
        QTRY_COMPARE(loop.model->status(), QStringLiteral("雨音 再生中"));
        QTRY_VERIFY(near(p->volume(), 0.15));
        loop.model->stop();
        QCOMPARE(loop.model->status(), QStringLiteral("雨音 停止中"));
    }

    void localProblem_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<std::optional<QString>>("problem");
        QTest::newRow("readable file") << "file" << std::optional<QString>();
        QTest::newRow("missing file")
            << "missing" << std::optional<QString>(QStringLiteral("音声ファイルが見つかりません"));
        // A path that treats a file as a folder is reported as missing, not as an access problem,
        // since nothing can exist there.
        QTest::newRow("path through a file")
            << "through file"
            << std::optional<QString>(QStringLiteral("音声ファイルが見つかりません"));
        QTest::newRow("folder") << "folder"
                                << std::optional<QString>(
                                       QStringLiteral("音声ファイルではありません"));
        QTest::newRow("unreadable file")
            << "unreadable"
            << std::optional<QString>(
                   QStringLiteral("音声ファイルを開けません。アクセス権を確認してください"));
        QTest::newRow("closed folder on the way")
            << "closed folder"
            << std::optional<QString>(
                   QStringLiteral("音声ファイルを開けません。アクセス権や接続を確認してください"));
    }

    void localProblem()
    {
        QFETCH(QString, fixture);
        QFETCH(std::optional<QString>, problem);
        // The superuser can read files and enter folders whatever their mode, so these two rows
        // would find no problem and fail for a reason outside the code.
        if ((fixture == "unreadable" || fixture == "closed folder") && ::geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("rain.wav"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Four bytes are no playable sound, yet the "readable file" row expects no problem: the
        // check covers presence, kind and access, not the content.
        f.write("RIFF");
        f.close();
        QString path;
        if (fixture == "file") {
            path = file;
        } else if (fixture == "missing") {
            path = dir.filePath(QStringLiteral("none.wav"));
        } else if (fixture == "through file") {
            path = file + QStringLiteral("/inner.wav");
        } else if (fixture == "folder") {
            path = dir.path();
        } else if (fixture == "unreadable") {
            QVERIFY(f.setPermissions(QFileDevice::WriteOwner));
            path = file;
        } else if (fixture == "closed folder") {
            // Without the execute permission the folder cannot be passed through, so even looking
            // up the file inside is denied. The file's own permissions are untouched.
            QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::WriteOwner));
            path = file;
        }
        const std::optional<QString> found =
            AmbientSourceDiagnostics::localProblem(QUrl::fromLocalFile(path));
        // Restored before the comparison, because a failing QCOMPARE returns at once and the
        // temporary folder could then not be emptied and removed.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        QCOMPARE(found, problem);
    }

    void playbackFailure()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("rain.wav"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file exists and can be opened but is empty, so the local check has nothing to report
        // and the text about format and content is left as the answer.
        f.close();

        const QString network = QStringLiteral("音源を読み込めません。接続を確認してください");
        QCOMPARE(AmbientSourceDiagnostics::playbackFailure(std::nullopt), network);
        QCOMPARE(AmbientSourceDiagnostics::playbackFailure(AmbientModel::rainURL()), network);
        QCOMPARE(AmbientSourceDiagnostics::localProblem(AmbientModel::rainURL()), std::nullopt);
        QCOMPARE(AmbientSourceDiagnostics::playbackFailure(QUrl::fromLocalFile(file)),
                 QStringLiteral("音声ファイルを再生できません。形式や内容を確認してください"));
        // A problem found on disk takes precedence over the general text about the format, so a
        // missing file is named as missing.
        QCOMPARE(AmbientSourceDiagnostics::playbackFailure(
                     QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.wav")))),
                 QStringLiteral("音声ファイルが見つかりません"));
    }
};

// Runs on a QCoreApplication, which supplies the event loop that queued signals and timers need,
// without requiring a display.
QTEST_GUILESS_MAIN(TestAmbientModel)
#include "tst_ambientmodel.moc"
