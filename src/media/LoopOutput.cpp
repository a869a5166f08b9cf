#include "media/LoopOutput.h"
#include "media/StreamingPriority.h"

#include "common/Logging.h"
#include "media/DesktopSink.h"
#include "media/GainStage.h"
#include "media/GstNetworkPlayer.h"
#include "media/SoundMix.h"

#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/audio/streamvolume.h>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>

namespace {

// Frames handed to the pipeline at a time, and how many may wait in it. Fewer, larger chunks
// halve what a voice costs against 1024-frame ones. The gain is applied as a chunk leaves the
// queue, so a change is heard after the sink's own buffer.
constexpr qint64 chunkFrames = 4096;
constexpr int queuedChunks = 1;

// What the streaming thread reads while it feeds appsrc. It is set up before the pipeline leaves
// READY and only read by that thread while the pipeline plays; the buffer itself never changes.
struct Feed
{
    std::shared_ptr<const PcmBuffer> buffer;
    qint64 position = 0;   // next frame of the buffer
    quint64 framesOut = 0; // frames pushed since play(), for the time stamps
};

void pushChunk(GstAppSrc *src, Feed &feed)
{
    const PcmBuffer &pcm = *feed.buffer;
    const int channels = pcm.channelCount();
    const qint64 length = pcm.frameLength();
    const qint64 frames = chunkFrames;

    GstBuffer *buffer =
        gst_buffer_new_allocate(nullptr, gsize(frames * channels) * sizeof(float), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    auto *out = reinterpret_cast<float *>(map.data);
    // The chunk runs across the end of the loop straight into its first frame.
    for (qint64 i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = pcm.channels[size_t(c)][size_t(feed.position)];
        if (++feed.position == length)
            feed.position = 0;
    }
    gst_buffer_unmap(buffer, &map);

    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(feed.framesOut, GST_SECOND, pcm.sampleRate);
    GST_BUFFER_DURATION(buffer) =
        gst_util_uint64_scale(feed.framesOut + frames, GST_SECOND, pcm.sampleRate) -
        GST_BUFFER_PTS(buffer);
    GST_BUFFER_OFFSET(buffer) = feed.framesOut;
    feed.framesOut += quint64(frames);
    gst_app_src_push_buffer(src, buffer);
}

// autoaudiosink makes the desktop's sink inside itself; `data` is the stream's name.
void onSinkChildAdded(GstBin *, GstBin *, GstElement *element, gpointer data)
{
    DesktopSink::setUp(element, static_cast<const QByteArray *>(data)->constData());
}

void onNeedData(GstAppSrc *src, guint, gpointer data)
{
    auto *feed = static_cast<Feed *>(data);
    if (feed->buffer && feed->buffer->frameLength() > 0)
        pushChunk(src, *feed);
}

} // namespace

class GstLoopOutput final : public LoopOutput
{
public:
    GstLoopOutput(QString audioSink, const QString &streamName)
        : m_audioSink(std::move(audioSink)), m_streamName(streamName.toUtf8())
    {}
    ~GstLoopOutput() override { teardown(true); }

    void setBuffer(std::shared_ptr<const PcmBuffer> buffer) override
    {
        m_buffer = std::move(buffer);
    }
    bool start() override;
    bool isRunning() const override { return m_pipeline != nullptr; }
    void play() override;
    bool isPlaying() const override { return m_playing; }
    void stop() override { teardown(true); }
    float volume() const override { return m_volume; }
    void setVolume(float volume) override;

private:
    static gboolean onBusMessage(GstBus *, GstMessage *message, gpointer data);
    // Quietly, a sound that plays glides out before the pipeline stops.
    void teardown(bool quietly = false);

    QString m_audioSink;
    QByteArray m_streamName;
    std::shared_ptr<const PcmBuffer> m_buffer;
    float m_volume = 1.0f;
    bool m_playing = false;

    GstElement *m_pipeline = nullptr;
    GstElement *m_source = nullptr; // owned by the pipeline
    GainStage m_gain;
    // The most sound the sink holds beyond what is heard, in seconds.
    double m_heldAtMost = 0.3;
    GstBus *m_bus = nullptr;
    guint m_watch = 0;
    std::unique_ptr<Feed> m_feed;
};

bool GstLoopOutput::start()
{
    if (m_pipeline)
        return true;
    if (!GstNetworkPlayer::ensureInitialized())
        return false;

    GstElement *pipeline = gst_pipeline_new("loop-output");
    GstElement *source = gst_element_factory_make("appsrc", nullptr);
    GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement *resample = gst_element_factory_make("audioresample", nullptr);
    // The buffer's samples are float already; the gain works on them as they leave, or where
    // they are mixed.
    m_gain = GainStage(m_volume);
    GstElement *sink = nullptr;
    const bool mixed = m_audioSink.isEmpty() && SoundMix::enabled();
    if (mixed) {
        sink = SoundMix::makeSink(m_gain);
    } else if (m_audioSink.isEmpty()) {
        sink = gst_element_factory_make("autoaudiosink", nullptr);
        if (sink && GST_IS_BIN(sink))
            g_signal_connect(sink, "deep-element-added", G_CALLBACK(onSinkChildAdded),
                             &m_streamName);
    } else {
        GError *error = nullptr;
        sink = gst_parse_bin_from_description(m_audioSink.toUtf8().constData(), TRUE, &error);
        if (error) {
            qCWarning(lcMedia) << "bad audio sink" << m_audioSink << error->message;
            g_clear_error(&error);
        }
    }
    if (!pipeline || !source || !convert || !resample || !sink) {
        qCWarning(lcMedia) << "loop output: an element is missing";
        for (GstElement *e : {pipeline, source, convert, resample, sink}) {
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        }
        return false;
    }
    gst_bin_add_many(GST_BIN(pipeline), source, convert, resample, sink, nullptr);
    if (!gst_element_link_many(source, convert, resample, sink, nullptr)) {
        qCWarning(lcMedia) << "loop output: elements do not link";
        gst_object_unref(pipeline);
        return false;
    }

    m_feed = std::make_unique<Feed>();
    g_object_set(source, "format", GST_FORMAT_TIME, "stream-type", GST_APP_STREAM_TYPE_STREAM,
                 "is-live", FALSE, "block", FALSE, "emit-signals", FALSE, nullptr);
    GstAppSrcCallbacks callbacks = {};
    callbacks.need_data = &onNeedData;
    gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, m_feed.get(), nullptr);
    GstPad *out = gst_element_get_static_pad(source, "src");
    m_gain.attach(out);
    gst_object_unref(out);

    m_pipeline = pipeline;
    m_source = source;
    StreamingPriority::watch(pipeline);
    m_bus = gst_element_get_bus(pipeline);
    m_watch = gst_bus_add_watch(m_bus, &GstLoopOutput::onBusMessage, this);

    // READY connects to the sound server, so a server that is not there shows here.
    if (gst_element_set_state(pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        qCDebug(lcMedia) << "loop output cannot open the audio device";
        teardown();
        return false;
    }
    StreamingPriority::raiseServerClient();
    if (mixed) {
        m_heldAtMost = SoundMix::heldAtMost();
        return true;
    }
    // autoaudiosink has made its sink by now, with what it holds set up.
    GstElement *rendering = GST_IS_BIN(sink)
                                ? gst_bin_get_by_interface(GST_BIN(sink), GST_TYPE_STREAM_VOLUME)
                                : GST_ELEMENT(gst_object_ref(sink));
    if (rendering) {
        m_heldAtMost = DesktopSink::heldAtMost(rendering);
        gst_object_unref(rendering);
    }
    return true;
}

void GstLoopOutput::play()
{
    if (!m_pipeline || m_playing || !m_buffer || m_buffer->frameLength() <= 0 ||
        m_buffer->sampleRate <= 0 || m_buffer->channelCount() <= 0)
        return;

    GstAudioInfo info;
    gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_F32, m_buffer->sampleRate,
                              m_buffer->channelCount(), nullptr);
    GstCaps *caps = gst_audio_info_to_caps(&info);
    const guint64 chunkBytes = guint64(chunkFrames * m_buffer->channelCount()) * sizeof(float);
    g_object_set(m_source, "caps", caps, "max-bytes", guint64(queuedChunks) * chunkBytes, nullptr);
    gst_caps_unref(caps);

    // The streaming thread is not running in READY, so the feed can be reset safely here.
    m_feed->buffer = m_buffer;
    m_feed->position = 0;
    m_feed->framesOut = 0;
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        qCDebug(lcMedia) << "loop output refused to play";
        teardown();
        Q_EMIT interrupted();
        return;
    }
    m_playing = true;
}

void GstLoopOutput::setVolume(float volume)
{
    if (!std::isfinite(volume))
        volume = 0.0f;
    volume = std::clamp(volume, 0.0f, 1.0f);
    m_volume = volume;
    m_gain.follow(volume);
}

void GstLoopOutput::teardown(bool quietly)
{
    const bool wasPlaying = m_playing;
    m_playing = false;
    if (m_watch) {
        g_source_remove(m_watch);
        m_watch = 0;
    }
    // NULL joins the streaming thread, after which nothing reads the feed.
    auto release = [pipeline = m_pipeline, bus = m_bus,
                    feed = std::shared_ptr<Feed>(std::move(m_feed))] {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
        if (bus)
            gst_object_unref(bus);
    };
    m_pipeline = nullptr;
    m_source = nullptr;
    m_bus = nullptr;
    if (quietly && wasPlaying && !m_gain.quietHeard(m_heldAtMost))
        stopQuietly(m_gain, m_heldAtMost, std::move(release));
    else
        release();
}

gboolean GstLoopOutput::onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    auto *self = static_cast<GstLoopOutput *>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        qCWarning(lcMedia) << "loop output stopped:" << (error ? error->message : "unknown error")
                           << (debug ? debug : "");
        g_clear_error(&error);
        g_free(debug);
        // This watch ends by returning G_SOURCE_REMOVE; teardown must not remove it as well.
        self->m_watch = 0;
        self->teardown();
        Q_EMIT self->interrupted();
        return G_SOURCE_REMOVE;
    }
    case GST_MESSAGE_WARNING: {
        GError *error = nullptr;
        gst_message_parse_warning(message, &error, nullptr);
        qCDebug(lcMedia) << "loop output warning:" << (error ? error->message : "");
        g_clear_error(&error);
        break;
    }
    default:
        break;
    }
    return G_SOURCE_CONTINUE;
}

LoopOutputFactory defaultLoopOutputFactory(const QString &audioSink, const QString &streamName)
{
    return [audioSink, streamName]() -> std::unique_ptr<LoopOutput> {
        return std::make_unique<GstLoopOutput>(audioSink, streamName);
    };
}
