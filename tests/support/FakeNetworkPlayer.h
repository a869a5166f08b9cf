#pragma once

#include "media/NetworkPlayer.h"

#include <QList>
#include <QPointer>
#include <QStringList>

// A player the test drives by hand: it decides when the item becomes ready or fails, what the
// position and length are, when sound flows and when the end comes. Every call the code under
// test makes is recorded in calls() ("play", "pause", "preroll", "clear", "seekToZero",
// "setVolume 0.25", "setMuted true"), so tests can check both order and values.
//
// Like the real player: play() waits until the test says sound flows, pause() pauses, a player
// at its end ignores play() until a seek back to zero finished, clear() releases the item and
// silences every later signal, and seekToZero() completes only when the test calls
// completeSeek(). Volumes are recorded as given, unclamped, so tests see what the code asked.
class FakeNetworkPlayer final : public NetworkPlayer
{
    Q_OBJECT

public:
    FakeNetworkPlayer(const QUrl &url, double forwardBufferSeconds, QObject *parent = nullptr);

    QUrl url() const override { return m_url; }
    double forwardBufferDuration() const override { return m_forwardBuffer; }
    bool hasItem() const override { return m_hasItem; }
    Status status() const override { return m_status; }
    TimeControlStatus timeControlStatus() const override { return m_timeControlStatus; }
    double currentTime() const override { return m_currentTime; }
    double duration() const override { return m_duration; }
    bool isPlaybackLikelyToKeepUp() const override { return m_likelyToKeepUp; }
    bool hasWholeFile() const override { return m_wholeFile; }
    float volume() const override { return m_volume; }
    void setVolume(float volume) override;
    bool isMuted() const override { return m_muted; }
    void setMuted(bool muted) override;

    void play() override;
    void pause() override;
    void clear() override;
    void preroll() override;
    void seekToZero(SeekCompletion completion) override;

    // --- What the test does ---
    // Ready or Failed; becoming Failed while Ready also sends failedToEnd().
    void setStatus(Status status);
    // Sound flows (Playing) or stalls (Waiting) while play was asked; ignored when paused.
    void setTimeControlStatus(TimeControlStatus status);
    // The common script step: ready, likely to keep up, and playing if play was asked.
    void becomeReady(double duration = 60.0);
    void startSounding();
    void setCurrentTime(double seconds) { m_currentTime = seconds; }
    void setDuration(double seconds);
    void setLikelyToKeepUp(bool likely);
    void setWholeFile(bool whole) { m_wholeFile = whole; }
    // Sends playedToEnd() (only while the item is held) and rests paused at the end, where
    // play() does nothing until a seek to zero finished.
    void finishPlaying();
    // Answers the pending seek; false when none is pending.
    bool completeSeek(bool finished);

    // --- What the test reads ---
    const QStringList &calls() const { return m_calls; }
    int count(const QString &call) const;
    // Every volume set, in order.
    const QList<float> &volumes() const { return m_volumes; }
    bool playRequested() const { return m_playRequested; }
    bool prerolled() const { return m_prerolled; }
    bool seekPending() const { return bool(m_seekCompletion); }

private:
    void setControl(TimeControlStatus status);

    QUrl m_url;
    double m_forwardBuffer;
    bool m_hasItem = true;
    Status m_status = Status::Undecided;
    TimeControlStatus m_timeControlStatus = TimeControlStatus::Paused;
    double m_currentTime;
    double m_duration;
    bool m_likelyToKeepUp = false;
    bool m_wholeFile = false;
    float m_volume = 1.0f;
    bool m_muted = false;
    bool m_playRequested = false;
    bool m_prerolled = false;
    bool m_atEnd = false;
    SeekCompletion m_seekCompletion;
    QStringList m_calls;
    QList<float> m_volumes;
};

// Makes fake players and keeps track of them, for code that takes a NetworkPlayerFactory.
class FakeNetworkPlayerFactory
{
public:
    NetworkPlayerFactory factory();

    // Every player made so far, in order; destroyed ones read as null.
    const QList<QPointer<FakeNetworkPlayer>> &made() const { return m_made; }
    FakeNetworkPlayer *last() const { return m_made.isEmpty() ? nullptr : m_made.last().data(); }
    // Players that still exist.
    QList<FakeNetworkPlayer *> alive() const;
    // Addresses asked for that get a player whose item fails as soon as it loads.
    void failUrl(const QUrl &url) { m_failing.append(url); }

private:
    QList<QPointer<FakeNetworkPlayer>> m_made;
    QList<QUrl> m_failing;
};
