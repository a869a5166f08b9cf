#pragma once

#include "media/NetworkPlayer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class Clock;
class QTimer;
class SystemEvents;

// One solfeggio tone at a time, streamed from the maker's site. Changing the tone never mixes two
// frequencies: the old tone fades to silence and its player is released before the new one is
// made. A tone repeats with no gap: the player starts the file again by itself where it can, or
// else is sent back exactly to its start when the file ends.
//
// Every asynchronous step (the switch sequence, each fade step, a jump back to the start) carries
// the generation current when it began and ends silently once a newer request or a stop has
// moved the generation on.
class ExclusiveFrequencyModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> selectedID READ selectedID NOTIFY selectedIDChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(float volume READ volume WRITE setVolume NOTIFY volumeChanged)

public:
    // Player volume at listener volume 1 and full envelope.
    static constexpr float maximumGain = 0.2f;
    static constexpr int fadeSteps = 20;
    static constexpr int fadeStepMilliseconds = 15;
    static constexpr int readinessPollMilliseconds = 25;
    static constexpr int tickMilliseconds = 100;
    // Both the first load and a playing tone get this long to show progress.
    static constexpr double loadTimeoutSeconds = 20.0;
    static constexpr double stallSeconds = 20.0;
    static constexpr double minimumDuration = 0.5;
    static constexpr double forwardBufferSeconds = 4.0;

    // The tones offered, in Hz.
    static const QList<int> &frequencies();
    // The catalogue frequency an identifier names: a decimal integer (optionally signed, leading
    // zeros allowed) that is one of frequencies(); none otherwise.
    static std::optional<int> catalogueFrequency(const QString &id);
    // The tone file for a frequency on the maker's site.
    static QUrl toneURL(int hz);

    // The clock, the system events and the player factory default to the real ones.
    explicit ExclusiveFrequencyModel(Clock *clock = nullptr, SystemEvents *events = nullptr,
                                     NetworkPlayerFactory playerFactory = {},
                                     QObject *parent = nullptr);
    ~ExclusiveFrequencyModel() override;

    const std::optional<QString> &selectedID() const { return m_selectedID; }
    bool running() const { return m_running; }
    bool isPlaying() const { return m_isPlaying; }
    const QString &status() const { return m_status; }
    float volume() const { return m_volume; }
    float outputGain() const { return m_outputGain; }
    // Fade level of the current tone, 0–1.
    float envelope() const { return m_envelope; }
    quint64 generation() const { return m_generation; }
    bool hasPlayer() const { return bool(m_player); }

    // Switches to the tone `id` at `url`. False (after a stop) when the site policy refuses the
    // address or the identifier is empty; the identifier is not checked against the catalogue.
    bool select(const QString &id, const QUrl &url);
    // Silence at once, without a fade; everything pending ends.
    void stop();
    // Listener volume, clamped to 0–1; a value that is not finite is ignored.
    void setVolume(float volume);
    // The owner's multiplier (the mix's shared fade), not clamped.
    void setOutputGain(float gain);
    // Watches the playing tone: every 0.1 s from the timer while it plays, or by hand.
    void tick();

Q_SIGNALS:
    void selectedIDChanged();
    void runningChanged();
    void isPlayingChanged();
    void statusChanged();
    void volumeChanged();

private:
    // The running switch sequence; replacing or clearing it cancels it.
    struct Transition
    {
        enum class Phase
        {
            Begin,
            FadeOut,
            AwaitReady,
            FadeIn
        };
        quint64 token = 0;
        QUrl url;
        Phase phase = Phase::Begin;
        float fadeStart = 0.0f;
        float fadeTarget = 0.0f;
        int fadeStep = 0;
        double loadStarted = 0.0;
    };

    void advance();
    void beginFade(Transition::Phase phase, float target);
    // One step of the running fade; false once the fade is over (its last sleep included).
    bool stepFade();
    void load();
    void awaitReady();
    void startPlaying();
    void onPlayedToEnd(NetworkPlayer *player);
    void onSeekFinished(quint64 token, NetworkPlayer *player, bool finished);
    bool current(quint64 token) const;
    void applyGain();
    void clearPlayer();
    void setSelectedID(const std::optional<QString> &id);
    void setRunning(bool running);
    void setPlaying(bool playing);
    void setStatus(const QString &status);
    double now() const;

    std::optional<QString> m_selectedID;
    bool m_running = false;
    bool m_isPlaying = false;
    QString m_status = QStringLiteral("停止中");
    float m_volume = 0.15f;
    std::unique_ptr<NetworkPlayer> m_player;
    std::optional<Transition> m_transition;
    quint64 m_generation = 0;
    float m_envelope = 0.0f;
    double m_lastPosition = 0.0;
    double m_lastMovement = 0.0;
    bool m_looping = false;
    float m_outputGain = 1.0f;

    // Drives tick() while a tone plays.
    QTimer *m_timer = nullptr;
    // Wakes the switch sequence after each of its waits.
    QTimer *m_transitionTimer = nullptr;
    Clock &m_clock;
    SystemEvents *m_events;
    NetworkPlayerFactory m_playerFactory;
};
