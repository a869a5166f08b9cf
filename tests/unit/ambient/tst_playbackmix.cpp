// The sound mix over the real radio model (on a temporary storage folder, with scripted players),
// real loops and tone on scripted players, and scripted voice outputs: start all and stop all,
// following the radio, the stored settings and their migration, saving with its notices, the
// tone identifiers, and the voices by hand and by the time of day.
#include "../radio/RadioFixture.h"
#include "FakeClock.h"
#include "FakeLoopOutput.h"
#include "FakeNetworkPlayer.h"

#include "ambient/AmbientModel.h"
#include "ambient/ClockFader.h"
#include "ambient/ExclusiveFrequencyModel.h"
#include "common/LakeClock.h"
#include "ambient/PlaybackMix.h"
#include "ambient/TimeVoice.h"
#include "common/SystemEvents.h"
#include "radio/StreamingModel.h"
#include "storage/PreferencesStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Expected right after construction, when the first-generation settings were converted but the
// converted record could not be written. It promises another attempt at the next start, which
// failedMigrationIsTriedAgainAtTheNextStart holds it to.
const QString migrationNotice =
    QStringLiteral("環境音の初期設定を保存できませんでした。次の起動時にもう一度試します。");
// Expected after an update() whose save failed: the change is in force for this run, but a restart
// goes back to the last saved settings.
const QString saveNotice = QStringLiteral("環境音の変更は今の再生に反映しましたが、保存できませんで"
                                          "した。再起動すると前回保存した設定に戻ります。");

// While it lives, no file of this process can grow: every save fails at its write.
class NoRoomToWrite
{
public:
    NoRoomToWrite()
    {
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With
        // the signal ignored, the write returns an error instead, and that error is what the tests
        // need the store to see.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit none = m_old;
        // Only the soft limit drops to 0. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoRoomToWrite() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old = {};
};

// Tells whether a file was replaced: leavingRealtime expects a save to put a new file, with a new
// inode number, at the path. Comparing contents could miss a save that wrote the same bytes. 0
// means the file could not be examined, so callers check for it first.
ino_t inode(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

// Each test writes the files it needs into m_dir, then calls make(), because the settings are
// loaded and migrated while the mix is being built. A file written after make() would come too
// late for that. init() and cleanup() run around each test function and each data row, so no state
// passes from one to the next.
class TestPlaybackMix : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The models get raw pointers to the clock and the events, and use the factories of the fakes.
    // The fakes are therefore declared before the models, so that they are destroyed after them.
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<SystemEvents> m_events;
    std::unique_ptr<FakeNetworkPlayerFactory> m_players;
    std::unique_ptr<FakeLoopOutputs> m_outputs;
    std::unique_ptr<StreamingModel> m_music;
    std::unique_ptr<AmbientModel> m_rain;
    std::unique_ptr<AmbientModel> m_river;
    std::unique_ptr<ExclusiveFrequencyModel> m_tone;
    std::unique_ptr<PlaybackMix> m_mix;

    QString preferencesPath() const { return m_dir->filePath("playlists.json"); }

    // A preferences file holding this ambient record; without a version it is generation 1.
    void storeEnvironment(const EnvironmentPreferences &environment, bool withVersion = true)
    {
        // toJson() writes the version key, so a first-generation record is made by taking the key
        // out again. Such a record loads with defaultsVersion 1.
        QJsonObject env = environment.toJson();
        if (!withVersion)
            env.remove("defaultsVersion");
        // A default document supplies the other root keys, so only the ambient record differs from
        // an ordinary file.
        Preferences document;
        QJsonObject root = document.toJson();
        root.insert("environment", env);
        writeFile(preferencesPath(), QJsonDocument(root).toJson(QJsonDocument::Compact));
    }

    // Reads the file through a new store, so the result is what is on disk and not what the mix
    // holds in memory. It is empty when no ambient record was saved, so a test must expect a
    // record before using -> on it.
    std::optional<EnvironmentPreferences> storedEnvironment() const
    {
        return PreferencesStore(m_dir->path()).load().environment;
    }

    void writeCatalog(const QList<FixtureTrack> &tracks = plainTracks({"a", "b"}))
    {
        writeFile(m_dir->filePath("catalog.json"), fixtureCatalog(tracks));
    }

    // The models, over the catalog written before (two tracks when none was).
    PlaybackMix &make()
    {
        // An existing catalog is left alone. This keeps the empty one from
        // noPlayableTrackStartsNothing, and it lets make() run while NoRoomToWrite is in force,
        // provided the catalog was written beforehand.
        if (!QFile::exists(m_dir->filePath("catalog.json")))
            writeCatalog();
        m_music =
            std::make_unique<StreamingModel>(m_dir->path(), false, m_clock.get(), m_events.get());
        m_music->setPlayerFactory(m_players->factory());
        m_music->setSelectedSceneID("all");
        m_rain =
            std::make_unique<AmbientModel>(AmbientModel::rainURL(), false, "雨音", 0.5f,
                                           m_clock.get(), m_events.get(), m_players->factory());
        m_river =
            std::make_unique<AmbientModel>(AmbientModel::riverURL(), false, "川の音", 0.25f,
                                           m_clock.get(), m_events.get(), m_players->factory());
        m_tone = std::make_unique<ExclusiveFrequencyModel>(m_clock.get(), m_events.get(),
                                                           m_players->factory());
        // Built last, since it takes plain pointers to the four models. For the same reason a
        // second make() in one test needs destroy() before it: otherwise the old mix would still
        // be alive while the models it points to are replaced.
        m_mix = std::make_unique<PlaybackMix>(m_music.get(), m_rain.get(), m_river.get(),
                                              m_tone.get(), m_clock.get(), m_outputs->factory());
        return *m_mix;
    }

    // The mix goes first because it points to the models, and the models go before the clock and
    // events they point to. Resetting an empty pointer does nothing, so cleanup() may call this
    // whatever the test has already done.
    void destroy()
    {
        m_mix.reset();
        m_tone.reset();
        m_river.reset();
        m_rain.reset();
        m_music.reset();
    }

    // The four gains under the shared fade.
    QList<float> sharedGains() const
    {
        return {m_music->outputGain(), m_rain->outputGain(), m_river->outputGain(),
                m_tone->outputGain()};
    }

    // Counts the players made for this address, skipping null entries. A count shows more than
    // running() does: 0 means nothing was even prepared, and a count that stays at 1 means the
    // sound was not started afresh.
    int playersFor(const QUrl &url) const
    {
        int count = 0;
        for (const auto &player : m_players->made()) {
            if (player && player->url() == url)
                ++count;
        }
        return count;
    }

    // The expected gain of a voice: its trim times its maximum times the level, where the level is
    // the volume, multiplied by the fader's factor in realtime. Birds at volume 0.25 give 1.08 *
    // (0.32 * 0.25) = 0.0864, crickets at volume 1 give 0.19 * (0.28 * 1) = 0.0532.
    static float voiceGain(float trim, double maximum, double level)
    {
        return trim * float(maximum * level);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<FakeClock>();
        m_events = std::make_unique<SystemEvents>();
        m_players = std::make_unique<FakeNetworkPlayerFactory>();
        m_outputs = std::make_unique<FakeLoopOutputs>();
    }
    void cleanup()
    {
        destroy();
        // Work still in the global pool must end before the next init() replaces the folder and
        // the fakes.
        QThreadPool::globalInstance()->waitForDone();
    }

    // --- start all, stop all, following the radio --------------------------------------------

    void startAllRaisesMusicAndLayersTogether()
    {
        PlaybackMix &mix = make();
        // Before the first start the shared gain is 0, so the first sound rises from silence. The
        // volumes below are separate from it: with no preferences file, they are the defaults of
        // EnvironmentPreferences.
        QCOMPARE(sharedGains(), QList<float>(4, 0.0f));
        QCOMPARE(m_rain->volume(), 0.4f);
        QCOMPARE(m_river->volume(), 0.2f);
        QCOMPARE(m_tone->volume(), 0.2f);

        // Music that starts also switches the mix on, as musicStartedElsewhereStartsTheAmbience
        // shows. toggle() starts the music itself, so a count of 1 makes sure the change is not
        // announced twice.
        QSignalSpy active(&mix, &PlaybackMix::activeChanged);
        mix.toggle();
        QVERIFY(mix.active());
        QCOMPARE(active.count(), 1);
        QVERIFY(m_music->running());
        QVERIFY(m_rain->running());
        QVERIFY(m_river->running());
        QCOMPARE(m_tone->selectedID(), std::optional<QString>("528"));

        // One shared gain: caught mid-way, all four stand at the same value.
        QVERIFY(
            QTest::qWaitFor([&] { return mix.outputGain() > 0.0f && mix.outputGain() < 1.0f; }));
        // The event loop does not run between the end of the wait and this line, so no timer step
        // can come between reading the four gains and reading the mix's own.
        QCOMPARE(sharedGains(), QList<float>(4, mix.outputGain()));
        QTRY_COMPARE(sharedGains(), QList<float>(4, 1.0f));
        // The voices are switched off.
        QVERIFY(m_outputs->made().isEmpty());
        QVERIFY(!mix.birds()->isLoading());
    }

    void withEverythingOffOnlyTheMusicStarts()
    {
        PlaybackMix &mix = make();
        mix.update([](EnvironmentPreferences &s) {
            s.rainEnabled = false;
            s.riverEnabled = false;
            s.frequencyEnabled = false;
        });
        mix.toggle();
        QVERIFY(m_music->running());
        QVERIFY(!m_rain->running());
        QVERIFY(!m_river->running());
        // The tone is judged by its selection: an empty selectedID() means that no tone is chosen.
        QVERIFY(!m_tone->selectedID());

        // The mix is on, so switching rain on starts it at once.
        mix.update([](EnvironmentPreferences &s) { s.rainEnabled = true; });
        QVERIFY(m_rain->running());
        QVERIFY(!m_river->running());
    }

    void switchingOnWhileStoppedWaitsForStartAll()
    {
        PlaybackMix &mix = make();
        // The river is on by default, so it has to be switched off first for the second update to
        // be a real change from off to on.
        mix.update([](EnvironmentPreferences &s) { s.riverEnabled = false; });
        mix.update([](EnvironmentPreferences &s) { s.riverEnabled = true; });
        QVERIFY(!m_river->running());
        QCOMPARE(playersFor(AmbientModel::riverURL()), 0);
        mix.toggle();
        QVERIFY(m_river->running());
    }

    void noPlayableTrackStartsNothing()
    {
        // An empty catalog leaves the radio nothing to play. The mix depends on the music having
        // started, so the rain and the tone must stay off too, although their switches are on.
        writeCatalog({});
        PlaybackMix &mix = make();
        mix.toggle();
        QVERIFY(!m_music->running());
        QVERIFY(!mix.active());
        QVERIFY(!m_rain->running());
        QVERIFY(!m_tone->selectedID());
        QCOMPARE(mix.outputGain(), 0.0f);
    }

    void stopAllFadesDownThenStopsEach()
    {
        PlaybackMix &mix = make();
        mix.toggle();
        QTRY_COMPARE(mix.outputGain(), 1.0f);

        mix.toggle();
        QVERIFY(!mix.active());
        // Still sounding while the fade runs; stopped only at its end.
        QVERIFY(m_music->running());
        QVERIFY(m_rain->running());
        // Only the music is waited for. The plain checks after it require the gains to be 0 and
        // the other sounds to be stopped by the time the music is seen to have stopped.
        QTRY_VERIFY(!m_music->running());
        QCOMPARE(sharedGains(), QList<float>(4, 0.0f));
        QVERIFY(!m_rain->running());
        QVERIFY(!m_river->running());
        QVERIFY(!m_tone->selectedID());
        QCOMPARE(m_music->status(), QStringLiteral("停止中"));
        QCOMPARE(m_rain->status(), QStringLiteral("雨音 停止中"));
    }

    void startDuringTheStopFadeCancelsTheStop()
    {
        PlaybackMix &mix = make();
        mix.toggle();
        QTRY_COMPARE(mix.outputGain(), 1.0f);
        mix.toggle();
        // Waiting for the gain to drop below 0.9 makes sure the stop fade is under way, and the
        // rain still running shows that it has not reached its end.
        QVERIFY(QTest::qWaitFor([&] { return mix.outputGain() < 0.9f; }));
        QVERIFY(m_rain->running());

        mix.toggle();
        QVERIFY(mix.active());
        // The stop fade would have ended before this one: its stops never came.
        QTRY_COMPARE(mix.outputGain(), 1.0f);
        QVERIFY(m_music->running());
        QVERIFY(m_rain->running());
        QVERIFY(m_river->running());
        QVERIFY(m_tone->selectedID());
    }

    void musicStartedElsewhereStartsTheAmbience()
    {
        PlaybackMix &mix = make();
        // Starts the radio directly, without toggle(), so the mix can only learn of it from the
        // music model.
        m_music->start();
        QVERIFY(mix.active());
        QVERIFY(m_rain->running());
        QVERIFY(m_river->running());
        QTRY_COMPARE(sharedGains(), QList<float>(4, 1.0f));
    }

    void radioStoppingByItselfStopsAllButKeepsTheReasons()
    {
        PlaybackMix &mix = make();
        mix.toggle();
        QTRY_COMPARE(mix.outputGain(), 1.0f);

        // Going to sleep: the loops and the tone stop on their own, then the radio does.
        const QString sleepText =
            QStringLiteral("スリープで停止しました。再生ボタンで再開できます。");
        // The order matters: the loops and the tone answer the sleep signal first, each with its
        // own status, and only then does the radio stop with its text. The mix's later stops must
        // not replace either text with the plain 停止中.
        Q_EMIT m_events->willSleep();
        const QString rainText = m_rain->status();
        QVERIFY(!m_rain->running());
        m_music->stop(sleepText);
        QVERIFY(!mix.active());

        // The stops come with the fade's last step.
        QTRY_COMPARE(mix.outputGain(), 0.0f);
        QCOMPARE(m_music->status(), sleepText);
        QCOMPARE(m_rain->status(), rainText);
        // Without this check the test would prove nothing about the rain: had its status been the
        // plain one from the start, overwriting it would go unnoticed.
        QVERIFY(rainText != QStringLiteral("雨音 停止中"));
    }

    // --- stored settings ---------------------------------------------------------------------

    void firstGenerationSettingsAreMigratedAndSaved()
    {
        // Rain, river and the voices get values unlike the defaults, so that any of them surviving
        // the migration would show. Only the three tone settings are carried over; the rest of
        // `expected` is a default record, including its version.
        EnvironmentPreferences old;
        old.rainEnabled = false;
        old.rainVolume = 0.9f;
        old.riverEnabled = false;
        old.riverVolume = 0.8f;
        old.birdsEnabled = true;
        old.birdsVolume = 0.7f;
        old.cricketsVolume = 0.6f;
        old.frequencyEnabled = false;
        old.frequencyID = "396";
        old.frequencyVolume = 0.7f;
        storeEnvironment(old, false);
        QCOMPARE(storedEnvironment()->defaultsVersion, 1);

        PlaybackMix &mix = make();
        EnvironmentPreferences expected;
        expected.frequencyEnabled = false;
        expected.frequencyID = "396";
        expected.frequencyVolume = 0.7f;
        QCOMPARE(mix.settings(), expected);
        QCOMPARE(storedEnvironment(), std::optional(expected));
        QCOMPARE(mix.persistenceNotice(), QString());
        QCOMPARE(m_tone->volume(), 0.7f);
    }

    void currentSettingsAreKeptWithTheVoicesOff()
    {
        EnvironmentPreferences stored;
        stored.rainVolume = 0.9f;
        stored.birdsEnabled = true;
        stored.cricketsEnabled = true;
        storeEnvironment(stored);
        // The raw bytes are kept, because even a save that changed only the voice switches has to
        // be noticed.
        const QByteArray before = readFile(preferencesPath());

        PlaybackMix &mix = make();
        QCOMPARE(mix.settings().rainVolume, 0.9f);
        QVERIFY(!mix.settings().birdsEnabled);
        QVERIFY(!mix.settings().cricketsEnabled);
        // Switching the voices off at start is not saved.
        QCOMPARE(readFile(preferencesPath()), before);

        mix.toggle();
        QCOMPARE(mix.birds()->target(), 0.0f);
        QCOMPARE(mix.crickets()->target(), 0.0f);
        QVERIFY(m_outputs->made().isEmpty());
    }

    void failedMigrationIsTriedAgainAtTheNextStart()
    {
        EnvironmentPreferences old;
        old.frequencyID = "639";
        old.rainEnabled = false;
        storeEnvironment(old, false);
        const QByteArray before = readFile(preferencesPath());
        // The catalog has to exist before the limit is set, since make() could not write it
        // afterwards.
        writeCatalog();
        {
            NoRoomToWrite full;
            PlaybackMix &mix = make();
            QCOMPARE(mix.persistenceNotice(), migrationNotice);
            // In force for this run all the same.
            QVERIFY(mix.settings().rainEnabled);
            QCOMPARE(mix.settings().frequencyID, QStringLiteral("639"));
        }
        QCOMPARE(readFile(preferencesPath()), before);

        // The second make() stands for the next start of the program. The limit was lifted at the
        // end of the block above, so this time the migration can be saved.
        destroy();
        PlaybackMix &mix = make();
        QCOMPARE(mix.persistenceNotice(), QString());
        QCOMPARE(storedEnvironment()->defaultsVersion, 2);
        QVERIFY(storedEnvironment()->rainEnabled);
    }

    void updateClampsVolumesAppliesAndSaves_data()
    {
        QTest::addColumn<float>("volume");
        QTest::addColumn<float>("kept");
        QTest::newRow("in range") << 0.35f << 0.35f;
        QTest::newRow("above 1") << 1.5f << 1.0f;
        QTest::newRow("below 0") << -0.25f << 0.0f;
        // Values that are not finite become silence. A plain clamp would turn infinity into 1,
        // full volume, and could let NaN through, so these two rows need a check of their own
        // before the clamp.
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0.0f;
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << 0.0f;
    }
    void updateClampsVolumesAppliesAndSaves()
    {
        QFETCH(float, volume);
        QFETCH(float, kept);
        PlaybackMix &mix = make();
        QSignalSpy changed(&mix, &PlaybackMix::settingsChanged);
        mix.update([&](EnvironmentPreferences &s) {
            s.rainVolume = s.riverVolume = s.birdsVolume = s.cricketsVolume = s.frequencyVolume =
                volume;
        });
        const EnvironmentPreferences &s = mix.settings();
        QCOMPARE(QList<float>({s.rainVolume, s.riverVolume, s.birdsVolume, s.cricketsVolume,
                               s.frequencyVolume}),
                 QList<float>(5, kept));
        // Five volumes change in one update(), yet the signal comes once: it stands for the whole
        // update, not for each field.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(storedEnvironment(), std::optional(s));
        QCOMPARE(m_rain->volume(), kept);
        QCOMPARE(m_river->volume(), kept);
        QCOMPARE(m_tone->volume(), kept);
        QCOMPARE(mix.persistenceNotice(), QString());
    }

    void changeOnAProtectedFileIsHeardButNotSaved()
    {
        // The document has no ambient record, so the defaults apply and the river starts. Saving a
        // change over this file fails, and its bytes must stay exactly as they are.
        writeFile(preferencesPath(), R"({"schemaVersion":2,"volume":0.5,"playlists":[]})");
        const QByteArray before = readFile(preferencesPath());
        PlaybackMix &mix = make();
        mix.toggle();
        QVERIFY(m_river->running());

        QSignalSpy notice(&mix, &PlaybackMix::persistenceNoticeChanged);
        mix.update([](EnvironmentPreferences &s) { s.riverEnabled = false; });
        QVERIFY(!mix.settings().riverEnabled);
        QVERIFY(!m_river->running());
        QCOMPARE(mix.persistenceNotice(), saveNotice);
        QCOMPARE(notice.count(), 1);
        QCOMPARE(readFile(preferencesPath()), before);
    }

    void noticeClearsOnceASaveSucceeds()
    {
        PlaybackMix &mix = make();
        {
            NoRoomToWrite full;
            mix.update([](EnvironmentPreferences &s) { s.rainVolume = 0.1f; });
        }
        QCOMPARE(mix.persistenceNotice(), saveNotice);
        QCOMPARE(mix.settings().rainVolume, 0.1f);
        // The failed save was the first one, so there is still no record on disk.
        QVERIFY(!storedEnvironment());

        mix.update([](EnvironmentPreferences &s) { s.riverVolume = 0.3f; });
        QCOMPARE(mix.persistenceNotice(), QString());
        // This update touched only the river, but a save writes the whole record. The rain volume
        // whose own save failed therefore reaches the file as well.
        QCOMPARE(storedEnvironment()->rainVolume, 0.1f);
        QCOMPARE(storedEnvironment()->riverVolume, 0.3f);
    }

    void toneIdentifiers_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("hz"); // 0: no tone
        QTest::newRow("528") << "528" << 528;
        // The identifier is read as a whole number and then looked up, so "0528" and "+396" find
        // 528 and 396. "530" is a valid number too, but has no entry.
        QTest::newRow("leading zero") << "0528" << 528;
        QTest::newRow("plus sign") << "+396" << 396;
        QTest::newRow("not in the catalogue") << "530" << 0;
        QTest::newRow("negative") << "-528" << 0;
        QTest::newRow("not a number") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void toneIdentifiers()
    {
        QFETCH(QString, id);
        QFETCH(int, hz);
        EnvironmentPreferences stored;
        stored.frequencyID = id;
        storeEnvironment(stored);
        PlaybackMix &mix = make();
        mix.toggle();
        if (hz == 0) {
            QVERIFY(!m_tone->selectedID());
            return;
        }
        // The identifier is kept as written; the file is the catalogue frequency's.
        QCOMPARE(m_tone->selectedID(), std::optional(id));
        // The address is built from the number, while the selection above keeps the text. For
        // "0528" the selection stays "0528" and the player gets the 528 Hz file.
        QTRY_COMPARE(playersFor(ExclusiveFrequencyModel::toneURL(hz)), 1);
        // Already selected: a later sync leaves it alone.
        mix.update([](EnvironmentPreferences &s) { s.rainVolume = 0.5f; });
        QCOMPARE(playersFor(ExclusiveFrequencyModel::toneURL(hz)), 1);
    }

    // --- voices -------------------------------------------------------------------------------

    void voicesByHand_data()
    {
        QTest::addColumn<bool>("birds");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<float>("volume");
        QTest::addColumn<float>("gain");
        QTest::newRow("birds at 0.25") << true << true << 0.25f << voiceGain(1.08f, 0.32, 0.25);
        QTest::newRow("birds at 1") << true << true << 1.0f << voiceGain(1.08f, 0.32, 1.0);
        QTest::newRow("crickets at 1") << false << true << 1.0f << voiceGain(0.19f, 0.28, 1.0);
        QTest::newRow("crickets switched off") << false << false << 1.0f << 0.0f;
    }
    void voicesByHand()
    {
        QFETCH(bool, birds);
        QFETCH(bool, enabled);
        QFETCH(float, volume);
        QFETCH(float, gain);
        PlaybackMix &mix = make();
        TimeVoice *voice = birds ? mix.birds() : mix.crickets();
        QVERIFY(voice->configured());
        mix.toggle();
        mix.update([&](EnvironmentPreferences &s) {
            (birds ? s.birdsEnabled : s.cricketsEnabled) = enabled;
            (birds ? s.birdsVolume : s.cricketsVolume) = volume;
        });
        // manualGain() carries the loudness, while target() is only where the voice's fade is
        // heading, 0 or 1. That is why the target is 1 below even for birds at 0.25.
        QCOMPARE(voice->manualGain(), gain);
        QVERIFY(!voice->followsFader());
        // A voice with no gain must not even load its sound, so there is nothing to wait for in
        // this row.
        if (gain == 0.0f) {
            QCOMPARE(voice->target(), 0.0f);
            QVERIFY(!voice->isLoading());
            return;
        }
        QCOMPARE(voice->target(), 1.0f);
        // The voice has to load before it can be heard, hence the longer time allowed.
        QTRY_VERIFY_WITH_TIMEOUT(voice->audible(), 10000);

        // Stop all: the voice fades out and gives its output back.
        mix.toggle();
        QCOMPARE(voice->target(), 0.0f);
        QTRY_VERIFY(!voice->output()->isRunning());
        QVERIFY(!voice->audible());
    }

    void realtimeDrivesTheVoicesThroughTheFaders()
    {
        PlaybackMix &mix = make();
        mix.toggle();
        // 6:00 in June: full birds, no crickets; the switches (off) do not matter.
        mix.setClock(360, 6, true);
        QVERIFY(mix.realtime());
        QCOMPARE(mix.birdsFader()->factor(), 1.0);
        QCOMPARE(mix.cricketsFader()->factor(), 0.0);
        QVERIFY(mix.birds()->followsFader());
        // The 0.25 is the default birds volume. With a factor of 1.0 the gain is 1.08 * 0.32 *
        // 0.25 = 0.0864, although the birds' switch is off.
        QCOMPARE(mix.birds()->manualGain(), voiceGain(1.08f, 0.32, 0.25));
        QCOMPARE(mix.birds()->target(), 1.0f);
        QCOMPARE(mix.crickets()->manualGain(), 0.0f);

        // A new minute moves both faders over 5 seconds.
        const LakeClock::Factors later = LakeClock::factors(1000, 6);
        QVERIFY(later.crickets > 0.0);
        mix.setClock(1000, 6, true);
        QVERIFY(mix.birdsFader()->transitioning());
        QCOMPARE(mix.birdsFader()->factor(), 1.0);
        m_clock->advance(2.5);
        // Half of the 5 seconds has passed, so the factor is halfway between 1.0 and the new
        // value: a target of 0.6 would give 1.0 - 0.4 * 0.5 = 0.8. The retry leaves the fader time
        // to notice the new clock reading.
        QTRY_COMPARE(mix.birdsFader()->factor(), 1.0 + (later.birds - 1.0) * 0.5);
        QCOMPARE(mix.birds()->manualGain(),
                 voiceGain(1.08f, 0.32, mix.birdsFader()->factor() * 0.25));
        m_clock->advance(2.5);
        QTRY_VERIFY(!mix.birdsFader()->transitioning() && !mix.cricketsFader()->transitioning());
        QCOMPARE(mix.birdsFader()->factor(), later.birds);
        QCOMPARE(mix.cricketsFader()->factor(), later.crickets);
        QCOMPARE(mix.crickets()->manualGain(), voiceGain(0.19f, 0.28, later.crickets * 0.25));
        QCOMPARE(mix.crickets()->target(), 1.0f);
        QVERIFY(mix.crickets()->followsFader());
    }

    void manualClockDoesNotDriveTheVoices()
    {
        PlaybackMix &mix = make();
        // At this hour the birds' factor would be 1.0 in realtime, as the test above shows.
        // Staying at 0 proves that a clock set by hand leaves the faders alone when realtime was
        // not on before.
        mix.setClock(360, 6, false);
        QVERIFY(!mix.realtime());
        QCOMPARE(mix.birdsFader()->factor(), 0.0);
        QVERIFY(!mix.birdsFader()->transitioning());
    }

    void leavingRealtime_data()
    {
        QTest::addColumn<bool>("birdsOn");
        QTest::addColumn<bool>("saved");
        QTest::newRow("birds on: switched off and saved") << true << true;
        QTest::newRow("both off: nothing saved") << false << false;
    }
    void leavingRealtime()
    {
        QFETCH(bool, birdsOn);
        QFETCH(bool, saved);
        PlaybackMix &mix = make();
        // Done in both rows, even where false is already the default, so that a preferences file
        // with an ambient record exists before its inode is taken.
        mix.update([&](EnvironmentPreferences &s) { s.birdsEnabled = birdsOn; });
        mix.toggle();
        mix.setClock(360, 6, true);
        const ino_t before = inode(preferencesPath());
        QVERIFY(before != 0);

        // Leaving the mode sets the faders at once.
        mix.setClock(1200, 6, false);
        QVERIFY(!mix.realtime());
        QCOMPARE(mix.birdsFader()->factor(), LakeClock::factors(1200, 6).birds);
        QVERIFY(!mix.birdsFader()->transitioning());
        QVERIFY(!mix.settings().birdsEnabled);
        QVERIFY(!storedEnvironment()->birdsEnabled);
        // Both rows end with the birds off on disk, so the contents cannot tell them apart. The
        // inode can: it changes when the birds had to be switched off and saved, and stays the
        // same when there was nothing to switch off.
        QCOMPARE(inode(preferencesPath()) != before, saved);
        // By hand again and switched off: silent.
        QVERIFY(!mix.birds()->followsFader());
        QCOMPARE(mix.birds()->target(), 0.0f);
    }
};

// Runs the tests under a QCoreApplication: no display is needed, but there is an event loop for
// the waits and the fades.
QTEST_GUILESS_MAIN(TestPlaybackMix)
#include "tst_playbackmix.moc"
