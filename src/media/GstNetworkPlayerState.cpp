// How a GstNetworkPlayer follows its pipeline: ready once pre-rolled, buffering, the end of the
// stream and the wait for the server to play it out, failure, and settle(), which brings the
// pipeline's target state and the published statuses in line.

#include "media/GstNetworkPlayerPipeline.h"

#include "common/Logging.h"
#include "media/DesktopSink.h"
#include "media/PlaybinSink.h"
#include "media/SoundMix.h"
#include "media/StreamingPriority.h"

#include <QPointer>
#include <QTimer>

#include <gst/audio/gstaudiobasesink.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// An end that is never heard (the server stopped playing) is given up on this long after the
// sink's whole buffer could have played.
constexpr double drainGraceSeconds = 1.0;
// The end counts as heard this close to it.
constexpr double drainedWithinSeconds = 0.01;

} // namespace

void GstNetworkPlayer::onReady()
{
    if (m_status != Status::Undecided)
        return;
    m_status = Status::Ready;
    if (m_pipeline && m_pipeline->location.isValid()) {
        const std::lock_guard<std::mutex> lock(m_pipeline->uriLock);
        m_pipeline->uri = m_pipeline->location.toString(QUrl::FullyEncoded).toUtf8();
    }
    if (m_pipeline && m_pipeline->playbin) {
        GstElement *sink = nullptr;
        g_object_get(m_pipeline->playbin, "audio-sink", &sink, nullptr);
        // Fades and crossfades change the volume every 25 ms.
        PlaybinSink::skipVolumeReadback(sink);
        m_pipeline->renderer = PlaybinSink::renderingSink(sink);
        if (sink)
            gst_object_unref(sink);
        // The sink has connected to the sound server by now.
        StreamingPriority::raiseServerClient();
        GstElement *renderer = m_pipeline->renderer;
        // A mixed sound's sink answers where it stands as heard; what was mixed and not heard
        // yet lies beyond its gain.
        if (SoundMix::isMixSink(renderer))
            m_heldAtMost = SoundMix::heldAtMost();
        if (renderer && GST_IS_AUDIO_BASE_SINK(renderer) &&
            GST_AUDIO_BASE_SINK(renderer)->provided_clock) {
            m_pipeline->serverClock =
                GST_CLOCK(gst_object_ref(GST_AUDIO_BASE_SINK(renderer)->provided_clock));
            // The sink holds its buffer and may have one more piece on its way to it.
            m_heldAtMost = DesktopSink::heldAtMost(renderer);
            // Pre-rolled, nothing has been handed on yet.
            const double handed = handedPosition();
            m_heardFrom = std::isfinite(handed) ? handed : 0.0;
        }
    }
    QPointer<GstNetworkPlayer> self(this);
    updateDuration();
    if (!self || !hasItem())
        return;
    Q_EMIT statusChanged();
    if (!self || !hasItem())
        return;
    if (m_seek == Seek::Queued)
        startSeek();
    else
        settle();
}

void GstNetworkPlayer::onAsyncDone()
{
    if (m_status == Status::Undecided) {
        onReady();
        return;
    }
    if (m_status != Status::Ready)
        return;
    if (m_seek == Seek::Queued) {
        startSeek();
        return;
    }
    if (m_seek == Seek::Sent)
        return; // left over from before the seek
    if (m_seek == Seek::InFlight) {
        QPointer<GstNetworkPlayer> self(this);
        m_seek = Seek::None;
        settle();
        if (self && hasItem())
            finishSeek(true);
        return;
    }
    settle();
}

void GstNetworkPlayer::onEndOfStream()
{
    if (m_status != Status::Ready || m_atEnd || m_draining || m_seek != Seek::None)
        return;
    // The sink has handed everything over, but the sound server may still hold the last of it:
    // resting paused now would cut that off.
    m_endAt = handedPosition();
    if (std::isfinite(m_endAt) && position() < m_endAt - drainedWithinSeconds) {
        m_draining = true;
        m_drainedFor = 0;
        m_drainWatch->start();
        return;
    }
    restAtEnd();
}

void GstNetworkPlayer::checkDrain()
{
    if (!m_draining) {
        m_drainWatch->stop();
        return;
    }
    if (m_timeControlStatus == TimeControlStatus::Playing)
        m_drainedFor += drainWatchMs / 1000.0;
    const double heard = position();
    const bool played = std::isfinite(heard) && heard >= m_endAt - drainedWithinSeconds;
    if (played || m_drainedFor > m_heldAtMost + drainGraceSeconds)
        restAtEnd();
}

void GstNetworkPlayer::stopDraining()
{
    m_draining = false;
    m_drainWatch->stop();
}

void GstNetworkPlayer::restAtEnd()
{
    stopDraining();
    // Resting paused at the end, as a player does after its item ended.
    m_atEnd = true;
    m_playRequested = false;
    QPointer<GstNetworkPlayer> self(this);
    settle();
    if (self && hasItem())
        Q_EMIT playedToEnd();
}

void GstNetworkPlayer::onFailure(const QString &detail)
{
    if (m_status == Status::Failed)
        return;
    qCDebug(lcMedia).noquote() << "cannot play" << m_url.toDisplayString() << "-" << detail;
    const bool wasReady = m_status == Status::Ready;
    m_status = Status::Failed;
    m_playRequested = false;
    stopDraining();
    // Stop fetching; the pipeline stays until the caller clears or drops the player.
    if (m_pipeline && m_pipeline->playbin)
        gst_element_set_state(m_pipeline->playbin, GST_STATE_NULL);

    QPointer<GstNetworkPlayer> self(this);
    if (m_seek != Seek::None || m_seekCompletion) {
        finishSeek(false);
        if (!self || !hasItem())
            return;
    }
    settle();
    if (!self || !hasItem())
        return;
    Q_EMIT statusChanged();
    if (self && hasItem() && wasReady)
        Q_EMIT failedToEnd();
}

void GstNetworkPlayer::onBuffering(int percent)
{
    m_latestPercent = percent;
    if (m_bufferingThrottle->isActive())
        return;
    m_bufferingThrottle->start();
    applyBuffering(percent);
}

// A repeating item's next pass is fetched as the pass before comes to its end, which the sink
// still holds: the new source filling up holds nothing up until that end has been heard, or a
// server slow to answer would pause what is there to play. What it reports is applied then.
bool GstNetworkPlayer::nextPassFilling()
{
    if (!m_pipeline->nextPassQueued.load())
        return false;
    if (!m_passEndWatch->isActive()) {
        const double heard = position();
        const double left = std::isfinite(heard) && std::isfinite(m_duration)
                                ? std::clamp(m_duration - heard, 0.0, m_duration)
                                : 0.0;
        m_passEndWatch->start(int(std::lround(left * 1000.0)));
    }
    return true;
}

void GstNetworkPlayer::passEndHeard()
{
    if (!m_pipeline)
        return;
    m_pipeline->nextPassQueued = false;
    m_passEndWatch->stop();
    if (m_latestPercent != m_appliedPercent)
        applyBuffering(m_latestPercent);
}

void GstNetworkPlayer::applyBuffering(int percent)
{
    if (nextPassFilling())
        return;
    m_appliedPercent = percent;
    // What a stalled source sent plays on (see checkSourceQuiet) until it has run out or the
    // source brings more.
    if (m_quietPlayFrom != 0 &&
        (percent == 0 || percent >= 100 || m_pipeline->sourceDataAt != m_quietPlayFrom))
        m_quietPlayFrom = 0;
    const bool buffering = percent < 100 && m_quietPlayFrom == 0;
    if (buffering == m_buffering)
        return;
    m_buffering = buffering;
    if (buffering)
        m_sourceQuietWatch->start();
    else
        m_sourceQuietWatch->stop();
    settle();
}

void GstNetworkPlayer::checkSourceQuiet()
{
    if (!m_buffering || !m_pipeline) {
        m_sourceQuietWatch->stop();
        return;
    }
    // Only a pre-rolled player that still holds some of the sound has any to give; one that has
    // played all it had waits.
    const gint64 dataAt = m_pipeline->sourceDataAt;
    if (m_status != Status::Ready || dataAt == 0 || m_latestPercent <= 0 ||
        g_get_monotonic_time() - dataAt < sourceQuietMicroseconds)
        return;
    m_sourceQuietWatch->stop();
    m_quietPlayFrom = dataAt;
    m_buffering = false;
    settle();
}

bool GstNetworkPlayer::updateDuration()
{
    if (!m_pipeline || !m_pipeline->playbin)
        return false;
    gint64 length = 0;
    double seconds = notANumber;
    if (gst_element_query_duration(m_pipeline->playbin, GST_FORMAT_TIME, &length) && length > 0)
        seconds = double(length) / double(GST_SECOND);
    if (seconds == m_duration || (std::isnan(seconds) && std::isnan(m_duration)))
        return false;
    m_duration = seconds;
    Q_EMIT durationChanged();
    return true;
}

// Brings the pipeline's target state and the published statuses in line with what was asked
// (play or not) and what the pipeline reached (pre-rolled, buffered, seeking, at its end, sound
// moving).
void GstNetworkPlayer::settle()
{
    if (!hasItem())
        return;
    const bool unblocked = m_status == Status::Ready && !m_buffering && m_seek == Seek::None;
    const bool run = m_playRequested && unblocked && !m_atEnd;

    // Where the sound stands before it may start to flow. A sink that hands its sound to a
    // server takes its first pieces at once and then nothing more for a while, so its flow is
    // measured from what was heard: a paused sink's own answer cannot serve, as it comes from a
    // clock that may stand far ahead after a long pre-roll.
    if (run && !m_flowing && !m_flowWatch->isActive()) {
        m_flowFrom = m_pipeline->serverClock ? m_heardFrom : notANumber;
        m_flowClockFrom = serverClock();
    }

    // What was heard is taken while the sink still plays: paused, it answers from its clock.
    if (!run)
        stopHearing();

    // While a seek waits or runs the state is left alone; its ASYNC_DONE settles it afterwards.
    m_running = run;
    if (m_status == Status::Ready && m_seek == Seek::None && m_pipeline->playbin) {
        GstState target = run ? GST_STATE_PLAYING : GST_STATE_PAUSED;
        GstState current = GST_STATE_VOID_PENDING;
        GstState pending = GST_STATE_VOID_PENDING;
        gst_element_get_state(m_pipeline->playbin, &current, &pending, 0);
        const GstState aimed = pending != GST_STATE_VOID_PENDING ? pending : current;
        GainStage &gain = m_pipeline->gain;
        if (run) {
            m_ran = true;
            m_pausedAt = notANumber;
            m_quieting = false;
            m_quietWatch->stop();
            // The first play, or one after a pause, glides in from silence.
            if (gain.target() != gainAimed())
                gain.glideTo(gainAimed(), GainStage::cutSeconds);
        } else if (aimed == GST_STATE_PLAYING && !quietEnough()) {
            // A pause glides out first and stops the sink once that has been heard.
            if (!m_quieting) {
                m_pausedAt = position();
                m_quieting = true;
                gain.glideTo(0.0f, GainStage::cutSeconds);
                m_quietSince.start();
                m_quietWatch->start();
            }
            target = GST_STATE_PLAYING;
        }
        if (!run && target == GST_STATE_PAUSED) {
            m_quieting = false;
            m_quietWatch->stop();
        }
        if (aimed != target)
            gst_element_set_state(m_pipeline->playbin, target);
    }
    if (!run) {
        m_flowWatch->stop();
    } else if (!m_flowing && !m_flowWatch->isActive()) {
        m_flowWatch->start();
    }
    // A drain paused near the end waits without its watch until the sound runs again.
    if (m_draining && !run)
        m_drainWatch->stop();
    else if (m_draining && !m_drainWatch->isActive())
        m_drainWatch->start();

    TimeControlStatus control = TimeControlStatus::Paused;
    if (m_playRequested)
        control = run && m_flowing ? TimeControlStatus::Playing : TimeControlStatus::Waiting;

    QPointer<GstNetworkPlayer> self(this);
    if (control != m_timeControlStatus) {
        m_timeControlStatus = control;
        Q_EMIT timeControlStatusChanged();
        if (!self || !hasItem())
            return;
    }
    if (unblocked != m_likelyToKeepUp) {
        m_likelyToKeepUp = unblocked;
        Q_EMIT likelyToKeepUpChanged();
    }
}

// What lies between the gain and the ear: the output's queue and what the sink holds.
double GstNetworkPlayer::heldBeyondGain() const
{
    return m_heldAtMost + outputQueueSeconds;
}

bool GstNetworkPlayer::quietEnough() const
{
    constexpr qint64 longestQuietingMs = 1500;
    // At its end the stream has played out: there is nothing left to cut.
    return m_atEnd || m_pipeline->gain.quietHeard(heldBeyondGain()) ||
           (m_quieting && m_quietSince.elapsed() > longestQuietingMs);
}

// The sink takes more sound, or its server's clock moves on (after a pause the server first
// plays what it still holds, and asks for more only later).
void GstNetworkPlayer::checkFlow()
{
    const double handed = handedPosition();
    if (!std::isfinite(handed))
        return;
    const qint64 clock = serverClock();
    if (std::isnan(m_flowFrom)) {
        m_flowFrom = handed;
        m_flowClockFrom = clock;
        return;
    }
    const bool clockMoved =
        clock >= 0 && m_flowClockFrom >= 0 && clock > m_flowClockFrom + 2'000'000;
    if (handed > m_flowFrom + 0.002 || clockMoved) {
        m_flowWatch->stop();
        startHearing();
        settle();
    }
}
