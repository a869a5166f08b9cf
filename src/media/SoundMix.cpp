#include "media/SoundMix.h"

#include "common/Logging.h"
#include "media/DesktopSink.h"
#include "media/ServerStream.h"
#include "media/StreamingPriority.h"

#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/audio/gstaudiobasesink.h>
#include <gst/audio/streamvolume.h>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int mixRate = 48000;
constexpr int mixChannels = 2;
// The mix is made 20 ms at a time, as the stream asks for it.
constexpr quint64 chunkFrames = mixRate / 50;
static_assert(chunkFrames <= ServerStream::maxFillFrames);
// What the stream holds at the sound server, written 20 ms at a time: a change is heard this
// much later, and the threads that make and carry the mix run ahead of other work, so this is
// enough on a busy machine too.
constexpr gint64 serverHeldMicroseconds = 100'000;
constexpr gint64 serverPieceMicroseconds = 20'000;
// What each sound's sink holds ahead of the mix, topped up 100 ms at a time: a sink waiting for
// room wakes ten times a second, not with every piece of the mix. The gain is applied as the mix
// takes the samples, so what is held here delays no change; it is what a sound has to come
// through a busy moment, or a pass being fetched again over the network, without a hole.
constexpr gint64 inputHeldMicroseconds = 2'000'000;
constexpr quint64 refillFrames = mixRate / 10;
// The stream is corked this long after the last sound paused (what it still holds is silent
// by then), and closed this long after the last sink has gone.
constexpr guint corkAfterMs = 2000;
constexpr guint closeAfterMs = 3000;
// How much of what was mixed each sound remembers, to tell where what is heard stands.
constexpr size_t heardChunksKept = 300;

// What the stream holds and in what pieces, in microseconds; ORVANE_MIX_HELD_MS and
// ORVANE_MIX_PIECE_MS set them in milliseconds for measuring.
gint64 fromEnvironment(const char *name, gint64 fallback, int lowestMs, int highestMs)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(name, &ok);
    return ok && ms >= lowestMs && ms <= highestMs ? gint64(ms) * 1000 : fallback;
}

// In frames; ORVANE_MIX_INPUT_MS sets it in milliseconds for measuring.
quint64 inputFrames()
{
    static const quint64 frames = quint64(
        fromEnvironment("ORVANE_MIX_INPUT_MS", inputHeldMicroseconds, 200, 10000) * mixRate /
        1'000'000);
    return frames;
}

// One sound on its way into the mix: what its sink has handed over and the mix not yet taken,
// and where each piece of it stands in its own stream. Shared by the sink's streaming thread,
// the mix's thread and whoever asks the sink its position.
struct Input
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<float> ring = std::vector<float>(size_t(inputFrames()) * mixChannels);
    quint64 readAt = 0; // in frames, modulo the ring's length
    quint64 fill = 0;
    quint64 written = 0;  // frames handed over since the last flush
    quint64 consumed = 0; // frames the mix has taken since then
    // Where in its stream the frame handed over as `frame` stands.
    struct Mark
    {
        quint64 frame;
        GstClockTime time;
    };
    std::deque<Mark> marks;
    // Which frames of the mix carried which part of the stream.
    struct Mixed
    {
        quint64 mixFrame;
        GstClockTime time;
        quint64 frames;
    };
    std::deque<Mixed> mixed;
    bool playing = false;
    // Set while the base class asks a waiting render or end to let go: a pause or a flush.
    bool unlocked = false;
    GainStage gain{1.0f};

    void clear()
    {
        readAt = fill = written = consumed = 0;
        marks.clear();
        mixed.clear();
    }

    // Where the frame the mix takes next stands in the stream; NONE when unknown.
    GstClockTime nextTime() const
    {
        if (marks.empty() || !GST_CLOCK_TIME_IS_VALID(marks.front().time))
            return GST_CLOCK_TIME_NONE;
        return marks.front().time +
               gst_util_uint64_scale(consumed - marks.front().frame, GST_SECOND, mixRate);
    }

    // Adds up to `frames` frames of this sound, with its gain, to `out` as mix frame `mixFrame`.
    void mixInto(float *out, quint64 frames, quint64 mixFrame, std::vector<float> &scratch)
    {
        std::unique_lock<std::mutex> guard(lock);
        if (!playing || fill == 0)
            return;
        const quint64 take = std::min(frames, fill);
        while (marks.size() > 1 && marks[1].frame <= consumed)
            marks.pop_front();
        mixed.push_back({mixFrame, nextTime(), take});
        if (mixed.size() > heardChunksKept)
            mixed.pop_front();
        scratch.resize(size_t(take) * mixChannels);
        const quint64 first = std::min(take, inputFrames() - readAt);
        std::memcpy(scratch.data(), ring.data() + readAt * mixChannels,
                    size_t(first) * mixChannels * sizeof(float));
        if (take > first)
            std::memcpy(scratch.data() + first * mixChannels, ring.data(),
                        size_t(take - first) * mixChannels * sizeof(float));
        const bool roomBefore = inputFrames() - fill >= refillFrames;
        readAt = (readAt + take) % inputFrames();
        fill -= take;
        consumed += take;
        const bool roomNow = inputFrames() - fill >= refillFrames;
        guard.unlock();
        if (roomNow && !roomBefore)
            changed.notify_all();
        gain.applyMixed(scratch.data(), long(take), mixChannels, mixRate);
        const size_t count = size_t(take) * mixChannels;
        for (size_t i = 0; i < count; ++i)
            out[i] += scratch[i];
    }
};

using InputPtr = std::shared_ptr<Input>;

// The one stream to the sound server, and the mix that feeds it.
class Output
{
public:
    static Output &instance()
    {
        // Never destroyed: the stream closes with the process.
        static auto *output = new Output;
        return *output;
    }

    bool attach(const InputPtr &input);
    void detach(const InputPtr &input);
    void playingChanged(bool playing);
    // Frames of the mix heard so far, as far as can be told.
    quint64 heardFrame() const;
    double heldAtMost() const
    {
        return double(m_held + m_piece) / 1e6 + double(chunkFrames) / mixRate + 0.03;
    }

private:
    bool open();
    bool openPipeline();
    void close();
    void setRunning(bool running);
    void mix(float *out, quint64 frames);
    void schedule(guint ms, bool closing);
    static void onNeedData(GstAppSrc *source, guint, gpointer data);
    static void onSinkChildAdded(GstBin *, GstBin *, GstElement *element, gpointer data);
    void render(GstAppSrc *source);

    gint64 m_held = fromEnvironment("ORVANE_MIX_HELD_MS", serverHeldMicroseconds, 40, 2000);
    gint64 m_piece = fromEnvironment("ORVANE_MIX_PIECE_MS", serverPieceMicroseconds, 5, 500);
    // Guards the stream and the timers; never taken while mixing.
    std::recursive_mutex m_stateLock;
    // The stream is written to the sound server directly where there is one; otherwise through
    // a pipeline to whatever sink the desktop has.
    bool m_open = false;
    GstElement *m_pipeline = nullptr;
    // What renders the stream, read by heardFrame() on any thread.
    mutable std::mutex m_rendererLock;
    std::unique_ptr<ServerStream> m_server;
    GstElement *m_renderer = nullptr;
    bool m_running = false;
    int m_playing = 0;
    guint m_timer = 0;

    // Guards the sounds in the mix.
    std::mutex m_inputsLock;
    std::vector<InputPtr> m_inputs;
    std::vector<float> m_scratch;

    std::atomic<quint64> m_mixed{0};
};

bool Output::attach(const InputPtr &input)
{
    // Under the state's lock, so that the stream cannot close between opening and joining it.
    const std::lock_guard<std::recursive_mutex> state(m_stateLock);
    if (!m_open && !open())
        return false;
    const std::lock_guard<std::mutex> guard(m_inputsLock);
    // A stream about to close is corked instead; a sound that plays uncorks it.
    if (m_timer && m_inputs.empty())
        schedule(corkAfterMs, false);
    m_inputs.push_back(input);
    return true;
}

void Output::detach(const InputPtr &input)
{
    bool last = false;
    {
        const std::lock_guard<std::mutex> guard(m_inputsLock);
        std::erase(m_inputs, input);
        last = m_inputs.empty();
    }
    if (last)
        schedule(closeAfterMs, true);
}

void Output::playingChanged(bool playing)
{
    const std::lock_guard<std::recursive_mutex> state(m_stateLock);
    m_playing = std::max(0, m_playing + (playing ? 1 : -1));
    if (playing) {
        if (m_timer) {
            g_source_remove(m_timer);
            m_timer = 0;
        }
        if (m_open && !m_running)
            setRunning(true);
    } else if (m_playing == 0) {
        schedule(corkAfterMs, false);
    }
}

void Output::schedule(guint ms, bool closing)
{
    const std::lock_guard<std::recursive_mutex> state(m_stateLock);
    if (m_timer)
        g_source_remove(m_timer);
    // The timer runs on the application's main loop, which also handles every bus.
    auto *closingFlag = new bool(closing);
    m_timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        [](gpointer data) -> gboolean {
            Output &self = instance();
            const bool closing = *static_cast<bool *>(data);
            const std::lock_guard<std::recursive_mutex> state(self.m_stateLock);
            self.m_timer = 0;
            bool idle = false;
            {
                const std::lock_guard<std::mutex> guard(self.m_inputsLock);
                idle = self.m_inputs.empty();
            }
            if (closing && idle) {
                self.close();
            } else if (self.m_playing == 0 && self.m_open && self.m_running) {
                self.setRunning(false);
            }
            return G_SOURCE_REMOVE;
        },
        closingFlag, [](gpointer data) { delete static_cast<bool *>(data); });
}

void Output::onSinkChildAdded(GstBin *, GstBin *, GstElement *element, gpointer data)
{
    auto *self = static_cast<Output *>(data);
    DesktopSink::setUp(element, DesktopSink::mixedStreamName);
    if (!DesktopSink::isAudioSink(element))
        return;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "sync"))
        g_object_set(element, "sync", FALSE, nullptr);
    if (GST_IS_STREAM_VOLUME(element) &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(element), "buffer-time"))
        g_object_set(element, "buffer-time", self->m_held, "latency-time", self->m_piece, nullptr);
}

void Output::setRunning(bool running)
{
    m_running = running;
    if (m_server)
        m_server->setCorked(!running);
    else if (m_pipeline)
        gst_element_set_state(m_pipeline, running ? GST_STATE_PLAYING : GST_STATE_PAUSED);
}

bool Output::open()
{
    m_mixed = 0;
    m_running = m_playing > 0;
    // ORVANE_MIX_OUTPUT=pipeline takes the road for desktops without a sound server, to measure.
    static const bool pipelineOnly = qgetenv("ORVANE_MIX_OUTPUT") == "pipeline";
    if (!pipelineOnly) {
        ServerStream::Settings settings;
        settings.rate = mixRate;
        settings.channels = mixChannels;
        settings.heldMicroseconds = m_held;
        settings.pieceMicroseconds = m_piece;
        settings.corked = !m_running;
        auto server =
            ServerStream::open(settings, [this](float *out, quint64 frames) { mix(out, frames); });
        if (server) {
            StreamingPriority::raiseServerClient();
            {
                const std::lock_guard<std::mutex> guard(m_rendererLock);
                m_server = std::move(server);
            }
            m_open = true;
            qCDebug(lcMedia) << "mix: stream opened at the sound server";
            return true;
        }
    }
    return openPipeline();
}

bool Output::openPipeline()
{
    GstElement *pipeline = gst_pipeline_new("orvane-mix");
    GstElement *source = gst_element_factory_make("appsrc", nullptr);
    GstElement *sink = gst_element_factory_make("autoaudiosink", nullptr);
    if (!pipeline || !source || !sink) {
        qCWarning(lcMedia) << "mix: an element is missing";
        for (GstElement *e : {pipeline, source, sink}) {
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        }
        return false;
    }
    if (GST_IS_BIN(sink))
        g_signal_connect(sink, "deep-element-added", G_CALLBACK(onSinkChildAdded), this);
    gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
    gst_element_link(source, sink);

    GstAudioInfo info;
    gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_F32, mixRate, mixChannels, nullptr);
    GstCaps *caps = gst_audio_info_to_caps(&info);
    g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "stream-type",
                 GST_APP_STREAM_TYPE_STREAM, "is-live", FALSE, "block", FALSE, "emit-signals",
                 FALSE, "max-bytes", guint64(chunkFrames * mixChannels * sizeof(float)), nullptr);
    gst_caps_unref(caps);
    GstAppSrcCallbacks callbacks = {};
    callbacks.need_data = &Output::onNeedData;
    gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, this, nullptr);
    StreamingPriority::watch(pipeline);

    if (gst_element_set_state(pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        qCDebug(lcMedia) << "mix: the sound server cannot be reached";
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return false;
    }
    StreamingPriority::raiseServerClient();
    GstElement *renderer = GST_IS_BIN(sink)
                               ? gst_bin_get_by_interface(GST_BIN(sink), GST_TYPE_STREAM_VOLUME)
                               : GST_ELEMENT(gst_object_ref(sink));
    {
        const std::lock_guard<std::mutex> guard(m_rendererLock);
        m_renderer = renderer;
    }
    m_pipeline = pipeline;
    m_open = true;
    gst_element_set_state(pipeline, m_running ? GST_STATE_PLAYING : GST_STATE_PAUSED);
    qCDebug(lcMedia) << "mix: stream opened";
    return true;
}

void Output::close()
{
    if (!m_open)
        return;
    GstElement *renderer = nullptr;
    std::unique_ptr<ServerStream> server;
    {
        const std::lock_guard<std::mutex> guard(m_rendererLock);
        renderer = std::exchange(m_renderer, nullptr);
        server = std::move(m_server);
    }
    server.reset();
    if (GstElement *pipeline = std::exchange(m_pipeline, nullptr)) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    if (renderer)
        gst_object_unref(renderer);
    m_open = false;
    m_running = false;
    qCDebug(lcMedia) << "mix: stream closed";
}

void Output::onNeedData(GstAppSrc *source, guint, gpointer data)
{
    static_cast<Output *>(data)->render(source);
}

void Output::render(GstAppSrc *source)
{
    const quint64 frames = chunkFrames;
    GstBuffer *buffer =
        gst_buffer_new_allocate(nullptr, gsize(frames * mixChannels) * sizeof(float), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    auto *out = reinterpret_cast<float *>(map.data);
    std::memset(out, 0, map.size);
    const quint64 mixFrame = m_mixed.load();
    mix(out, frames);
    gst_buffer_unmap(buffer, &map);
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(mixFrame, GST_SECOND, mixRate);
    GST_BUFFER_DURATION(buffer) =
        gst_util_uint64_scale(mixFrame + frames, GST_SECOND, mixRate) - GST_BUFFER_PTS(buffer);
    GST_BUFFER_OFFSET(buffer) = mixFrame;
    gst_app_src_push_buffer(source, buffer);
}

void Output::mix(float *out, quint64 frames)
{
    const quint64 mixFrame = m_mixed.load();
    {
        const std::lock_guard<std::mutex> guard(m_inputsLock);
        for (const InputPtr &input : m_inputs)
            input->mixInto(out, frames, mixFrame, m_scratch);
    }
    m_mixed = mixFrame + frames;
}

quint64 Output::heardFrame() const
{
    // The mix is made only as the stream asks for it: what is in flight is what the sound server
    // holds of the stream, as it reports, and (through a pipeline) the piece on its way. Without
    // a report, the most it holds.
    const std::lock_guard<std::mutex> guard(m_rendererLock);
    if (m_server)
        return m_server->heardFrames();
    const quint64 mixed = m_mixed.load();
    auto held = quint64(double(m_held + m_piece) / 1e6 * mixRate) + chunkFrames;
    if (m_renderer && GST_IS_AUDIO_BASE_SINK(m_renderer) &&
        GST_AUDIO_BASE_SINK(m_renderer)->ringbuffer)
        held =
            gst_audio_ring_buffer_delay(GST_AUDIO_BASE_SINK(m_renderer)->ringbuffer) + chunkFrames;
    return mixed > held ? mixed - held : 0;
}

} // namespace

// The sink element through which one sound enters the mix.

struct OrvaneMixSink
{
    GstBaseSink parent;
    InputPtr *input;
};

struct OrvaneMixSinkClass
{
    GstBaseSinkClass parent_class;
};

G_DEFINE_TYPE(OrvaneMixSink, orvane_mix_sink, GST_TYPE_BASE_SINK)

namespace {

Input &inputOf(gpointer sink)
{
    return **reinterpret_cast<OrvaneMixSink *>(sink)->input;
}

// Whether the mix takes this sound; the count of sounds that play changes with it.
void setPlaying(Input &input, bool playing)
{
    {
        const std::lock_guard<std::mutex> guard(input.lock);
        if (input.playing == playing)
            return;
        input.playing = playing;
    }
    input.changed.notify_all();
    Output::instance().playingChanged(playing);
}

GstStateChangeReturn mixSinkChangeState(GstElement *element, GstStateChange transition)
{
    auto *self = reinterpret_cast<OrvaneMixSink *>(element);
    Input &input = **self->input;
    switch (transition) {
    case GST_STATE_CHANGE_NULL_TO_READY:
        if (!Output::instance().attach(*self->input)) {
            GST_ELEMENT_ERROR(element, RESOURCE, OPEN_WRITE,
                              ("The sound server cannot be reached."), (nullptr));
            return GST_STATE_CHANGE_FAILURE;
        }
        break;
    // Both before the base class acts, which renders only while it plays and holds its lock
    // while it does: a render that waits for room in the mix sees a pause coming and waits
    // for play as the base class does, and sees play before it can be woken by it.
    case GST_STATE_CHANGE_PAUSED_TO_PLAYING:
        setPlaying(input, true);
        break;
    case GST_STATE_CHANGE_PLAYING_TO_PAUSED:
        setPlaying(input, false);
        break;
    default:
        break;
    }
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(orvane_mix_sink_parent_class)->change_state(element, transition);
    switch (transition) {
    case GST_STATE_CHANGE_PAUSED_TO_PLAYING:
        if (result == GST_STATE_CHANGE_FAILURE)
            setPlaying(input, false);
        break;
    case GST_STATE_CHANGE_PAUSED_TO_READY: {
        setPlaying(input, false);
        const std::lock_guard<std::mutex> guard(input.lock);
        input.clear();
        break;
    }
    case GST_STATE_CHANGE_READY_TO_NULL:
        Output::instance().detach(*self->input);
        break;
    case GST_STATE_CHANGE_NULL_TO_READY:
        if (result == GST_STATE_CHANGE_FAILURE)
            Output::instance().detach(*self->input);
        break;
    default:
        break;
    }
    return result;
}

GstFlowReturn mixSinkRender(GstBaseSink *sink, GstBuffer *buffer)
{
    Input &input = inputOf(sink);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_FLOW_ERROR;
    const auto *samples = reinterpret_cast<const float *>(map.data);
    const quint64 frames = map.size / (sizeof(float) * mixChannels);
    GstClockTime time = GST_BUFFER_PTS(buffer);
    if (GST_CLOCK_TIME_IS_VALID(time))
        time = gst_segment_to_stream_time(&sink->segment, GST_FORMAT_TIME, time);

    GstFlowReturn result = GST_FLOW_OK;
    quint64 done = 0;
    bool marked = false;
    while (done < frames) {
        std::unique_lock<std::mutex> guard(input.lock);
        if (input.unlocked) {
            // A pause as much as a flush lets go of a waiting render: wait in preroll as the
            // base class asks, which ends at once in a flush. Answering a pause with FLUSHING
            // would stop the stream's thread with the pause left unfinished.
            guard.unlock();
            result = gst_base_sink_wait_preroll(sink);
            if (result != GST_FLOW_OK)
                break;
            continue;
        }
        if (!marked) {
            marked = true;
            input.marks.push_back({input.written, time});
        }
        // Room for the rest of the piece, or for a refill.
        const quint64 wanted = std::min(frames - done, refillFrames);
        if (inputFrames() - input.fill < wanted) {
            if (!input.playing) {
                // Paused with the sink full: wait for play, as any sink does.
                guard.unlock();
                result = gst_base_sink_wait_preroll(sink);
                if (result != GST_FLOW_OK)
                    break;
                continue;
            }
            input.changed.wait_for(guard, std::chrono::milliseconds(200));
            continue;
        }
        const quint64 room = inputFrames() - input.fill;
        const quint64 writeAt = (input.readAt + input.fill) % inputFrames();
        const quint64 count = std::min({frames - done, room, inputFrames() - writeAt});
        std::memcpy(input.ring.data() + writeAt * mixChannels, samples + done * mixChannels,
                    size_t(count) * mixChannels * sizeof(float));
        input.fill += count;
        input.written += count;
        done += count;
    }
    gst_buffer_unmap(buffer, &map);
    return result;
}

// Where what is heard stands in the stream; NONE when nothing has been mixed yet.
GstClockTime heardTime(Input &input)
{
    const quint64 heard = Output::instance().heardFrame();
    const std::lock_guard<std::mutex> guard(input.lock);
    const Input::Mixed *at = nullptr;
    for (auto it = input.mixed.rbegin(); it != input.mixed.rend(); ++it) {
        if (it->mixFrame <= heard) {
            at = &*it;
            break;
        }
    }
    if (!at && !input.mixed.empty())
        at = &input.mixed.front();
    if (!at || !GST_CLOCK_TIME_IS_VALID(at->time))
        return input.nextTime();
    const quint64 into =
        at->mixFrame <= heard ? std::min(heard - at->mixFrame, at->frames) : quint64(0);
    return at->time + gst_util_uint64_scale(into, GST_SECOND, mixRate);
}

gboolean mixSinkQuery(GstElement *element, GstQuery *query)
{
    auto *sink = GST_BASE_SINK(element);
    if (GST_QUERY_TYPE(query) == GST_QUERY_POSITION) {
        GstFormat format = GST_FORMAT_UNDEFINED;
        gst_query_parse_position(query, &format, nullptr);
        if (format == GST_FORMAT_TIME) {
            const GstClockTime time = heardTime(inputOf(sink));
            if (GST_CLOCK_TIME_IS_VALID(time)) {
                gst_query_set_position(query, GST_FORMAT_TIME, gint64(time));
                return TRUE;
            }
        }
    }
    return GST_ELEMENT_CLASS(orvane_mix_sink_parent_class)->query(element, query);
}

// The end of the stream is let on once it has been heard.
bool heardToEnd(GstBaseSink *sink)
{
    Input &input = inputOf(sink);
    for (;;) {
        std::unique_lock<std::mutex> guard(input.lock);
        if (input.unlocked) {
            guard.unlock();
            if (gst_base_sink_wait_preroll(sink) != GST_FLOW_OK)
                return false;
            continue;
        }
        const quint64 end =
            input.mixed.empty() ? 0 : input.mixed.back().mixFrame + input.mixed.back().frames;
        if (input.fill == 0) {
            guard.unlock();
            if (Output::instance().heardFrame() >= end)
                return true;
            guard.lock();
        }
        if (!input.playing) {
            guard.unlock();
            if (gst_base_sink_wait_preroll(sink) != GST_FLOW_OK)
                return false;
            continue;
        }
        input.changed.wait_for(guard, std::chrono::milliseconds(10));
    }
}

gboolean mixSinkEvent(GstBaseSink *sink, GstEvent *event)
{
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS:
        // Let go by a flush (a seek, the pipeline stopping), the end never comes: the base
        // class would wait in its preroll for it with the stream held.
        if (!heardToEnd(sink)) {
            gst_event_unref(event);
            return FALSE;
        }
        break;
    case GST_EVENT_FLUSH_STOP: {
        Input &input = inputOf(sink);
        const std::lock_guard<std::mutex> guard(input.lock);
        input.clear();
        break;
    }
    default:
        break;
    }
    return GST_BASE_SINK_CLASS(orvane_mix_sink_parent_class)->event(sink, event);
}

gboolean mixSinkUnlock(GstBaseSink *sink)
{
    Input &input = inputOf(sink);
    {
        const std::lock_guard<std::mutex> guard(input.lock);
        input.unlocked = true;
    }
    input.changed.notify_all();
    return TRUE;
}

gboolean mixSinkUnlockStop(GstBaseSink *sink)
{
    Input &input = inputOf(sink);
    const std::lock_guard<std::mutex> guard(input.lock);
    input.unlocked = false;
    return TRUE;
}

void mixSinkFinalize(GObject *object)
{
    auto *self = reinterpret_cast<OrvaneMixSink *>(object);
    delete self->input;
    self->input = nullptr;
    G_OBJECT_CLASS(orvane_mix_sink_parent_class)->finalize(object);
}

} // namespace

static void orvane_mix_sink_class_init(OrvaneMixSinkClass *klass)
{
    auto *objectClass = G_OBJECT_CLASS(klass);
    auto *elementClass = GST_ELEMENT_CLASS(klass);
    auto *sinkClass = GST_BASE_SINK_CLASS(klass);
    objectClass->finalize = mixSinkFinalize;
    elementClass->change_state = mixSinkChangeState;
    sinkClass->render = mixSinkRender;
    elementClass->query = mixSinkQuery;
    sinkClass->event = mixSinkEvent;
    sinkClass->unlock = mixSinkUnlock;
    sinkClass->unlock_stop = mixSinkUnlockStop;
    gst_element_class_set_static_metadata(elementClass, "Orvane mix input", "Sink/Audio",
                                          "Hands one sound to the program's mix",
                                          "Orvane developers");
    GstAudioInfo info;
    gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_F32, mixRate, mixChannels, nullptr);
    GstCaps *caps = gst_audio_info_to_caps(&info);
    gst_element_class_add_pad_template(
        elementClass, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);
}

static void orvane_mix_sink_init(OrvaneMixSink *self)
{
    self->input = new InputPtr(std::make_shared<Input>());
    // The mix keeps time: what is handed over waits for room in it.
    gst_base_sink_set_sync(GST_BASE_SINK(self), FALSE);
}

namespace SoundMix {

bool enabled()
{
    static const bool mixed = qgetenv("ORVANE_SOUND_MIX") != "separate";
    return mixed;
}

GstElement *makeSink(const GainStage &gain)
{
    auto *sink = static_cast<OrvaneMixSink *>(g_object_new(orvane_mix_sink_get_type(), nullptr));
    GainStage shared = gain;
    shared.applyAtMix();
    (*sink->input)->gain = shared;
    return GST_ELEMENT(sink);
}

bool isMixSink(GstElement *element)
{
    return element && G_TYPE_CHECK_INSTANCE_TYPE(element, orvane_mix_sink_get_type());
}

double heldAtMost()
{
    return Output::instance().heldAtMost();
}

} // namespace SoundMix
