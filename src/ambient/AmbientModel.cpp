/*
 * Sets up an ambient loop, starts and stops it, and turns gain changes into player volumes.
 * configure() stores an address, play() clears any earlier run before it makes the first player,
 * and the timer then calls tick(), which drives the passes. stop() is the shared way out for the
 * listener, sleep, quit and failures. Volume, output gain, startup fade and seam state meet in
 * applyVolumes(), so a change to one of them has to be followed by a call to it.
 */
#include "ambient/AmbientModel.h"

#include "OrvaneConfig.h"
#include "ambient/AmbientSourceDiagnostics.h"
#include "media/MixFade.h"
#include "ambient/RainEnvelope.h"
#include "common/Clock.h"
#include "common/Logging.h"
#include "common/SystemEvents.h"
#include "radio/WebPolicy.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

QUrl AmbientModel::rainURL()
{
    return QUrl(
        QStringLiteral("https://www." ORVANE_SITE_HOST "/player-audio/%E3%81%82%E3%82%81.wav"));
}

QUrl AmbientModel::riverURL()
{
    return QUrl(QStringLiteral("https://www." ORVANE_SITE_HOST
                               "/wp-content/uploads/2026/11/RecordedRiver.wav"));
}

// The clock is held by reference, so one passed in must outlive the model. The status is filled in
// before configure() runs, so with no address the "not set" text stands, while a refused address
// replaces it.
AmbientModel::AmbientModel(const std::optional<QUrl> &url, bool automaticTimer,
                           const QString &soundName, float maximumGain, Clock *clock,
                           SystemEvents *events, NetworkPlayerFactory playerFactory,
                           QObject *parent)
    : QObject(parent), m_soundName(soundName), m_maximumGain(maximumGain),
      m_automaticTimer(automaticTimer), m_clock(clock ? *clock : Clock::system()),
      m_events(events ? events : SystemEvents::shared()),
      m_playerFactory(playerFactory ? std::move(playerFactory) : defaultNetworkPlayerFactory())
{
    m_lastMovement = now();
    m_status = m_soundName + QStringLiteral("は未設定です");
    if (url)
        configure(url);

    if (m_automaticTimer) {
        m_timer = new QTimer(this);
        // Gains are worked out from clock time and not from a count of ticks, so a late tick makes
        // the steps coarser without bending the fade curve.
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setInterval(std::chrono::milliseconds(25));
        connect(m_timer, &QTimer::timeout, this, &AmbientModel::tick);
    }

    // Connections die with the model, so a handler never reaches a model that is gone.
    connect(m_events, &SystemEvents::willSleep, this, [this] {
        stop(QStringLiteral("スリープで") + m_soundName + QStringLiteral("を停止しました"));
    });
    connect(m_events, &SystemEvents::willTerminate, this, [this] { stop(); });
}

// Releases the players directly instead of calling stop(), so no change signals go out from a
// model that is being destroyed.
AmbientModel::~AmbientModel()
{
    if (m_timer)
        m_timer->stop();
    releasePlayer(m_standby);
    releasePlayer(m_active);
}

double AmbientModel::now() const
{
    return m_clock.monotonic();
}

float AmbientModel::startupGain() const
{
    return m_initialFade ? m_initialFade->gain() : 1.0f;
}

// Refusing while running means the first pass and the later ones made from m_source are the same
// file. A refused address leaves both m_source and m_configured as they were; just the status
// changes.
bool AmbientModel::configure(const std::optional<QUrl> &url)
{
    if (m_running)
        return false;
    if (!url) {
        m_source.reset();
        setConfigured(false);
        setStatus(m_soundName + QStringLiteral("は未設定です"));
        return true;
    }
    const std::optional<QUrl> allowed = WebPolicy::allowedURL(url->toString(QUrl::FullyEncoded));
    if (!allowed) {
        setStatus(m_soundName + QStringLiteral("のURLを確認してください"));
        return false;
    }
    m_source = *url;
    setConfigured(true);
    setStatus(m_soundName + QStringLiteral(" 停止中"));
    return true;
}

void AmbientModel::play()
{
    // Starting again while running is a full restart: players, fades and seam flags of the old run
    // must be gone before new ones are set.
    stop();
    if (!m_source) {
        setStatus(m_soundName + QStringLiteral("は未設定です"));
        return;
    }
    if (const std::optional<QString> problem = AmbientSourceDiagnostics::localProblem(*m_source)) {
        setStatus(m_soundName + QStringLiteral("：") + *problem);
        return;
    }

    m_initialFade = std::make_unique<MixFade>();
    m_initialFadeStarted = false;
    m_active = makePlayer(*m_source);
    if (!m_active) {
        // Nothing is running yet, but stop() is still needed here to drop the startup fade created
        // above and to leave the failure as the status.
        stop(m_soundName + QStringLiteral("：") +
             AmbientSourceDiagnostics::playbackFailure(m_source));
        return;
    }
    m_active->setVolume(startupGain() * m_volume * m_maximumGain * m_outputGain);
    m_active->play();
    setRunning(true);
    // The stall watch measures from here. Without this, time spent stopped would count as a stall
    // and could end the new run on its first tick.
    m_lastMovement = now();
    m_lastPosition = 0.0;
    setStatus(m_soundName + QStringLiteral("を読み込み中…"));
    if (m_timer)
        m_timer->start();
}

void AmbientModel::stop(const std::optional<QString> &message)
{
    if (m_running && message)
        qCDebug(lcAmbient).noquote() << "stopped:" << *message;
    m_initialFade.reset();
    m_initialFadeStarted = false;
    setRunning(false);
    if (m_timer)
        m_timer->stop();
    // Both players are paused before either is cleared, so one pass does not go on sounding while
    // the other is taken down.
    for (auto *player : {m_active.get(), m_standby.get()}) {
        if (player)
            player->pause();
    }
    for (auto *player : {m_active.get(), m_standby.get()}) {
        if (player)
            player->clear();
    }
    m_active.reset();
    m_standby.reset();
    m_fadeStarted.reset();
    m_startingStandby = false;
    m_prerollStarted = false;
    // Comes last, and also when nothing was running, so the message replaces whatever status stood
    // before.
    setStatus(message ? *message : stoppedText());
}

QString AmbientModel::stoppedText() const
{
    return m_configured ? m_soundName + QStringLiteral(" 停止中")
                        : m_soundName + QStringLiteral("は未設定です");
}

void AmbientModel::setVolume(float volume)
{
    // std::clamp would let NaN through, and it would then spread into each product the volume
    // takes part in.
    if (!std::isfinite(volume))
        return;
    const float clamped = std::clamp(volume, 0.0f, 1.0f);
    if (clamped != m_volume) {
        m_volume = clamped;
        Q_EMIT volumeChanged();
    }
    applyVolumes();
}

void AmbientModel::setOutputGain(float gain)
{
    m_outputGain = gain;
    applyVolumes();
}

// Outside a seam the active player carries the whole level and the standby is held silent, even if
// it has already been asked to play. With the default volume 0.3, maximum gain 0.5 and the other
// factors at 1, the active player gets 0.15.
void AmbientModel::applyVolumes()
{
    if (!m_fadeStarted) {
        if (m_active)
            m_active->setVolume(startupGain() * (m_volume * m_maximumGain * m_outputGain));
        if (m_standby)
            m_standby->setVolume(0.0f);
        return;
    }
    // Progress is the share of the overlap that has passed: 0.5 s into a 2 s seam gives 0.25. The
    // startup gain is included here too, because a short file can reach its seam while the first
    // fade is still rising.
    const double progress = (now() - *m_fadeStarted) / m_fadeDuration;
    const auto [outgoing, incoming] =
        RainEnvelope::gains(progress, m_volume * m_outputGain * startupGain(), m_maximumGain);
    if (m_active)
        m_active->setVolume(outgoing);
    if (m_standby)
        m_standby->setVolume(incoming);
}

// Returns a silent player, or null if the factory gives none. The caller owns it and decides when
// it becomes audible.
std::unique_ptr<NetworkPlayer> AmbientModel::makePlayer(const QUrl &url)
{
    std::unique_ptr<NetworkPlayer> player = m_playerFactory(url, forwardBufferSeconds);
    if (!player)
        return nullptr;
    player->setVolume(0.0f);
    // Queued: the handler may release this very player, which must not happen inside its own
    // signal.
    QPointer<NetworkPlayer> guard(player.get());
    connect(
        player.get(), &NetworkPlayer::playedToEnd, this,
        [this, guard] {
            if (guard)
                onPlayedToEnd(guard.data());
        },
        Qt::QueuedConnection);
    return player;
}

// Takes the owning pointer by reference so that the member itself ends up empty, which other code
// reads as "no such pass".
void AmbientModel::releasePlayer(std::unique_ptr<NetworkPlayer> &player)
{
    if (!player)
        return;
    player->pause();
    player->clear();
    player.reset();
}

// Like the two setters below, it stores the value before emitting, so a handler that reads the
// property sees the new one, and an unchanged value emits nothing.
void AmbientModel::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void AmbientModel::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
}

void AmbientModel::setConfigured(bool configured)
{
    if (configured == m_configured)
        return;
    m_configured = configured;
    Q_EMIT configuredChanged();
}
