#pragma once

#include "media/NetworkPlayer.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QTimer;
struct _GstMessage;

// A NetworkPlayer on one GStreamer playbin, audio only. Loading starts at construction by
// pre-rolling to paused; "https" and "file" addresses are accepted, anything else fails, and so
// does an item redirected to an address its rule refuses: each hop of a redirect chain is judged
// before it is asked.
// Pipeline messages are handled by a bus watch on the default GLib context, which Qt's event
// dispatcher runs on the main thread.
class GstNetworkPlayer final : public NetworkPlayer
{
    Q_OBJECT

public:
    struct Options
    {
        double forwardBufferSeconds = 8.0;
        // A pipeline description for the output ("fakesink sync=true" in tests); empty means
        // the desktop's sound server through autoaudiosink.
        QString audioSink;
        // Where a redirect may lead (https only in any case); without a rule, only to the item's
        // own host and port.
        AddressRule redirects;
        // The stream's name at the sound server.
        QString streamName = QStringLiteral("音楽");
    };

    GstNetworkPlayer(const QUrl &url, const Options &options, QObject *parent = nullptr);
    GstNetworkPlayer(const QUrl &url, double forwardBufferSeconds, QObject *parent = nullptr);
    ~GstNetworkPlayer() override;

    // Initialises GStreamer once; false (with the reason in the media log) when it cannot run.
    static bool ensureInitialized();

    QUrl url() const override { return m_url; }
    double forwardBufferDuration() const override { return m_forwardBufferSeconds; }
    bool hasItem() const override;
    Status status() const override { return m_status; }
    TimeControlStatus timeControlStatus() const override { return m_timeControlStatus; }
    double currentTime() const override;
    double duration() const override { return m_duration; }
    bool isPlaybackLikelyToKeepUp() const override { return m_likelyToKeepUp; }
    bool hasWholeFile() const override;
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
    struct Pipeline;
    friend struct Pipeline;

    void onReady();
    void onEndOfStream();
    void onFailure(const QString &detail);
    bool followRedirect(_GstMessage *message);
    void noteRedirectTarget(_GstMessage *message);
    void onBuffering(int percent);
    void applyBuffering(int percent);
    void onAsyncDone();
    bool updateDuration();
    void settle();
    bool quietEnough() const;
    double heldBeyondGain() const;
    float gainAimed() const;
    void followVolume();
    void startSeek();
    void checkFlow();
    void checkDrain();
    void stopDraining();
    void restAtEnd();
    double handedPosition() const;
    double position() const;
    double heardPosition() const;
    void onRepeat();
    void checkRepeatHeard();
    bool nextPassFilling();
    void passEndHeard();
    qint64 serverClock() const;
    void startHearing();
    void stopHearing();
    void finishSeek(bool finished);
    void teardown();

    // A seek waits while a state change is in flight. Once sent, the ASYNC_DONE that answers it
    // is the first one behind a marker posted on the bus just before the seek: messages still
    // queued from earlier state changes must not complete it.
    enum class Seek
    {
        None,
        Queued,
        Sent,
        InFlight
    };
    void onSeekMarker(int serial);

    QUrl m_url;
    double m_forwardBufferSeconds = 8.0;
    std::unique_ptr<Pipeline> m_pipeline;

    Status m_status = Status::Undecided;
    TimeControlStatus m_timeControlStatus = TimeControlStatus::Paused;
    double m_duration;
    bool m_likelyToKeepUp = false;
    float m_volume = 1.0f;
    bool m_muted = false;

    bool m_playRequested = false;
    bool m_atEnd = false;
    bool m_buffering = false;
    QTimer *m_bufferingThrottle = nullptr;
    // While buffering: whether the source has gone quiet (see sourceQuietMicroseconds).
    QTimer *m_sourceQuietWatch = nullptr;
    // The source's last data when the player went on without a full buffer; 0: it did not.
    qint64 m_quietPlayFrom = 0;
    void checkSourceQuiet();
    // Playing is reported once the position really moves: a sound server can take a while to
    // start consuming after the pipeline reached PLAYING.
    bool m_flowing = false;
    double m_flowFrom;
    qint64 m_flowClockFrom = -1;
    QTimer *m_flowWatch = nullptr;
    // What was heard when the sound last started or stopped flowing, and since when it flows.
    double m_heardFrom = 0.0;
    QElapsedTimer m_heardSince;
    // The most sound the sink hands on ahead of what is heard, in seconds.
    double m_heldAtMost = 0.3;
    // The stream ended at m_endAt; the player waits for the server to play what it still holds.
    bool m_draining = false;
    double m_endAt = 0.0;
    double m_drainedFor = 0.0;
    QTimer *m_drainWatch = nullptr;
    // The next pass has reached a sink that answers as heard; the position last read while the
    // pass before is still heard.
    QTimer *m_repeatWatch = nullptr;
    double m_repeatLast = 0.0;
    // While the next pass is queued: until the end of the pass before is heard.
    QTimer *m_passEndWatch = nullptr;
    // Whether the sound runs, as settle() last decided; the gain follows the volume only then.
    bool m_running = false;
    bool m_ran = false;
    // A pause (or a wait) glides out before the sink stops, which takes until that is heard.
    bool m_quieting = false;
    QElapsedTimer m_quietSince;
    // Where a pause was asked while the sound glided out; NaN otherwise.
    double m_pausedAt;
    QTimer *m_quietWatch = nullptr;
    int m_latestPercent = 100;
    int m_appliedPercent = 100;
    Seek m_seek = Seek::None;
    int m_seekSerial = 0;
    SeekCompletion m_seekCompletion;
};
