// Continuous music: the current player, the look-ahead player, the crossfade between them, the
// start fade, skipping of failed tracks and the stall stop.
#include "radio/StreamingModel.h"

#include "media/MixFade.h"
#include "common/Clock.h"
#include "common/Logging.h"
#include "media/NetworkPlayer.h"
#include "radio/WebPolicy.h"

#include <QPointer>

#include <cmath>

namespace {
constexpr double musicForwardBuffer = 8.0;
constexpr double crossfadeSeconds = 1.5;
// A player's position is what is heard, and a volume it is given is heard a little later: what
// the sound server holds beyond the gain (some 0.15 s), the tick the volume was worked out at
// (up to 0.2 s before) and the glide of a fade's step over the tick before it (0.2 s). The
// crossfade is begun that much before the last 1.5 s, so that the
// outgoing track is heard fading all the way to silence at its end and the incoming one rising
// beside it.
constexpr double crossfadeLeadSeconds = 0.6;
// A player glides to each volume it is given over the time since the one before: the fade's last
// step (to silence) is over one tick after it is given.
constexpr double lastStepSeconds = 0.25;
constexpr double lookAheadSeconds = 15.0;
constexpr double hardSwitchSeconds = 0.08;
constexpr double stallSeconds = 20.0;

// A new item stands at its start until its player reports a position of its own. Keeping the
// previous track's elapsed time instead would make the new one look finished: a slow server leaves
// the new player without a position for a while, and the end-of-track switch dropped it unheard.
void startPosition(StreamingModel &model, double length)
{
    model.setElapsed(0);
    model.setLength(length);
    model.setProgress(0);
}
} // namespace

void StreamingModel::setPlayerFactory(PlayerFactory factory)
{
    m_playerFactory = std::move(factory);
}

int StreamingModel::playerCount() const
{
    return int(bool(m_active)) + int(bool(m_standby)) + int(bool(m_outgoing));
}

float StreamingModel::fullGain() const
{
    return startupGain() * m_preferences.volume * m_outputGain;
}

double StreamingModel::crossfadeFactor() const
{
    if (!m_fadeStarted)
        return 1.0;
    return std::clamp((m_clock.monotonic() - *m_fadeStarted) / crossfadeSeconds, 0.0, 1.0);
}

void StreamingModel::releasePlayer(std::unique_ptr<NetworkPlayer> &player)
{
    if (!player)
        return;
    player->pause();
    player->clear();
    player.reset();
}

void StreamingModel::toggle()
{
    if (m_running)
        stop();
    else
        start();
}

void StreamingModel::start(const std::optional<WebTrack> &track)
{
    stop(QStringLiteral("停止中"));
    if (!setUpDeck(track))
        return;
    m_initialFade = std::make_unique<MixFade>();
    m_initialFadeStarted = false;
    m_consecutiveFailures = 0;
    setRunning(true);
    loadActive();
}

void StreamingModel::stop(const QString &text)
{
    m_initialFade.reset();
    m_initialFadeStarted = false;
    setRunning(false);
    setIsPlaying(false);
    for (auto *player : {&m_active, &m_standby, &m_outgoing}) {
        if (*player)
            (*player)->pause();
    }
    releasePlayer(m_active);
    releasePlayer(m_standby);
    releasePlayer(m_outgoing);
    m_standbyTrack.reset();
    m_fadeStarted.reset();
    setProgress(0);
    setElapsed(0);
    setStatus(text);
}

void StreamingModel::loadActive()
{
    setIsPlaying(false);
    if (m_running) {
        if (std::optional<WebTrack> track = nextTrack()) {
            if (std::unique_ptr<NetworkPlayer> player = makePlayer(*track)) {
                m_active = std::move(player);
                setCurrent(track);
                m_lastPosition = 0;
                m_lastMovement = m_clock.monotonic();
                startPosition(*this, track->seconds());
                m_active->play();
                setStatus(QStringLiteral("読み込み中 · ") + track->title);
                return;
            }
        }
    }
    stop(QStringLiteral("再生できる曲がありません。"));
}

std::unique_ptr<NetworkPlayer> StreamingModel::makePlayer(const WebTrack &track)
{
    const std::optional<QUrl> url = track.audioURL();
    if (!url)
        return nullptr;
    const PlayerFactory &factory = m_playerFactory;
    std::unique_ptr<NetworkPlayer> player =
        factory ? factory(*url, musicForwardBuffer)
                : networkPlayerFactory(&WebPolicy::isAllowed)(*url, musicForwardBuffer);
    if (!player)
        return nullptr;
    player->setMuted(!m_musicEnabled);
    player->setVolume(fullGain());

    // Only the item that is still the current one may move the radio on. Queued, so the engine
    // never runs inside a player's own callback.
    QPointer<NetworkPlayer> guard(player.get());
    connect(
        player.get(), &NetworkPlayer::playedToEnd, this,
        [this, guard] {
            if (guard && m_running && guard.data() == m_active.get())
                next();
        },
        Qt::QueuedConnection);
    connect(
        player.get(), &NetworkPlayer::failedToEnd, this,
        [this, guard] {
            if (guard && m_running && guard.data() == m_active.get())
                failCurrent();
        },
        Qt::QueuedConnection);
    return player;
}

void StreamingModel::prepareNext()
{
    if (m_standby || m_outgoing)
        return;
    std::optional<WebTrack> track = nextTrack();
    if (!track)
        return;
    m_standbyTrack = track;
    m_standby = makePlayer(*track);
    // Silent until it is promoted, which gives it its volume: what it pre-rolls meanwhile is
    // then not heard at full before a fade-in starts from nothing.
    if (m_standby)
        m_standby->setVolume(0.0f);
    m_standbyPrerolled = false;
}

void StreamingModel::promote(bool fade)
{
    setIsPlaying(false);
    if (!m_standby || !m_standbyTrack) {
        stop(QStringLiteral("次の曲を読み込めませんでした。再生を押して再試行してください。"));
        return;
    }
    releasePlayer(m_outgoing);
    float volume = 0.0f;
    if (fade) {
        m_outgoing = std::move(m_active);
        m_fadeStarted = m_clock.monotonic();
    } else {
        releasePlayer(m_active);
        m_fadeStarted.reset();
        volume = fullGain();
    }
    m_standby->setVolume(volume);
    m_active = std::move(m_standby);
    const WebTrack track = *m_standbyTrack;
    setCurrent(track);
    m_standbyTrack.reset();

    m_lastPosition = 0;
    m_lastMovement = m_clock.monotonic();
    startPosition(*this, track.seconds());
    m_active->play();
    setStatus(QStringLiteral("読み込み中 · ") + track.title);
}

void StreamingModel::next()
{
    if (!m_running)
        return;
    releasePlayer(m_outgoing);
    m_fadeStarted.reset();
    if (m_active)
        m_active->setVolume(fullGain());
    if (!m_standby)
        prepareNext();
    promote(false);
}

void StreamingModel::failCurrent()
{
    setIsPlaying(false);
    m_consecutiveFailures += 1;
    const int limit = std::min<int>(int(m_sessionTracks.size()), 3);
    if (m_sessionTracks.isEmpty() || m_consecutiveFailures >= limit) {
        stop(QStringLiteral(
            "読み込みに失敗したため停止しました。ネット接続を確認して再生を押してください。"));
        return;
    }
    releasePlayer(m_active);
    if (m_standby)
        promote(false);
    else
        loadActive();
    setNotice(QStringLiteral("読み込めない曲をスキップしました。"));
}

void StreamingModel::tick()
{
    refreshIfDue();

    if (!m_running || !m_active || !m_active->hasItem())
        return;
    NetworkPlayer &player = *m_active;
    if (player.status() == NetworkPlayer::Status::Failed) {
        failCurrent();
        return;
    }

    const auto control = player.timeControlStatus();
    if (!m_initialFadeStarted && control == NetworkPlayer::TimeControlStatus::Playing &&
        m_initialFade) {
        m_initialFadeStarted = true;
        QPointer<StreamingModel> self(this);
        m_initialFade->move(1.0f, 0.5, [self](float) {
            if (self)
                self->setOutputGain(self->m_outputGain);
        });
    }

    const double t = player.currentTime();
    const bool playing = player.status() == NetworkPlayer::Status::Ready && std::isfinite(t) &&
                         t > 0 && control == NetworkPlayer::TimeControlStatus::Playing;
    setIsPlaying(playing);

    const double now = m_clock.monotonic();
    if (std::isfinite(t)) {
        setElapsed(t < 0 ? 0 : t);
        if (t > m_lastPosition + 0.05) {
            m_lastMovement = now;
            m_lastPosition = t;
            if (t > 2)
                m_consecutiveFailures = 0;
        }
    }
    const double duration = player.duration();
    if (std::isfinite(duration) && duration > 0)
        setLength(duration);
    const double len = length();
    setProgress(len > 0 ? std::min(elapsed() / len, 1.0) : 0.0);

    if (now - m_lastMovement > stallSeconds) {
        // A track whose whole file has arrived and still does not sound was not stopped by the
        // network: it is skipped as one that cannot be played, and the radio plays on.
        if (player.hasWholeFile()) {
            failCurrent();
            return;
        }
        stop(QStringLiteral("通信が止まったため停止しました。接続を確認して再生を押してください。"));
        return;
    }

    if (control == NetworkPlayer::TimeControlStatus::Waiting)
        setStatus(QStringLiteral("音声を読み込み中… ネット接続が必要です。"));
    else if (control == NetworkPlayer::TimeControlStatus::Playing)
        setStatus(QStringLiteral("再生中"));

    if (m_fadeStarted && m_outgoing) {
        const double x = std::min((now - *m_fadeStarted) / crossfadeSeconds, 1.0);
        const float full = fullGain();
        m_active->setVolume(full * float(x));
        m_outgoing->setVolume(full * float(1.0 - x));
        // Silent at last, the outgoing player still glides its last step down: it goes once that
        // step is over, and is then stopped once the silence has been heard.
        if (now - *m_fadeStarted >= crossfadeSeconds + lastStepSeconds) {
            releasePlayer(m_outgoing);
            m_fadeStarted.reset();
        }
    }

    const double remaining = length() - elapsed();
    if (length() > 0 && remaining <= lookAheadSeconds && !m_standby && !m_outgoing)
        prepareNext();

    if (m_standby && m_standby->status() == NetworkPlayer::Status::Ready && !m_standbyPrerolled) {
        m_standbyPrerolled = true;
        m_standby->preroll();
    }
    if (m_standby && m_standby->status() == NetworkPlayer::Status::Failed)
        setNotice(QStringLiteral("次の曲の先読みができませんでした。曲の終了後に再試行します。"));

    if (length() > 0 && remaining <= crossfadeSeconds + crossfadeLeadSeconds && !m_outgoing &&
        m_standby && m_standby->hasItem() && m_standby->status() == NetworkPlayer::Status::Ready &&
        m_standby->isPlaybackLikelyToKeepUp()) {
        promote(true);
        return;
    }
    if (length() > 0 && remaining <= hardSwitchSeconds && !m_outgoing) {
        if (!m_standby)
            prepareNext();
        promote(false);
    }
}

void StreamingModel::setOutputGain(float gain)
{
    m_outputGain = gain;
    const double x = crossfadeFactor();
    const float base = startupGain() * m_preferences.volume * gain;
    if (m_active)
        m_active->setVolume(base * float(x));
    if (m_outgoing)
        m_outgoing->setVolume(base * float(1.0 - x));
}

void StreamingModel::setVolume(float volume)
{
    Preferences document = m_preferences;
    document.volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    persist(document);
    if (!m_outgoing && m_active)
        m_active->setVolume(fullGain());
}

void StreamingModel::toggleMusic()
{
    setMusicEnabled(!m_musicEnabled);
    for (auto *player : {&m_active, &m_standby, &m_outgoing}) {
        if (*player)
            (*player)->setMuted(!m_musicEnabled);
    }
}
