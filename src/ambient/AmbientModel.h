#pragma once

#include "media/NetworkPlayer.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class Clock;
class MixFade;
class QTimer;
class SystemEvents;

// One recorded ambient sound (rain or river) played as an endless loop from the maker's site.
// A file is never looped by seeking: every pass is a fresh network player from the start of the
// file, and at each seam two passes overlap with an equal-power crossfade. The very first pass
// rises from silence only once its audio really flows. Every failure stops the loop with one
// message that begins with the sound's name; the model never retries by itself.
class AmbientModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString soundName READ soundName CONSTANT)
    Q_PROPERTY(float volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool configured READ configured NOTIFY configuredChanged)
    Q_PROPERTY(float maximumGain READ maximumGain CONSTANT)

public:
    // Seconds between two ticks of the loop engine.
    static constexpr double tickSeconds = 0.025;
    // The position must move within this many seconds, or the loop stops.
    static constexpr double stallSeconds = 20.0;
    static constexpr double minimumDuration = 0.5;
    static constexpr double forwardBufferSeconds = 6.0;

    // The two loops of the application, on the maker's site.
    static QUrl rainURL();
    static QUrl riverURL();

    // With `automaticTimer` false, play() starts no timer and the owner calls tick(). The clock,
    // the system events and the player factory default to the real ones.
    explicit AmbientModel(const std::optional<QUrl> &url = std::nullopt, bool automaticTimer = true,
                          const QString &soundName = QStringLiteral("雨音"),
                          float maximumGain = 0.5f, Clock *clock = nullptr,
                          SystemEvents *events = nullptr, NetworkPlayerFactory playerFactory = {},
                          QObject *parent = nullptr);
    ~AmbientModel() override;

    bool running() const { return m_running; }
    const QString &status() const { return m_status; }
    const QString &soundName() const { return m_soundName; }
    float volume() const { return m_volume; }
    bool configured() const { return m_configured; }
    float maximumGain() const { return m_maximumGain; }
    const std::optional<QUrl> &source() const { return m_source; }
    float outputGain() const { return m_outputGain; }
    // The fade-in level of the first pass; 1 when none runs.
    float startupGain() const;
    // Seconds the passes overlap at a seam, for the file being played.
    double fadeDuration() const { return m_fadeDuration; }
    // A seam crossfade is running now.
    bool crossfading() const { return m_fadeStarted.has_value(); }

    // False while running (nothing changes then). No address unsets the source; an address the
    // site policy refuses leaves the old source and reports it.
    bool configure(const std::optional<QUrl> &url);
    void play();
    // Stops everything at once; `message` replaces the plain stopped text.
    void stop(const std::optional<QString> &message = std::nullopt);
    // Listener volume, clamped to 0–1; a value that is not finite is ignored.
    void setVolume(float volume);
    // The owner's multiplier (the mix's shared fade), not clamped.
    void setOutputGain(float gain);
    // One step of the loop engine: every 25 ms from the timer, or by hand without it.
    void tick();

Q_SIGNALS:
    void runningChanged();
    void statusChanged();
    void volumeChanged();
    void configuredChanged();

private:
    std::unique_ptr<NetworkPlayer> makePlayer(const QUrl &url);
    void applyVolumes();
    void setStatus(const QString &status);
    void setRunning(bool running);
    void setConfigured(bool configured);
    void onPlayedToEnd(NetworkPlayer *player);
    void releasePlayer(std::unique_ptr<NetworkPlayer> &player);
    // The steps of one tick that can end it; true when the tick must not go on.
    bool checkFailure();
    bool followMovement(double position);
    void prepareStandby(double remaining);
    void beginSeam(double remaining);
    bool runSeam();
    void completeSeam();
    QString stoppedText() const;
    double now() const;

    bool m_running = false;
    QString m_status;
    const QString m_soundName;
    float m_volume = 0.3f;
    bool m_configured = false;
    const float m_maximumGain;
    std::optional<QUrl> m_source;
    std::unique_ptr<NetworkPlayer> m_active;
    std::unique_ptr<NetworkPlayer> m_standby;
    // Monotonic seconds, so a change of the wall clock cannot stretch or cut a seam.
    std::optional<double> m_fadeStarted;
    bool m_startingStandby = false;
    bool m_prerollStarted = false;
    double m_lastMovement = 0.0;
    double m_lastPosition = 0.0;
    QTimer *m_timer = nullptr;
    const bool m_automaticTimer;
    double m_fadeDuration = 2.0;
    std::unique_ptr<MixFade> m_initialFade;
    bool m_initialFadeStarted = false;
    float m_outputGain = 1.0f;

    Clock &m_clock;
    SystemEvents *m_events;
    NetworkPlayerFactory m_playerFactory;
};
