/*
 * Ties the radio, the rain and river loops, the tone and the two voices to one active state. A
 * start, from toggle() or from the radio's own running change, sets that state, brings the sources
 * in line with the settings and then raises the shared gain. A stop goes the other way: the gain
 * falls first, and the sources are stopped when that fade completes. The voices take no part in
 * the shared gain; sync() hands them their loudness and the active state, and they fade by
 * themselves. Settings changes reach the sources through update(), the clock through setClock().
 */
#include "ambient/PlaybackMix.h"

#include "ambient/AmbientModel.h"
#include "ambient/ClockFader.h"
#include "ambient/ExclusiveFrequencyModel.h"
#include "common/LakeClock.h"
#include "media/MixFade.h"
#include "ambient/TimeVoice.h"
#include "radio/StreamingModel.h"

#include <algorithm>
#include <cmath>

namespace {

const QString migrationNotice =
    QStringLiteral("環境音の初期設定を保存できませんでした。次の起動時にもう一度試します。");
const QString saveNotice =
    QStringLiteral("環境音の変更は今の再生に反映しましたが、保存できませんでし"
                   "た。再起動すると前回保存した設定に戻ります。");

float clampedVolume(float volume)
{
    // std::clamp would let NaN through, so it is caught first. Infinity also becomes 0, not 1: a
    // broken value means silence, never full volume.
    return std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

} // namespace

PlaybackMix::PlaybackMix(StreamingModel *music, AmbientModel *rain, AmbientModel *river,
                         ExclusiveFrequencyModel *frequency, Clock *clock,
                         LoopOutputFactory voiceOutput, QObject *parent)
    : QObject(parent), m_music(music), m_rain(rain), m_river(river), m_frequency(frequency),
      m_birds(new TimeVoice(QStringLiteral("birds"), 2.5,
                            voiceOutput ? voiceOutput
                                        : defaultLoopOutputFactory({}, QStringLiteral("鳥")),
                            this)),
      m_crickets(new TimeVoice(QStringLiteral("crickets"), 1.5,
                               voiceOutput ? voiceOutput
                                           : defaultLoopOutputFactory({}, QStringLiteral("虫")),
                               this)),
      m_birdsFader(new ClockFader(clock, this)), m_cricketsFader(new ClockFader(clock, this)),
      m_fade(new MixFade(this))
{
    // The radio is used here without a null check, so it must exist when the mix is built; later
    // uses in the fade and settings paths check for it.
    m_settings = m_music->preferences().environment.value_or(EnvironmentPreferences{});
    // The voices always start switched off; that alone is not saved.
    m_settings.birdsEnabled = false;
    m_settings.cricketsEnabled = false;

    if (m_settings.defaultsVersion <= 1) {
        // Settings from before the current defaults: only the tone choice survives.
        EnvironmentPreferences migrated;
        migrated.frequencyEnabled = m_settings.frequencyEnabled;
        migrated.frequencyID = m_settings.frequencyID;
        migrated.frequencyVolume = m_settings.frequencyVolume;
        m_settings = migrated;
        // A failed save leaves the old generation on disk, so the next start tries again.
        if (!m_music->setEnvironment(m_settings))
            m_persistenceNotice = migrationNotice;
    }

    applySettings();
    // The gain is down before any source is started, so what syncSounds() starts stays unheard
    // until fadeUp() raises it.
    applyGain(0.0f);

    connect(m_music, &StreamingModel::runningChanged, this,
            [this] { followMusic(m_music->running()); });
}

PlaybackMix::~PlaybackMix() = default;

bool PlaybackMix::birdsConfigured() const
{
    return m_birds->configured();
}

bool PlaybackMix::cricketsConfigured() const
{
    return m_crickets->configured();
}

float PlaybackMix::outputGain() const
{
    return m_fade->gain();
}

// --- start and stop ------------------------------------------------------------------------

void PlaybackMix::toggle()
{
    if (m_active) {
        stopAll();
        return;
    }
    m_startingMusic = true;
    m_music->start();
    m_startingMusic = false;
    // No playable track: the radio's own status says why, and nothing else starts.
    if (!m_music->running())
        return;
    // Must come before syncSounds(): the voices are given m_active as their playing flag and would
    // be told to stay silent if it were still false.
    setActive(true);
    syncSounds();
    fadeUp();
}

void PlaybackMix::followMusic(bool running)
{
    if (m_startingMusic)
        return;
    // Only a difference between the radio and the mix leads to action, so a change that the mix
    // caused itself ends here.
    if (running && !m_active) {
        setActive(true);
        syncSounds();
        fadeUp();
    } else if (!running && m_active) {
        stopAll();
    }
}

void PlaybackMix::fadeUp()
{
    m_fade->move(1.0f, fadeSeconds, [this](float gain) { applyGain(gain); });
}

void PlaybackMix::stopAll()
{
    // Cleared first for two reasons. The voices read it in the syncs below and begin their own
    // fade-out, and the radio's stop at the end of the shared fade comes back through
    // followMusic(), which must find the mix already inactive.
    setActive(false);
    syncBirds();
    syncCrickets();
    m_fade->move(
        0.0f, fadeSeconds, [this](float gain) { applyGain(gain); },
        [this] {
            // A source that already stopped by itself (a failure, sleep) keeps the
            // message that says why.
            if (m_music && m_music->running())
                m_music->stop();
            if (m_rain && m_rain->running())
                m_rain->stop();
            if (m_river && m_river->running())
                m_river->stop();
            if (m_frequency)
                m_frequency->stop();
        });
}

// --- sources -------------------------------------------------------------------------------

void PlaybackMix::applySettings()
{
    // Only the volumes of the loops and the tone are set here. Those of the voices enter through
    // sync(), where they become part of the gain.
    if (m_rain)
        m_rain->setVolume(m_settings.rainVolume);
    if (m_river)
        m_river->setVolume(m_settings.riverVolume);
    if (m_frequency)
        m_frequency->setVolume(m_settings.frequencyVolume);
}

void PlaybackMix::applyGain(float gain)
{
    if (m_music)
        m_music->setOutputGain(gain);
    if (m_rain)
        m_rain->setOutputGain(gain);
    if (m_river)
        m_river->setOutputGain(gain);
    if (m_frequency)
        m_frequency->setOutputGain(gain);
}

void PlaybackMix::syncSounds()
{
    syncBirds();
    syncCrickets();

    // A loop that already runs is left alone, so this can be repeated after every settings change
    // without restarting the sound.
    const auto syncLoop = [](AmbientModel *loop, bool enabled) {
        if (!loop)
            return;
        if (!enabled)
            loop->stop();
        else if (!loop->running())
            loop->play();
    };
    syncLoop(m_rain, m_settings.rainEnabled);
    syncLoop(m_river, m_settings.riverEnabled);

    if (!m_frequency)
        return;
    if (!m_settings.frequencyEnabled) {
        m_frequency->stop();
        return;
    }
    // The tone is selected only when the identifier differs. A change of volume also ends up here
    // and would otherwise select the same tone again.
    const QString &id = m_settings.frequencyID;
    if (m_frequency->selectedID() == id)
        return;
    // An identifier outside the catalogue leaves the tone off without a message.
    if (const std::optional<int> hz = ExclusiveFrequencyModel::catalogueFrequency(id))
        m_frequency->select(id, ExclusiveFrequencyModel::toneURL(*hz));
}

void PlaybackMix::syncBirds()
{
    sync(m_birds, m_birdsFader, LakeClock::birdsMax, birdsTrim, m_settings.birdsVolume,
         m_settings.birdsEnabled);
}

void PlaybackMix::syncCrickets()
{
    sync(m_crickets, m_cricketsFader, LakeClock::cricketsMax, cricketsTrim,
         m_settings.cricketsVolume, m_settings.cricketsEnabled);
}

void PlaybackMix::sync(TimeVoice *voice, ClockFader *fader, double maximum, float trim,
                       float volume, bool enabled)
{
    // Both modes yield a level that is scaled by the same maximum and trim. A time-of-day factor
    // of 0.5 gives 0.5 × 0.25 = 0.125, as loud as a voice set by hand to volume 0.125.
    double level = 0.0;
    bool on = enabled;
    if (m_realtime) {
        // The time of day decides; the voice's switch does not matter.
        level = fader->factor() * realtimeLevel;
        on = true;
    } else {
        level = clampedVolume(volume);
    }
    const float gain = on ? trim * float(maximum * level) : 0.0f;
    // The voice fades to full whenever it may sound; the gain alone sets its loudness.
    voice->setLevel(1.0, gain, m_active, m_realtime);
}

// --- clock and settings --------------------------------------------------------------------

void PlaybackMix::setClock(int minute, int month, bool realtime)
{
    // While the voices are set by hand, the clock has no influence, so its updates end here.
    if (!realtime && !m_realtime)
        return;
    const bool wasRealtime = m_realtime;
    // Set before update() below, whose sync must already level the voices by hand; in real-time
    // mode it would ignore the switches just turned off.
    m_realtime = realtime;

    // Leaving real time leaves both voices off.
    if (!realtime && (m_settings.birdsEnabled || m_settings.cricketsEnabled)) {
        update([](EnvironmentPreferences &s) {
            s.birdsEnabled = false;
            s.cricketsEnabled = false;
        });
    }

    const LakeClock::Factors factors = LakeClock::factors(minute, month);
    // Only a step within real time is smooth. On entering or leaving it, the faders hold a factor
    // from another situation, and there is nothing to glide from.
    const bool smooth = realtime && wasRealtime;
    // The faders keep these callbacks, so they hold a guarded pointer and do nothing once the mix
    // is gone.
    QPointer<PlaybackMix> self(this);
    m_birdsFader->move(factors.birds, smooth, [self] {
        if (self)
            self->syncBirds();
    });
    m_cricketsFader->move(factors.crickets, smooth, [self] {
        if (self)
            self->syncCrickets();
    });
}

void PlaybackMix::update(const std::function<void(EnvironmentPreferences &)> &change)
{
    // The change works on a copy: its volumes are brought into range before anyone sees them, and
    // setSettings() can still compare with the old values.
    EnvironmentPreferences s = m_settings;
    change(s);
    for (float *volume :
         {&s.rainVolume, &s.riverVolume, &s.birdsVolume, &s.cricketsVolume, &s.frequencyVolume})
        *volume = clampedVolume(*volume);

    setSettings(s);
    applySettings();
    if (m_active)
        syncSounds();

    // In force now whether or not it could be saved.
    const bool saved = m_music && m_music->setEnvironment(s);
    // A successful save also clears an earlier notice, including the one left by a failed
    // migration.
    setPersistenceNotice(saved ? QString() : saveNotice);
}

// --- observable state ----------------------------------------------------------------------

void PlaybackMix::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

void PlaybackMix::setSettings(const EnvironmentPreferences &settings)
{
    // A NaN volume would never compare equal and would signal a change each time; update() has
    // turned it into 0 by then.
    if (settings == m_settings)
        return;
    m_settings = settings;
    Q_EMIT settingsChanged();
}

void PlaybackMix::setPersistenceNotice(const QString &notice)
{
    if (notice == m_persistenceNotice)
        return;
    m_persistenceNotice = notice;
    Q_EMIT persistenceNoticeChanged();
}
