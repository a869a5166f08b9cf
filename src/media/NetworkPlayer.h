#pragma once

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

// One audio file streamed over the network, with its own player: the music tracks, the rain and
// river passes and the tones each get a fresh one. Loading starts as soon as the player exists; a
// file that cannot be loaded shows later as a failed status, never as an exception.
//
// Everything is used on the main thread, and every signal and completion arrives there. Signals
// concern this player's item only, and stop for good once clear() has released it.
//
// The player always waits for enough data instead of stuttering: it plays, and resumes after
// running dry, once its forward buffer is filled.
class NetworkPlayer : public QObject
{
    Q_OBJECT

public:
    // The item's status; the numbers are the ones the callers' rules are written with.
    enum class Status
    {
        Undecided = 0,
        Ready = 1,
        Failed = 2
    };
    Q_ENUM(Status)

    // Paused: not asked to play. Waiting: asked to play, but no sound yet (loading, buffering
    // below its mark, seeking). Playing: sound is being produced.
    enum class TimeControlStatus
    {
        Paused = 0,
        Waiting = 1,
        Playing = 2
    };
    Q_ENUM(TimeControlStatus)

    using SeekCompletion = std::function<void(bool finished)>;

    explicit NetworkPlayer(QObject *parent = nullptr) : QObject(parent) {}
    ~NetworkPlayer() override = default;

    // The address of the item this player was made for (also after clear()).
    virtual QUrl url() const = 0;
    // Seconds of audio to have buffered ahead of the playing position, as asked by the maker.
    virtual double forwardBufferDuration() const = 0;

    // False once clear() has released the item.
    virtual bool hasItem() const = 0;
    virtual Status status() const = 0;
    virtual TimeControlStatus timeControlStatus() const = 0;
    // Position in seconds; advances only while sound is produced. 0 for an item still opening;
    // NaN when it cannot be read (during a seek, without an item).
    virtual double currentTime() const = 0;
    // Length of the file in seconds; NaN until known, then positive and finite.
    virtual double duration() const = 0;
    // Enough is buffered that playing now would not have to wait.
    virtual bool isPlaybackLikelyToKeepUp() const = 0;
    // The whole file has arrived: whatever keeps this player from sounding, it is not the
    // network.
    virtual bool hasWholeFile() const { return false; }

    // Linear 0–1. A change glides on the samples for some tens of milliseconds instead of
    // landing as a step, and is heard once the sound the output holds has played (some 0.15 s
    // in the mix, about a quarter of a second in a stream of its own); before the first play it
    // applies to the very first sample.
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
    virtual bool isMuted() const = 0;
    virtual void setMuted(bool muted) = 0;

    virtual void play() = 0;
    // A pause glides the sound out; the position stays where it was asked.
    virtual void pause() = 0;
    // Releases the item: loading stops, its request is cancelled, and no signal follows. A sound
    // still playing glides out first, heard to its end after the player has gone.
    virtual void clear() = 0;
    // Gets a paused player ready so that a later play() starts without delay.
    virtual void preroll() = 0;
    // Jumps back to the very start. The completion runs once, later, on the main thread: true
    // when the jump finished, false when it could not be made or was overtaken by another seek
    // or by clear().
    virtual void seekToZero(SeekCompletion completion) = 0;
    // Asks the player to start its item again by itself, with no gap, each time it reaches the
    // end: it then signals repeated() instead of playedToEnd(). False when this player cannot,
    // and the caller jumps back to the start itself.
    virtual bool setRepeating(bool repeating)
    {
        Q_UNUSED(repeating);
        return false;
    }

Q_SIGNALS:
    void statusChanged();
    void timeControlStatusChanged();
    void durationChanged();
    void likelyToKeepUpChanged();
    // The item played to its end; the player is then paused at the end.
    void playedToEnd();
    // A repeating item started again from its start, signalled as what is heard reaches it; the
    // position then stands in the new pass.
    void repeated();
    // The item stopped during play and will not reach its end (the status is then Failed).
    void failedToEnd();
};

// How the engines make their players: the file's address and the seconds to buffer ahead.
using NetworkPlayerFactory =
    std::function<std::unique_ptr<NetworkPlayer>(const QUrl &url, double forwardBufferSeconds)>;

// Whether a player may fetch from an address its item was redirected to. Asked on the players'
// own threads, so it must be safe to call from any thread.
using AddressRule = std::function<bool(const QUrl &url)>;

// Players that stream through GStreamer into the desktop's sound server, each as a stream named
// `streamName` there. A redirect is followed only to an https address that `redirects` allows; a
// refused one fails the item.
NetworkPlayerFactory networkPlayerFactory(AddressRule redirects,
                                          const QString &streamName = QStringLiteral("音楽"));
// The same without a rule: a redirect may only stay on the item's own host and port.
NetworkPlayerFactory defaultNetworkPlayerFactory();
// Players for the fixed files that loops and tones repeat: each file is fetched once into the
// user's cache (its redirects judged by `redirects` hop by hop) and played from there; streamed as
// by networkPlayerFactory() when no copy can be had.
NetworkPlayerFactory localCopyPlayerFactory(AddressRule redirects, const QString &streamName);
