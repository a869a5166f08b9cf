#pragma once

#include "media/NetworkPlayer.h"
#include "media/SoundFileCache.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>
#include <vector>

// A player for a fixed file that is played again and again (a loop pass, a tone): it plays the
// cache's local copy of the file, fetched first when there is none yet, and streams the address
// itself, as any player would, when no copy can be had. Until the copy is settled the item is
// still opening (status undecided, waiting when asked to play); what the caller asked for meanwhile
// is handed on to the real player once it exists. A copy that does not decode is fetched again,
// once.
class LocalCopyPlayer final : public NetworkPlayer
{
    Q_OBJECT

public:
    LocalCopyPlayer(const QUrl &url, double forwardBufferSeconds, NetworkPlayerFactory players,
                    SoundFileCache &cache, const AddressRule &redirects, QObject *parent = nullptr);
    ~LocalCopyPlayer() override;

    // What the player plays: the local copy, the address itself, or nothing yet.
    QUrl playing() const { return m_player ? m_player->url() : QUrl(); }

    QUrl url() const override { return m_url; }
    double forwardBufferDuration() const override { return m_forwardBufferSeconds; }
    bool hasItem() const override;
    Status status() const override;
    TimeControlStatus timeControlStatus() const override;
    double currentTime() const override;
    double duration() const override;
    bool isPlaybackLikelyToKeepUp() const override;
    float volume() const override { return m_volume; }
    void setVolume(float volume) override;
    bool isMuted() const override { return m_muted; }
    void setMuted(bool muted) override;
    void play() override;
    void pause() override;
    void clear() override;
    void preroll() override;
    void seekToZero(SeekCompletion completion) override;
    bool setRepeating(bool repeating) override;

private:
    void openCopy();
    void open(const QUrl &address);

    QUrl m_url;
    double m_forwardBufferSeconds;
    NetworkPlayerFactory m_players;
    QPointer<SoundFileCache> m_cache;
    AddressRule m_redirects;
    bool m_refetched = false;
    bool m_copyWasReady = false;
    std::unique_ptr<NetworkPlayer> m_player;
    QMetaObject::Connection m_waitForCopy;
    bool m_cleared = false;
    float m_volume = 1.0f;
    bool m_muted = false;
    bool m_playRequested = false;
    bool m_repeating = false;
    std::vector<SeekCompletion> m_pendingSeeks;
};
