/*
 * Stands in for a real player until the cache has settled which address to play, then forwards to
 * that player. The constructor starts the search through openCopy, which ends in open, at once or
 * when the cache reports. Until then volume, mute, repeat, play and seek requests are kept in
 * members, and open hands them over. The members stay up to date afterwards, because a spoilt copy
 * makes open run a second time with a new player. Clearing is final: no player is made after it.
 */
#include "media/LocalCopyPlayer.h"

#include "media/SoundFileCache.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

LocalCopyPlayer::LocalCopyPlayer(const QUrl &url, double forwardBufferSeconds,
                                 NetworkPlayerFactory players, SoundFileCache &cache,
                                 const AddressRule &redirects, QObject *parent)
    : NetworkPlayer(parent), m_url(url), m_forwardBufferSeconds(forwardBufferSeconds),
      m_players(std::move(players)), m_cache(&cache), m_redirects(redirects)
{
    openCopy();
}

// Tries the cheapest way first: a copy already there, then a fetch, and the address itself when
// the cache will not prepare one. It runs again after a spoilt copy has been discarded.
void LocalCopyPlayer::openCopy()
{
    const QUrl url = m_url;
    if (const std::optional<QUrl> copy = m_cache->localCopy(url)) {
        open(*copy);
        return;
    }
    if (!m_cache->prepare(url, m_redirects)) {
        open(url);
        return;
    }
    // Preparing may leave a copy in place straight away, and then there is nothing to wait for.
    if (const std::optional<QUrl> copy = m_cache->localCopy(url)) {
        open(*copy);
        return;
    }
    m_waitForCopy = connect(m_cache, &SoundFileCache::settled, this,
                            [this, url](const QUrl &settled, bool) {
                                // The signal reports each address the cache settles, so those of
                                // other files are passed over.
                                if (settled != url || !m_cache)
                                    return;
                                disconnect(m_waitForCopy);
                                const std::optional<QUrl> copy = m_cache->localCopy(url);
                                // The cache is asked again instead of trusting the signal's flag;
                                // without a copy the address is streamed.
                                open(copy ? *copy : url);
                            });
}

LocalCopyPlayer::~LocalCopyPlayer()
{
    disconnect(m_waitForCopy);
}

void LocalCopyPlayer::open(const QUrl &address)
{
    // Makes at most one player at a time, and none once cleared. The refetch below has to empty
    // m_player first, or this check would turn its new player away.
    if (m_cleared || m_player)
        return;
    m_player = m_players(address, m_forwardBufferSeconds);
    if (!m_player)
        return;
    NetworkPlayer *player = m_player.get();
    connect(player, &NetworkPlayer::statusChanged, this, [this, player] {
        // Only a failed local copy is discarded; a failure while streaming goes straight on to the
        // listeners.
        if (player->status() == Status::Failed && player->url().isLocalFile() && m_cache) {
            // A copy that does not decode was spoilt on the disk or in its fetch. Before it was
            // ever ready it is fetched again while the item is still opening; later it is only
            // dropped, for the next player of the file to fetch.
            m_cache->discard(m_url);
            // One retry at most: if the second copy fails too, m_refetched is already set and the
            // failure is reported below.
            if (!m_refetched && !m_copyWasReady) {
                m_refetched = true;
                // Cut off before clearing, so nothing the old player emits from here on reaches
                // the listeners. It is still inside its own signal, so it is released from the
                // pointer and deleted later rather than destroyed on the spot. The failure is not
                // announced, as a new attempt follows.
                disconnect(player, nullptr, this, nullptr);
                player->clear();
                player->deleteLater();
                (void)m_player.release();
                openCopy();
                return;
            }
        }
        if (player->status() == Status::Ready)
            m_copyWasReady = true;
        Q_EMIT statusChanged();
    });
    connect(player, &NetworkPlayer::timeControlStatusChanged, this,
            &NetworkPlayer::timeControlStatusChanged);
    connect(player, &NetworkPlayer::durationChanged, this, &NetworkPlayer::durationChanged);
    connect(player, &NetworkPlayer::likelyToKeepUpChanged, this,
            &NetworkPlayer::likelyToKeepUpChanged);
    connect(player, &NetworkPlayer::playedToEnd, this, &NetworkPlayer::playedToEnd);
    connect(player, &NetworkPlayer::failedToEnd, this, &NetworkPlayer::failedToEnd);
    connect(player, &NetworkPlayer::repeated, this, &NetworkPlayer::repeated);
    // Volume, mute and repeat go in before the seeks and play, so the sound starts with them
    // already applied.
    player->setVolume(m_volume);
    player->setMuted(m_muted);
    if (m_repeating)
        player->setRepeating(true);
    // The list is emptied as it is taken, so no completion is handed over twice.
    for (SeekCompletion &completion : std::exchange(m_pendingSeeks, {}))
        player->seekToZero(std::move(completion));
    if (m_playRequested)
        player->play();
}

bool LocalCopyPlayer::hasItem() const
{
    // An item still waiting for its copy counts as present.
    return !m_cleared && (!m_player || m_player->hasItem());
}

NetworkPlayer::Status LocalCopyPlayer::status() const
{
    return m_player ? m_player->status() : Status::Undecided;
}

NetworkPlayer::TimeControlStatus LocalCopyPlayer::timeControlStatus() const
{
    if (m_player)
        return m_player->timeControlStatus();
    // Asked to play without a player yet, the item reports waiting; play and pause announce that
    // change themselves.
    return m_playRequested && !m_cleared ? TimeControlStatus::Waiting : TimeControlStatus::Paused;
}

double LocalCopyPlayer::currentTime() const
{
    if (m_player)
        return m_player->currentTime();
    // An item still opening stands at its start.
    return m_cleared ? std::numeric_limits<double>::quiet_NaN() : 0.0;
}

double LocalCopyPlayer::duration() const
{
    return m_player ? m_player->duration() : std::numeric_limits<double>::quiet_NaN();
}

bool LocalCopyPlayer::isPlaybackLikelyToKeepUp() const
{
    return m_player && m_player->isPlaybackLikelyToKeepUp();
}

void LocalCopyPlayer::setVolume(float volume)
{
    // NaN and infinities leave the volume as it was, while finite values are clamped: 1.5 becomes
    // 1.0.
    if (!std::isfinite(volume))
        return;
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_player)
        m_player->setVolume(m_volume);
}

void LocalCopyPlayer::setMuted(bool muted)
{
    m_muted = muted;
    if (m_player)
        m_player->setMuted(muted);
}

void LocalCopyPlayer::play()
{
    if (m_cleared)
        return;
    if (m_player) {
        // Remembered even with a player, so that one made after a refetch starts playing too. The
        // player's own signal reports the change here.
        m_playRequested = true;
        m_player->play();
        return;
    }
    // Repeated calls while waiting change nothing, so they emit nothing.
    if (m_playRequested)
        return;
    m_playRequested = true;
    Q_EMIT timeControlStatusChanged();
}

void LocalCopyPlayer::pause()
{
    if (m_cleared)
        return;
    if (m_player) {
        m_playRequested = false;
        m_player->pause();
        return;
    }
    if (!m_playRequested)
        return;
    m_playRequested = false;
    Q_EMIT timeControlStatusChanged();
}

void LocalCopyPlayer::clear()
{
    if (m_cleared)
        return;
    // Set first, so an open that still comes finds the item cleared and makes no player.
    m_cleared = true;
    m_playRequested = false;
    disconnect(m_waitForCopy);
    // Seeks that never reached a player are answered false from the event loop, so no caller's
    // code runs inside this call.
    for (SeekCompletion &completion : std::exchange(m_pendingSeeks, {}))
        QMetaObject::invokeMethod(
            this, [completion] { completion(false); }, Qt::QueuedConnection);
    if (m_player)
        m_player->clear();
}

void LocalCopyPlayer::preroll()
{
    // A player made later pre-rolls as it loads.
    if (m_player && !m_cleared)
        m_player->preroll();
}

void LocalCopyPlayer::seekToZero(SeekCompletion completion)
{
    // An empty completion becomes one that does nothing, so the paths below can call it untested.
    if (!completion)
        completion = [](bool) {};
    if (m_cleared) {
        QMetaObject::invokeMethod(
            this, [completion] { completion(false); }, Qt::QueuedConnection);
        return;
    }
    if (m_player) {
        m_player->seekToZero(std::move(completion));
        return;
    }
    // The newer request answers for the older one, as a player's own seeks do.
    for (SeekCompletion &overtaken : std::exchange(m_pendingSeeks, {}))
        QMetaObject::invokeMethod(
            this, [overtaken] { overtaken(false); }, Qt::QueuedConnection);
    m_pendingSeeks.push_back(std::move(completion));
}

bool LocalCopyPlayer::setRepeating(bool repeating)
{
    m_repeating = repeating;
    // Whether the player to come can repeat is known only once it exists; GStreamer's can.
    return m_player ? m_player->setRepeating(repeating) : true;
}

NetworkPlayerFactory localCopyPlayerFactory(AddressRule redirects, const QString &streamName)
{
    // The rule is needed here before it is moved into the lambda, which passes it on for the
    // cache's fetches.
    NetworkPlayerFactory players = networkPlayerFactory(redirects, streamName);
    return [players = std::move(players), redirects = std::move(redirects)](
               const QUrl &url, double forwardBufferSeconds) -> std::unique_ptr<NetworkPlayer> {
        return std::make_unique<LocalCopyPlayer>(url, forwardBufferSeconds, players,
                                                 SoundFileCache::shared(), redirects);
    };
}
