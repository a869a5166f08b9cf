#pragma once

#include "ambient/TimeVoice.h"
#include "media/LoopOutput.h"
#include "storage/Preferences.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class AmbientModel;
class Clock;
class ClockFader;
class ExclusiveFrequencyModel;
class MixFade;
class StreamingModel;

// The one coordinator of everything audible: the radio, the rain and river loops, the tone and
// the bird and cricket voices. It starts the layers that are switched on together with the music
// and stops them together, behind one shared 0.5-second fade; it levels the voices by hand or by
// the time of day; and every settings change goes through it and is saved.
class PlaybackMix : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(EnvironmentPreferences settings READ settings NOTIFY settingsChanged)
    Q_PROPERTY(QString persistenceNotice READ persistenceNotice NOTIFY persistenceNoticeChanged)
    Q_PROPERTY(bool birdsConfigured READ birdsConfigured CONSTANT)
    Q_PROPERTY(bool cricketsConfigured READ cricketsConfigured CONSTANT)
    Q_PROPERTY(TimeVoice *birds READ birds CONSTANT)
    Q_PROPERTY(TimeVoice *crickets READ crickets CONSTANT)

public:
    static constexpr double fadeSeconds = 0.5;
    static constexpr float birdsTrim = 1.08f;
    static constexpr float cricketsTrim = 0.19f;
    // In real-time mode a voice at full time-of-day factor sounds as loud as by hand at this
    // volume.
    static constexpr double realtimeLevel = 0.25;

    // Reads the ambient settings from the radio's preferences (bringing settings from before the
    // current defaults up to date and saving them), switches the voices off and silences
    // everything under the shared fade. It follows the radio's `running` by itself. `clock`
    // paces the voices' clock faders; `voiceOutput` makes the voices' outputs (the desktop's
    // sound server when empty).
    PlaybackMix(StreamingModel *music, AmbientModel *rain, AmbientModel *river,
                ExclusiveFrequencyModel *frequency, Clock *clock = nullptr,
                LoopOutputFactory voiceOutput = {}, QObject *parent = nullptr);
    ~PlaybackMix() override;

    bool active() const { return m_active; }
    const EnvironmentPreferences &settings() const { return m_settings; }
    const QString &persistenceNotice() const { return m_persistenceNotice; }
    bool birdsConfigured() const;
    bool cricketsConfigured() const;
    bool realtime() const { return m_realtime; }

    TimeVoice *birds() const { return m_birds; }
    TimeVoice *crickets() const { return m_crickets; }
    ClockFader *birdsFader() const { return m_birdsFader; }
    ClockFader *cricketsFader() const { return m_cricketsFader; }
    // The shared output gain of music, loops and tone.
    float outputGain() const;

    // The big play button: start all when inactive, stop all when active.
    Q_INVOKABLE void toggle();
    // The radio started or stopped running.
    void followMusic(bool running);
    // The clock's minute of the day, the month (1–12) and whether the clock runs in real time.
    Q_INVOKABLE void setClock(int minute, int month, bool realtime);
    // Applies a change to the ambient settings at once and saves it. Volumes are kept in 0–1.
    void update(const std::function<void(EnvironmentPreferences &)> &change);

Q_SIGNALS:
    void activeChanged();
    void settingsChanged();
    void persistenceNoticeChanged();

private:
    void applySettings();
    void applyGain(float gain);
    void syncSounds();
    void syncBirds();
    void syncCrickets();
    void sync(TimeVoice *voice, ClockFader *fader, double maximum, float trim, float volume,
              bool enabled);
    void stopAll();
    void fadeUp();
    void setActive(bool active);
    void setSettings(const EnvironmentPreferences &settings);
    void setPersistenceNotice(const QString &notice);

    QPointer<StreamingModel> m_music;
    QPointer<AmbientModel> m_rain;
    QPointer<AmbientModel> m_river;
    QPointer<ExclusiveFrequencyModel> m_frequency;
    bool m_active = false;
    TimeVoice *m_birds;
    TimeVoice *m_crickets;
    ClockFader *m_birdsFader;
    ClockFader *m_cricketsFader;
    bool m_realtime = false;
    MixFade *m_fade;
    EnvironmentPreferences m_settings;
    QString m_persistenceNotice;
    // Set while toggle() starts the radio, whose running change must not start the mix twice.
    bool m_startingMusic = false;
};
