#include "media/GainStage.h"

#include "media/MixFade.h"

#include "common/Logging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <utility>

struct GainStage::State
{
    // Asked on the main thread, taken over by the streaming thread with its next buffer.
    std::mutex lock;
    float asked = 1.0f;
    double askedSeconds = 0.0;
    bool pending = false;
    float target = 1.0f; // the last value asked, for the main thread
    QElapsedTimer sinceFollowed; // the main thread's own

    // The streaming thread's own.
    double current = 1.0;
    double from = 1.0;
    double to = 1.0;
    gint64 total = 0; // frames of the glide under way, 0 when none
    gint64 done = 0;
    int rate = 0;
    int channels = 0;
    bool floats = false;
    bool started = false;

    // Whether the gain is applied where the sound is mixed (applyMixed()) and not on a pad.
    std::atomic<bool> atMix{false};

    // When everything that leaves here has been silent since, on GLib's monotonic clock
    // (microseconds); -1 while sound passes.
    std::atomic<gint64> quietFrom{-1};

    void take()
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!pending)
            return;
        pending = false;
        // Before any sound has passed there is nothing to glide from: the first sound rises to
        // the value asked (begin()).
        if (!started) {
            current = from = to = asked;
            total = 0;
            return;
        }
        from = current;
        to = asked;
        total = std::max<gint64>(1, std::llround(askedSeconds * std::max(rate, 1)));
        done = 0;
    }

    // The first sound rises from silence to the gain over a cut's length: a sound that begins
    // mid-waveform (a track cut into, a voice's first call) would otherwise start with a step.
    void begin()
    {
        started = true;
        if (current <= 0.0)
            return;
        from = 0.0;
        to = current;
        current = 0.0;
        total = std::max<gint64>(1, std::llround(GainStage::cutSeconds * std::max(rate, 1)));
        done = 0;
    }
    double next()
    {
        if (total == 0)
            return current;
        ++done;
        if (done >= total) {
            total = 0;
            current = to;
        } else {
            const double x = double(done) / double(total);
            current = from + (to - from) * (1.0 - std::cos(std::numbers::pi * x)) / 2.0;
        }
        return current;
    }

    // Applies the gain to `frames` interleaved frames as they are handed on (take() first).
    void apply(float *samples, gint64 frames)
    {
        if (total == 0 && current == 1.0) {
            quietFrom = -1;
            return;
        }
        if (total == 0 && current == 0.0) {
            std::memset(samples, 0, size_t(frames * channels) * sizeof(float));
            noteQuiet(0);
            return;
        }
        if (total == 0) {
            const auto g = float(current);
            const gint64 count = frames * channels;
            for (gint64 i = 0; i < count; ++i)
                samples[i] *= g;
            quietFrom = -1;
            return;
        }
        gint64 quietAt = -1;
        for (gint64 i = 0; i < frames; ++i) {
            const double gain = next();
            if (gain == 0.0 && total == 0) {
                if (quietAt < 0)
                    quietAt = i;
            } else {
                quietAt = -1;
            }
            const auto g = float(gain);
            for (int c = 0; c < channels; ++c)
                samples[i * channels + c] *= g;
        }
        if (quietAt >= 0) {
            noteQuiet(quietAt);
        } else {
            quietFrom = -1;
        }
    }

    // The buffer is handed on now; its frame `frame` is as far behind it as it lies in it.
    void noteQuiet(gint64 frame)
    {
        if (quietFrom.load() < 0)
            quietFrom = g_get_monotonic_time() + frame * 1'000'000 / rate;
    }
};

namespace {

using SharedState = std::shared_ptr<GainStage::State>;

// The format of what passes: the gain works only on interleaved 32-bit float.
void onEvent(GainStage::State &state, GstEvent *event)
{
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return;
    GstCaps *caps = nullptr;
    gst_event_parse_caps(event, &caps);
    GstAudioInfo info;
    if (!caps || !gst_audio_info_from_caps(&info, caps))
        return;
    state.rate = GST_AUDIO_INFO_RATE(&info);
    state.channels = GST_AUDIO_INFO_CHANNELS(&info);
    state.floats = GST_AUDIO_INFO_FORMAT(&info) == GST_AUDIO_FORMAT_F32 &&
                   GST_AUDIO_INFO_LAYOUT(&info) == GST_AUDIO_LAYOUT_INTERLEAVED;
}

GstPadProbeReturn applyGain(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    GainStage::State &state = **static_cast<SharedState *>(data);
    // Mixed sound takes its gain where it is mixed, as it is heard.
    if (state.atMix.load())
        return GST_PAD_PROBE_OK;
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        onEvent(state, GST_PAD_PROBE_INFO_EVENT(info));
        return GST_PAD_PROBE_OK;
    }
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer || !state.floats || state.rate <= 0 || state.channels <= 0)
        return GST_PAD_PROBE_OK;
    state.take();
    if (!state.started)
        state.begin();
    if (state.total == 0 && state.current == 1.0) {
        state.quietFrom = -1;
        return GST_PAD_PROBE_OK;
    }

    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE))
        return GST_PAD_PROBE_OK;
    state.apply(reinterpret_cast<float *>(map.data),
                gint64(map.size / (sizeof(float) * size_t(state.channels))));
    gst_buffer_unmap(buffer, &map);
    return GST_PAD_PROBE_OK;
}

} // namespace

GainStage::GainStage(float gain) : m_state(std::make_shared<State>())
{
    gain = std::clamp(std::isfinite(gain) ? gain : 0.0f, 0.0f, 1.0f);
    m_state->asked = gain;
    m_state->target = gain;
    m_state->current = gain;
    m_state->from = gain;
    m_state->to = gain;
}

GainStage::~GainStage() = default;

void GainStage::attach(GstPad *pad)
{
    gst_pad_add_probe(pad,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER |
                                      GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      applyGain, new SharedState(m_state),
                      [](gpointer data) { delete static_cast<SharedState *>(data); });
}

void GainStage::applyAtMix()
{
    m_state->atMix = true;
}

void GainStage::applyMixed(float *samples, long frames, int channels, int rate)
{
    State &state = *m_state;
    if (frames <= 0 || channels <= 0 || rate <= 0)
        return;
    state.rate = rate;
    state.channels = channels;
    state.floats = true;
    state.take();
    if (!state.started)
        state.begin();
    state.apply(samples, frames);
}

GstElement *GainStage::makeFilter()
{
    GstElement *bin = gst_bin_new(nullptr);
    GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement *format = gst_element_factory_make("capsfilter", nullptr);
    if (!bin || !convert || !format) {
        for (GstElement *e : {bin, convert, format}) {
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        }
        return nullptr;
    }
    GstCaps *caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING,
                                        GST_AUDIO_NE(F32), "layout", G_TYPE_STRING,
                                        "interleaved", nullptr);
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(bin), convert, format, nullptr);
    gst_element_link(convert, format);
    GstPad *in = gst_element_get_static_pad(convert, "sink");
    GstPad *out = gst_element_get_static_pad(format, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", in));
    gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
    attach(out);
    gst_object_unref(in);
    gst_object_unref(out);
    return bin;
}

void GainStage::glideTo(float gain, double seconds)
{
    gain = std::clamp(std::isfinite(gain) ? gain : 0.0f, 0.0f, 1.0f);
    const std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->asked = gain;
    m_state->askedSeconds = std::max(seconds, 0.0);
    m_state->pending = true;
    m_state->target = gain;
}

void GainStage::follow(float gain)
{
    QElapsedTimer &since = m_state->sinceFollowed;
    const double seconds = since.isValid() ? double(since.nsecsElapsed()) / 1e9 : 1.0;
    since.start();
    // A step of a ramp that says where it goes next: the volume is that ramp's gain times the
    // rest, so it heads for its share of the next value and arrives with the ramp's next step,
    // not one step after it.
    const MixFade::Heading *heading = MixFade::heading();
    if (heading && heading->gain > 0.0f && std::isfinite(gain)) {
        glideTo(gain * (heading->next / heading->gain), heading->seconds);
        return;
    }
    glideTo(gain, seconds <= longestFollowSeconds ? std::max(seconds, stepSeconds) : stepSeconds);
}

float GainStage::target() const
{
    const std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->target;
}

bool GainStage::quietHeard(double heldSeconds) const
{
    if (target() != 0.0f)
        return false;
    const gint64 quietFrom = m_state->quietFrom.load();
    return quietFrom >= 0 &&
           g_get_monotonic_time() >= quietFrom + gint64(std::max(heldSeconds, 0.0) * 1e6);
}

namespace {

// The release runs exactly once: when the sound has been heard out, or else when the wait is
// dropped (the application quitting first), so that no pipeline is left playing on what its
// owner has freed.
struct PendingRelease
{
    std::function<void()> release;

    void run()
    {
        if (std::function<void()> once = std::exchange(release, {}))
            once();
    }
    ~PendingRelease() { run(); }
};

} // namespace

bool mainLoopAtHand()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && !QCoreApplication::closingDown() && QThread::currentThread() == app->thread();
}

void stopQuietly(GainStage gain, double heldSeconds, std::function<void()> release)
{
    constexpr int pollMs = 20;
    constexpr qint64 longestWaitMs = 1500;
    gain.glideTo(0.0f, GainStage::cutSeconds);
    // Without a running application there is nothing to wait with: the sound stops at once.
    if (!mainLoopAtHand()) {
        release();
        return;
    }
    auto pending = std::make_shared<PendingRelease>();
    pending->release = std::move(release);
    auto *poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(pollMs);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, gain, heldSeconds, since, pending] {
        if (!gain.quietHeard(heldSeconds) && since->elapsed() < longestWaitMs)
            return;
        poll->stop();
        poll->deleteLater();
        qCDebug(lcMedia) << "stopped quietly after" << since->elapsed() << "ms";
        pending->run();
    });
    poll->start();
}
