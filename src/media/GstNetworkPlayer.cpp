// What callers ask of a GstNetworkPlayer: the position as heard, repeating, the volume, play and
// pause, the seek back to the start, and letting go of the pipeline; and the players' factories.
// Assembling the pipeline is in GstNetworkPlayerPipeline.cpp, following redirects in
// GstNetworkPlayerRedirects.cpp, and following the pipeline's state in GstNetworkPlayerState.cpp.

#include "media/GstNetworkPlayer.h"

#include "common/Logging.h"
#include "media/GainStage.h"
#include "media/GstNetworkPlayerPipeline.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <memory>
#include <utility>

namespace {

// A released pipeline frees some megabytes, and the allocator keeps what is freed: over hours of
// track changes the process held ever more free heap. It is handed back a few seconds after the
// last release, once for a burst of them (a crossfade or a skip releases several at once).
void handBackFreedMemorySoon()
{
    // Nothing is handed back once the application is on its way out: its event loop is gone.
    if (!mainLoopAtHand())
        return;
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(5000);
        QObject::connect(timer, &QTimer::timeout, [] { malloc_trim(0); });
    }
    timer->start();
}

} // namespace

bool GstNetworkPlayer::hasItem() const
{
    return m_pipeline != nullptr;
}

double GstNetworkPlayer::currentTime() const
{
    if (m_seek != Seek::None)
        return notANumber;
    // An item still opening stands at its start, as its first position will say.
    if (hasItem() && m_status == Status::Undecided)
        return 0.0;
    return position();
}

double GstNetworkPlayer::handedPosition() const
{
    if (!m_pipeline || !m_pipeline->playbin || m_status != Status::Ready)
        return notANumber;
    // playbin would pass the question down through four nested bins to the one sink, which
    // answers it; asked directly, the same sink gives the same answer for much less work.
    GstElement *target = m_pipeline->renderer ? m_pipeline->renderer : m_pipeline->playbin;
    gint64 position = 0;
    if (!gst_element_query_position(target, GST_FORMAT_TIME, &position) || position < 0)
        return notANumber;
    return double(position) / double(GST_SECOND);
}

// An unsynced sink answers with what it has handed to the sound server, which holds up to its
// buffer's worth before it is heard. What is heard runs on from where it last stood, in real
// time, for as long as the sound flows; never past what was handed over and never further behind
// it than the sink holds. (The sink's own clock cannot serve: after a long pre-roll it stands
// still for as long again once the sound starts, and a paused sink answers from that clock.)
double GstNetworkPlayer::position() const
{
    // Paused, the position stays where the pause was asked, also while the sound glides out.
    if (!m_running && std::isfinite(m_pausedAt))
        return m_pausedAt;
    const double handed = handedPosition();
    if (!std::isfinite(handed) || !m_pipeline->serverClock)
        return handed;
    const double heard = heardPosition();
    // The end of the pass before a repeat, still being heard.
    if (heard < 0.0 && std::isfinite(m_duration))
        return std::max(0.0, m_duration + heard);
    if (!m_flowing || !m_heardSince.isValid())
        return heard;
    return std::clamp(heard, std::max(0.0, handed - m_heldAtMost), handed);
}

// What is heard, from where it last stood on; below 0 while the end of the pass before a
// repeat still plays.
double GstNetworkPlayer::heardPosition() const
{
    if (!m_flowing || !m_heardSince.isValid())
        return m_heardFrom;
    return m_heardFrom + double(m_heardSince.nsecsElapsed()) / 1e9;
}

bool GstNetworkPlayer::setRepeating(bool repeating)
{
    if (m_pipeline)
        m_pipeline->repeating = repeating;
    return true;
}

// The next pass has reached the sink; the server still holds the end of this one.
void GstNetworkPlayer::onRepeat()
{
    if (m_status != Status::Ready)
        return;
    const double heard = position();
    // A mixed sound's sink answers where its sound stands as heard, and has taken in more of
    // the pass before than any sound server holds: the repeat is heard once that answer starts
    // over.
    if (!m_pipeline->serverClock) {
        m_repeatLast = std::isfinite(heard) ? heard : 0.0;
        m_repeatWatch->start();
        return;
    }
    const double left = std::isfinite(heard) && std::isfinite(m_duration)
                            ? std::clamp(m_duration - heard, 0.0, m_heldAtMost)
                            : 0.0;
    m_heardFrom = -left;
    if (m_flowing)
        m_heardSince.start();
    QPointer<GstNetworkPlayer> self(this);
    QTimer::singleShot(int(std::lround(left * 1000.0)), this, [self] {
        if (!self || !self->hasItem())
            return;
        self->passEndHeard();
        if (self && self->hasItem())
            Q_EMIT self->repeated();
    });
}

void GstNetworkPlayer::checkRepeatHeard()
{
    if (!hasItem() || m_status != Status::Ready) {
        m_repeatWatch->stop();
        return;
    }
    const double at = position();
    const double back = std::isfinite(m_duration) ? std::min(0.5, m_duration / 4.0) : 0.5;
    if (std::isfinite(at) && at >= m_repeatLast - back) {
        m_repeatLast = std::max(m_repeatLast, at);
        return;
    }
    m_repeatWatch->stop();
    QPointer<GstNetworkPlayer> self(this);
    passEndHeard();
    if (self && hasItem())
        Q_EMIT repeated();
}

bool GstNetworkPlayer::hasWholeFile() const
{
    return hasItem() && m_pipeline && m_pipeline->sourceComplete.load();
}

qint64 GstNetworkPlayer::serverClock() const
{
    if (!m_pipeline || !m_pipeline->serverClock)
        return -1;
    const GstClockTime now = gst_clock_get_internal_time(m_pipeline->serverClock);
    return GST_CLOCK_TIME_IS_VALID(now) ? qint64(now) : -1;
}

void GstNetworkPlayer::startHearing()
{
    m_flowing = true;
    m_heardSince.start();
}

void GstNetworkPlayer::stopHearing()
{
    if (m_flowing && m_pipeline && m_pipeline->serverClock) {
        const double raw = heardPosition();
        const double heard = raw < 0.0 ? raw : position();
        if (std::isfinite(heard))
            m_heardFrom = heard;
    }
    m_flowing = false;
    m_heardSince.invalidate();
}

void GstNetworkPlayer::setVolume(float volume)
{
    if (!std::isfinite(volume))
        return;
    volume = std::clamp(volume, 0.0f, 1.0f);
    if (volume == m_volume)
        return;
    m_volume = volume;
    followVolume();
}

float GstNetworkPlayer::gainAimed() const
{
    return m_muted ? 0.0f : m_volume;
}

// Fades change the volume in steps (every 25 ms, or every 200 ms in a crossfade); each change
// glides into the next, with no step between. Before the first play the pre-roll takes it as it
// stands; after a pause the gain stays at silence until the sound runs again.
void GstNetworkPlayer::followVolume()
{
    if (m_pipeline && (m_running || !m_ran))
        m_pipeline->gain.follow(gainAimed());
}

void GstNetworkPlayer::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    followVolume();
}

void GstNetworkPlayer::play()
{
    // At its end the player stays there until it is sent back to the start.
    if (!hasItem() || m_playRequested || m_status == Status::Failed || m_atEnd)
        return;
    m_playRequested = true;
    settle();
}

void GstNetworkPlayer::pause()
{
    if (!hasItem() || !m_playRequested)
        return;
    m_playRequested = false;
    settle();
}

void GstNetworkPlayer::preroll()
{
    // Loading itself pre-rolls to paused and fills the forward buffer, after which play() starts
    // at once; this only puts back a pipeline that was taken below paused.
    if (!hasItem() || m_status == Status::Failed || !m_pipeline->playbin)
        return;
    GstState current = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(m_pipeline->playbin, &current, &pending, 0);
    if (current < GST_STATE_PAUSED && pending < GST_STATE_PAUSED)
        gst_element_set_state(m_pipeline->playbin, GST_STATE_PAUSED);
}

void GstNetworkPlayer::seekToZero(SeekCompletion completion)
{
    if (!completion)
        completion = [](bool) {};
    // An overtaken seek reports that it did not finish.
    if (m_seekCompletion) {
        SeekCompletion overtaken = std::exchange(m_seekCompletion, {});
        QMetaObject::invokeMethod(
            this, [overtaken] { overtaken(false); }, Qt::QueuedConnection);
    }
    if (!hasItem() || m_status == Status::Failed || !m_pipeline->playbin) {
        QMetaObject::invokeMethod(
            this, [completion] { completion(false); }, Qt::QueuedConnection);
        return;
    }
    m_seekCompletion = std::move(completion);
    m_atEnd = false;
    stopDraining();
    if (m_seek == Seek::Sent || m_seek == Seek::InFlight) {
        // The running flush answers for the newer request as well.
        return;
    }
    m_seek = Seek::Queued;
    GstState current = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    const GstStateChangeReturn change =
        gst_element_get_state(m_pipeline->playbin, &current, &pending, 0);
    if (m_status == Status::Ready && change != GST_STATE_CHANGE_ASYNC)
        startSeek();
    else
        settle();
}

void GstNetworkPlayer::startSeek()
{
    m_seek = Seek::Sent;
    QPointer<GstNetworkPlayer> self(this);
    settle();
    if (!self || !hasItem())
        return;
    gst_bus_post(m_pipeline->bus,
                 gst_message_new_application(GST_OBJECT(m_pipeline->playbin),
                                             gst_structure_new(seekMarkerName, "serial", G_TYPE_INT,
                                                               ++m_seekSerial, nullptr)));
    if (!gst_element_seek_simple(m_pipeline->playbin, GST_FORMAT_TIME,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0)) {
        qCDebug(lcMedia) << "seek to zero refused for" << m_url;
        m_seek = Seek::None;
        SeekCompletion refused = std::exchange(m_seekCompletion, {});
        QMetaObject::invokeMethod(
            this, [refused] { refused(false); }, Qt::QueuedConnection);
        settle();
        return;
    }
    // The flush dropped whatever the sound server still held, and a pass queued next with it.
    m_pipeline->nextPassQueued = false;
    m_passEndWatch->stop();
    m_heardFrom = 0.0;
    m_pausedAt = notANumber;
}

void GstNetworkPlayer::onSeekMarker(int serial)
{
    if (m_seek == Seek::Sent && serial == m_seekSerial)
        m_seek = Seek::InFlight;
}

void GstNetworkPlayer::finishSeek(bool finished)
{
    m_seek = Seek::None;
    if (SeekCompletion completion = std::exchange(m_seekCompletion, {}))
        completion(finished);
}

GstNetworkPlayer::~GstNetworkPlayer()
{
    teardown();
}

void GstNetworkPlayer::clear()
{
    if (!hasItem())
        return;
    teardown();
    m_playRequested = false;
    m_timeControlStatus = TimeControlStatus::Paused;
    m_likelyToKeepUp = false;
}

void GstNetworkPlayer::teardown()
{
    if (!m_pipeline)
        return;
    m_bufferingThrottle->stop();
    m_sourceQuietWatch->stop();
    m_quietPlayFrom = 0;
    m_flowWatch->stop();
    m_quietWatch->stop();
    m_repeatWatch->stop();
    m_passEndWatch->stop();
    m_quieting = false;
    m_running = false;
    m_pausedAt = notANumber;
    stopDraining();
    m_flowing = false;
    std::unique_ptr<Pipeline> pipeline = std::move(m_pipeline);
    GstState current = GST_STATE_VOID_PENDING;
    if (pipeline->playbin)
        gst_element_get_state(pipeline->playbin, &current, nullptr, 0);
    const double held = heldBeyondGain();
    if (current == GST_STATE_PLAYING && !m_atEnd && !pipeline->gain.quietHeard(held)) {
        // Cut off, the sound would click: it glides out first, heard to its end by the time
        // the pipeline stops. Nothing of it reaches this player any more.
        if (pipeline->watch) {
            g_source_remove(pipeline->watch);
            pipeline->watch = 0;
        }
        pipeline->repeating = false;
        const GainStage gain = pipeline->gain;
        std::shared_ptr<Pipeline> ending(pipeline.release());
        stopQuietly(gain, held, [ending]() mutable {
            ending.reset();
            handBackFreedMemorySoon();
        });
    } else {
        pipeline.reset();
        handBackFreedMemorySoon();
    }
    m_seek = Seek::None;
    if (m_seekCompletion) {
        SeekCompletion dropped = std::exchange(m_seekCompletion, {});
        QMetaObject::invokeMethod(
            this, [dropped] { dropped(false); }, Qt::QueuedConnection);
    }
}

NetworkPlayerFactory networkPlayerFactory(AddressRule redirects, const QString &streamName)
{
    return [redirects = std::move(redirects), streamName](
               const QUrl &url, double forwardBufferSeconds) -> std::unique_ptr<NetworkPlayer> {
        GstNetworkPlayer::Options options;
        options.forwardBufferSeconds = forwardBufferSeconds;
        options.redirects = redirects;
        options.streamName = streamName;
        return std::make_unique<GstNetworkPlayer>(url, options);
    };
}

NetworkPlayerFactory defaultNetworkPlayerFactory()
{
    return networkPlayerFactory({});
}
