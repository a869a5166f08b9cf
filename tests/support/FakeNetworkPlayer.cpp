/*
 * Plays the part of a network player without any network: calls from the code under test are
 * logged and note what was asked, while the test's own calls move the state and send the signals.
 * m_hasItem guards these moves, and clear() turns it off for good. A seek is a stored callback
 * that waits for completeSeek(). The factory hands such players out and remembers them through
 * weak pointers, so a destroyed one reads as null.
 */
#include "FakeNetworkPlayer.h"

#include <QMetaObject>

#include <cmath>
#include <limits>
#include <utility>

namespace {
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}

FakeNetworkPlayer::FakeNetworkPlayer(const QUrl &url, double forwardBufferSeconds, QObject *parent)
    : NetworkPlayer(parent), m_url(url), m_forwardBuffer(forwardBufferSeconds),
      m_currentTime(notANumber), m_duration(notANumber)
{}

void FakeNetworkPlayer::setVolume(float volume)
{
    m_calls.append(QStringLiteral("setVolume %1").arg(double(volume)));
    m_volumes.append(volume);
    m_volume = volume;
}

void FakeNetworkPlayer::setMuted(bool muted)
{
    m_calls.append(muted ? QStringLiteral("setMuted true") : QStringLiteral("setMuted false"));
    m_muted = muted;
}

void FakeNetworkPlayer::play()
{
    m_calls.append(QStringLiteral("play"));
    if (!m_hasItem || m_status == Status::Failed || m_atEnd)
        return;
    m_playRequested = true;
    // Only a paused player moves to Waiting. One that already waits or sounds keeps its state, and
    // startSounding() makes the step to Playing.
    if (m_timeControlStatus == TimeControlStatus::Paused)
        setControl(TimeControlStatus::Waiting);
}

void FakeNetworkPlayer::pause()
{
    m_calls.append(QStringLiteral("pause"));
    m_playRequested = false;
    if (m_hasItem)
        setControl(TimeControlStatus::Paused);
}

void FakeNetworkPlayer::clear()
{
    m_calls.append(QStringLiteral("clear"));
    m_hasItem = false;
    m_playRequested = false;
    // Set directly and not through setControl(), so no timeControlStatusChanged() goes out.
    m_timeControlStatus = TimeControlStatus::Paused;
    // The member is emptied before the callback is queued, so completeSeek() can't answer the same
    // seek twice. The callback runs from the event loop, after the caller of clear() has returned.
    if (SeekCompletion completion = std::exchange(m_seekCompletion, {}))
        QMetaObject::invokeMethod(
            this, [completion] { completion(false); }, Qt::QueuedConnection);
}

void FakeNetworkPlayer::preroll()
{
    m_calls.append(QStringLiteral("preroll"));
    m_prerolled = true;
}

void FakeNetworkPlayer::seekToZero(SeekCompletion completion)
{
    m_calls.append(QStringLiteral("seekToZero"));
    if (SeekCompletion overtaken = std::exchange(m_seekCompletion, {}))
        QMetaObject::invokeMethod(
            this, [overtaken] { overtaken(false); }, Qt::QueuedConnection);
    // A stored callback is the sign of a pending seek, so an empty one is replaced by one that
    // does nothing.
    if (!completion)
        completion = [](bool) {};
    if (!m_hasItem || m_status == Status::Failed) {
        QMetaObject::invokeMethod(
            this, [completion] { completion(false); }, Qt::QueuedConnection);
        return;
    }
    m_seekCompletion = std::move(completion);
}

void FakeNetworkPlayer::setStatus(Status status)
{
    if (!m_hasItem || status == m_status)
        return;
    // Must be read before m_status changes. A failure straight from Undecided sends
    // statusChanged() alone.
    const bool stoppedDuringPlay = m_status == Status::Ready && status == Status::Failed;
    m_status = status;
    if (status == Status::Failed) {
        m_playRequested = false;
        m_timeControlStatus = TimeControlStatus::Paused;
        m_likelyToKeepUp = false;
    }
    // A slot of statusChanged() may delete this player or call clear(), so both are checked before
    // the second signal.
    QPointer<FakeNetworkPlayer> self(this);
    Q_EMIT statusChanged();
    if (self && m_hasItem && stoppedDuringPlay)
        Q_EMIT failedToEnd();
}

void FakeNetworkPlayer::setTimeControlStatus(TimeControlStatus status)
{
    if (!m_hasItem || !m_playRequested || status == TimeControlStatus::Paused)
        return;
    setControl(status);
}

void FakeNetworkPlayer::setControl(TimeControlStatus status)
{
    if (status == m_timeControlStatus)
        return;
    m_timeControlStatus = status;
    Q_EMIT timeControlStatusChanged();
}

void FakeNetworkPlayer::becomeReady(double duration)
{
    if (std::isnan(m_currentTime))
        m_currentTime = 0.0;
    setDuration(duration);
    setLikelyToKeepUp(true);
    setStatus(Status::Ready);
}

void FakeNetworkPlayer::startSounding()
{
    setTimeControlStatus(TimeControlStatus::Playing);
}

void FakeNetworkPlayer::setDuration(double seconds)
{
    if (!m_hasItem || seconds == m_duration)
        return;
    m_duration = seconds;
    Q_EMIT durationChanged();
}

void FakeNetworkPlayer::setLikelyToKeepUp(bool likely)
{
    if (!m_hasItem || likely == m_likelyToKeepUp)
        return;
    m_likelyToKeepUp = likely;
    Q_EMIT likelyToKeepUpChanged();
}

void FakeNetworkPlayer::finishPlaying()
{
    if (!m_hasItem)
        return;
    // With an unknown (NaN) or infinite length the position stays where it was.
    if (std::isfinite(m_duration))
        m_currentTime = m_duration;
    m_playRequested = false;
    m_atEnd = true;
    QPointer<FakeNetworkPlayer> self(this);
    setControl(TimeControlStatus::Paused);
    if (self && m_hasItem)
        Q_EMIT playedToEnd();
}

bool FakeNetworkPlayer::completeSeek(bool finished)
{
    // Taken out before it is called, so the callback may start a new seek and that one stays
    // pending.
    SeekCompletion completion = std::exchange(m_seekCompletion, {});
    if (!completion)
        return false;
    if (finished) {
        // Changed before the callback runs, so a play() made inside it is no longer refused.
        m_currentTime = 0.0;
        m_atEnd = false;
    }
    completion(finished);
    return true;
}

int FakeNetworkPlayer::count(const QString &call) const
{
    return int(m_calls.count(call));
}

NetworkPlayerFactory FakeNetworkPlayerFactory::factory()
{
    // The function keeps a plain pointer to this factory, which must outlive it.
    return [this](const QUrl &url, double forwardBufferSeconds) {
        auto player = std::make_unique<FakeNetworkPlayer>(url, forwardBufferSeconds);
        // Fails before the player is handed out, when nobody can be connected yet, so the user of
        // the player learns of it from status().
        if (m_failing.contains(url))
            player->setStatus(NetworkPlayer::Status::Failed);
        m_made.append(QPointer<FakeNetworkPlayer>(player.get()));
        return std::unique_ptr<NetworkPlayer>(std::move(player));
    };
}

QList<FakeNetworkPlayer *> FakeNetworkPlayerFactory::alive() const
{
    QList<FakeNetworkPlayer *> players;
    for (const auto &player : m_made) {
        if (player)
            players.append(player.data());
    }
    return players;
}
