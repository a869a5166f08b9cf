// How a GstNetworkPlayer assembles its playbin: starting GStreamer, the output and the elements
// playbin makes, each HTTP source's redirect guard, the repeat queued as a pass ends, and the
// bus messages handed on to the player.

#include "media/GstNetworkPlayerPipeline.h"

#include "common/Logging.h"
#include "media/DesktopSink.h"
#include "media/GstRedirectGuard.h"
#include "media/SharedHttpSession.h"
#include "media/SoundMix.h"
#include "media/StreamingPriority.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <malloc.h>
#include <mutex>

namespace {

// playbin's GstPlayFlags, which have no public header.
constexpr guint playFlagAudio = 0x2;
constexpr guint playFlagSoftVolume = 0x10;

// The HTTP source gives up on a server that keeps silent for this long, 15 s unless set: sooner
// than the 20 s the radio, the loops and the tone give a file to start or to move again, so a
// server answering after 17 s lost its track. Whoever plays the file decides about a slow server;
// the source gives up only on a connection nobody watches any more.
constexpr guint sourceTimeoutSeconds = 60;

bool acceptedScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("file");
}

// The sound server's output plays the samples in the order written. Synchronised to the
// pipeline clock, pulsesink instead places the first sample after a pause as far into its stream
// as the clock ran while paused: a player pre-rolled 15 s ahead would start 15 s late. Unsynced,
// the server's own pace governs the output and play() sounds at once.
// `data` is the stream's name at the sound server, held by the player's pipeline.
void onElementSetup(GstElement *, GstElement *element, gpointer data)
{
    if (DesktopSink::isAudioSink(element) &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(element), "sync"))
        g_object_set(element, "sync", FALSE, nullptr);
    DesktopSink::setUp(element, static_cast<const QByteArray *>(data)->constData());
}

void onPlaybinElementAdded(GstBin *, GstBin *, GstElement *element, gpointer)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (factory && g_str_equal(GST_OBJECT_NAME(factory), "queue"))
        g_object_set(element, "max-size-time", outputQueueNanoseconds, "max-size-buffers", 0u,
                     "max-size-bytes", 0u, nullptr);
}

// autoaudiosink makes its real sink inside itself, out of playbin's sight.
void onSinkChildAdded(GstBin *, GstBin *, GstElement *element, gpointer data)
{
    onElementSetup(nullptr, element, data);
}

QString describeError(GstMessage *message)
{
    GError *error = nullptr;
    gchar *debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    QString text = QStringLiteral("%1 (%2:%3) from %4")
                       .arg(QString::fromUtf8(error ? error->message : "unknown error"),
                            QString::fromUtf8(error ? g_quark_to_string(error->domain) : "?"))
                       .arg(error ? error->code : 0)
                       .arg(QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))));
    if (debug)
        text += QStringLiteral(": ") + QString::fromUtf8(debug);
    g_clear_error(&error);
    g_free(debug);
    return text;
}

// The mp3 decoders share one rank, and by name libav's comes first; it brings ffmpeg's whole
// library tree (filters, codecs and what they link) into the process. mpg123 decodes the same
// streams for a fraction of the memory, so it is put ahead.
void preferLeanDecoders()
{
    GstPluginFeature *mpg123 = gst_registry_lookup_feature(gst_registry_get(), "mpg123audiodec");
    if (!mpg123)
        return;
    if (gst_plugin_feature_get_rank(mpg123) <= GST_RANK_PRIMARY)
        gst_plugin_feature_set_rank(mpg123, GST_RANK_PRIMARY + 1);
    gst_object_unref(mpg123);
}

// Every pipeline brings streaming threads of its own, and the loops replace theirs with each pass.
// glibc gives each new thread an arena of its own, up to eight per core, and what is freed in an
// arena stays with it: fresh threads keep faulting in fresh pages of them, more resident memory
// and more time in the kernel for nothing. Two arenas serve these threads as well.
// The limit only stops new arenas and those made before it stay, so it is set as the program
// loads, before any thread has started: set with the first player, it came after the threads
// started by then had made theirs (seven in the soak benchmark), and the process kept them all.
// It is kept in the file of ensureInitialized(), which every program that plays calls: from the
// static library a file is linked in only when something it defines is used.
[[maybe_unused]] const bool mallocArenasLimited = mallopt(M_ARENA_MAX, 2) == 1;

} // namespace

bool GstNetworkPlayer::ensureInitialized()
{
    static bool initialized = false;
    static std::once_flag once;
    std::call_once(once, [] {
        GError *error = nullptr;
        initialized = gst_init_check(nullptr, nullptr, &error);
        if (!initialized) {
            qCWarning(lcMedia) << "GStreamer cannot start:"
                               << (error ? error->message : "unknown reason");
            g_clear_error(&error);
        }
        if (initialized)
            preferLeanDecoders();
        auto *dispatcher = QCoreApplication::instance()
                               ? QAbstractEventDispatcher::instance(qApp->thread())
                               : nullptr;
        if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) {
            qCWarning(lcMedia) << "the event loop does not run GLib sources; player messages "
                                  "will not arrive";
        }
    });
    return initialized;
}

GstNetworkPlayer::GstNetworkPlayer(const QUrl &url, double forwardBufferSeconds, QObject *parent)
    : GstNetworkPlayer(url, Options{forwardBufferSeconds, {}}, parent)
{}

GstNetworkPlayer::GstNetworkPlayer(const QUrl &url, const Options &options, QObject *parent)
    : NetworkPlayer(parent), m_url(url), m_forwardBufferSeconds(options.forwardBufferSeconds),
      m_pipeline(std::make_unique<Pipeline>()), m_duration(notANumber), m_flowFrom(notANumber),
      m_pausedAt(notANumber)
{
    Pipeline &p = *m_pipeline;
    p.gain = GainStage(gainAimed());
    m_bufferingThrottle = new QTimer(this);
    m_bufferingThrottle->setSingleShot(true);
    m_bufferingThrottle->setInterval(bufferingThrottleMs);
    connect(m_bufferingThrottle, &QTimer::timeout, this, [this] {
        if (hasItem() && m_latestPercent != m_appliedPercent)
            applyBuffering(m_latestPercent);
    });
    m_sourceQuietWatch = new QTimer(this);
    m_sourceQuietWatch->setInterval(sourceQuietWatchMs);
    connect(m_sourceQuietWatch, &QTimer::timeout, this, &GstNetworkPlayer::checkSourceQuiet);
    m_flowWatch = new QTimer(this);
    m_flowWatch->setInterval(flowWatchMs);
    connect(m_flowWatch, &QTimer::timeout, this, &GstNetworkPlayer::checkFlow);
    m_quietWatch = new QTimer(this);
    m_quietWatch->setInterval(quietWatchMs);
    connect(m_quietWatch, &QTimer::timeout, this, &GstNetworkPlayer::settle);
    m_drainWatch = new QTimer(this);
    m_drainWatch->setInterval(drainWatchMs);
    connect(m_drainWatch, &QTimer::timeout, this, &GstNetworkPlayer::checkDrain);
    m_repeatWatch = new QTimer(this);
    m_repeatWatch->setInterval(repeatWatchMs);
    connect(m_repeatWatch, &QTimer::timeout, this, &GstNetworkPlayer::checkRepeatHeard);
    m_passEndWatch = new QTimer(this);
    m_passEndWatch->setSingleShot(true);
    connect(m_passEndWatch, &QTimer::timeout, this, &GstNetworkPlayer::passEndHeard);

    if (!ensureInitialized()) {
        // Without GStreamer there is no bus to carry the failure; report it from the event loop
        // so that, as with any bad file, the failure shows after construction.
        QMetaObject::invokeMethod(
            this, [this] { onFailure(QStringLiteral("GStreamer is not available")); },
            Qt::QueuedConnection);
        return;
    }

    p.playbin = gst_element_factory_make("playbin", nullptr);
    if (!p.playbin) {
        QMetaObject::invokeMethod(
            this, [this] { onFailure(QStringLiteral("playbin is missing")); },
            Qt::QueuedConnection);
        return;
    }
    gst_object_ref_sink(p.playbin);
    p.item = url;
    p.location = url;
    p.redirects = options.redirects;
    p.streamName = options.streamName.toUtf8();
    g_signal_connect(p.playbin, "source-setup", G_CALLBACK(&Pipeline::onSourceSetup), &p);
    g_signal_connect(p.playbin, "deep-element-added", G_CALLBACK(onPlaybinElementAdded), nullptr);
    SharedHttpSession::join(p.playbin);
    StreamingPriority::watch(p.playbin);
    p.bus = gst_element_get_bus(p.playbin);
    p.watch = gst_bus_add_watch(p.bus, &Pipeline::onBusMessage, this);

    GstElement *sink = nullptr;
    if (options.audioSink.isEmpty() && SoundMix::enabled()) {
        sink = SoundMix::makeSink(p.gain);
    } else if (options.audioSink.isEmpty()) {
        sink = gst_element_factory_make("autoaudiosink", nullptr);
        g_signal_connect(p.playbin, "element-setup", G_CALLBACK(onElementSetup), &p.streamName);
        if (sink && GST_IS_BIN(sink))
            g_signal_connect(sink, "deep-element-added", G_CALLBACK(onSinkChildAdded),
                             &p.streamName);
    } else {
        GError *error = nullptr;
        sink = gst_parse_bin_from_description(options.audioSink.toUtf8().constData(), TRUE, &error);
        if (error) {
            qCWarning(lcMedia) << "bad audio sink" << options.audioSink << error->message;
            g_clear_error(&error);
        }
    }
    const double seconds = std::isfinite(m_forwardBufferSeconds) && m_forwardBufferSeconds > 0
                               ? m_forwardBufferSeconds
                               : 8.0;
    // The volume is ours, glided on the samples; the stream's own volume at the sound server
    // stays full, where a change would land as a step.
    g_object_set(p.playbin, "flags", playFlagAudio | playFlagSoftVolume, "buffer-duration",
                 gint64(seconds * GST_SECOND), "volume", 1.0, "mute", FALSE, nullptr);
    if (GstElement *filter = p.gain.makeFilter())
        g_object_set(p.playbin, "audio-filter", filter, nullptr);
    if (sink)
        g_object_set(p.playbin, "audio-sink", sink, nullptr);

    if (!acceptedScheme(url)) {
        // Cleartext and other schemes are never fetched; the refusal travels the same road as
        // any other load error.
        GError *error =
            g_error_new(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_AUTHORIZED,
                        "refused address scheme \"%s\"", url.scheme().toUtf8().constData());
        gst_bus_post(p.bus, gst_message_new_error(GST_OBJECT(p.playbin), error, nullptr));
        g_error_free(error);
        return;
    }

    p.uri = url.toString(QUrl::FullyEncoded).toUtf8();
    g_object_set(p.playbin, "uri", p.uri.constData(), nullptr);
    g_signal_connect(p.playbin, "about-to-finish", G_CALLBACK(&Pipeline::onAboutToFinish), &p);
    const GstStateChangeReturn change = gst_element_set_state(p.playbin, GST_STATE_PAUSED);
    p.live = change == GST_STATE_CHANGE_NO_PREROLL;
    if (change == GST_STATE_CHANGE_FAILURE)
        qCDebug(lcMedia) << "pre-roll refused for" << url;
}

void GstNetworkPlayer::Pipeline::onSourceSetup(GstElement *, GstElement *source, gpointer data)
{
    // Only an HTTP source is redirected; a file source has nothing to guard.
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(source), "automatic-redirect"))
        return;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "timeout"))
        g_object_set(source, "timeout", sourceTimeoutSeconds, nullptr);
    g_object_set(source, "automatic-redirect", FALSE, nullptr);
    GstPad *pad = gst_element_get_static_pad(source, "src");
    if (!pad)
        return;
    auto *pipeline = static_cast<Pipeline *>(data);
    // A new source starts a new download.
    pipeline->sourceComplete = false;
    gst_pad_add_probe(
        pad,
        GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                        GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
        [](GstPad *, GstPadProbeInfo *info, gpointer p) {
            auto *pipeline = static_cast<Pipeline *>(p);
            if (!(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM)) {
                pipeline->sourceDataAt = g_get_monotonic_time();
            } else if (GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info)) {
                // The end of the file, or a seek that asks for it again from elsewhere.
                if (GST_EVENT_TYPE(event) == GST_EVENT_EOS)
                    pipeline->sourceComplete = true;
                else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP)
                    pipeline->sourceComplete = false;
            }
            return GST_PAD_PROBE_OK;
        },
        pipeline, nullptr);
    auto *guard = new RedirectGuard{pipeline->item, pipeline->redirects};
    gst_pad_add_probe(pad,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                      GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      guardRedirects, guard,
                      [](gpointer g) { delete static_cast<RedirectGuard *>(g); });
    gst_object_unref(pad);
}

void GstNetworkPlayer::Pipeline::onAboutToFinish(GstElement *playbin, gpointer data)
{
    auto *pipeline = static_cast<Pipeline *>(data);
    if (!pipeline->repeating)
        return;
    const std::lock_guard<std::mutex> lock(pipeline->uriLock);
    pipeline->nextPassQueued = true;
    g_object_set(playbin, "uri", pipeline->uri.constData(), nullptr);
}

gboolean GstNetworkPlayer::Pipeline::onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    auto *self = static_cast<GstNetworkPlayer *>(data);
    if (!self->hasItem())
        return G_SOURCE_CONTINUE;
    GstElement *playbin = self->m_pipeline->playbin;

    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
        // What a source asked before a redirect was followed may still report its end.
        if (self->m_pipeline->hops > 0 &&
            !gst_object_has_as_ancestor(GST_MESSAGE_SRC(message), GST_OBJECT(playbin)))
            break;
        if (!self->followRedirect(message))
            self->onFailure(describeError(message));
        break;
    case GST_MESSAGE_WARNING: {
        GError *error = nullptr;
        gst_message_parse_warning(message, &error, nullptr);
        qCDebug(lcMedia) << "warning from" << GST_OBJECT_NAME(GST_MESSAGE_SRC(message))
                         << (error ? error->message : "");
        g_clear_error(&error);
        break;
    }
    case GST_MESSAGE_STATE_CHANGED:
        // Pre-rolled is ASYNC_DONE, which comes after this message; only a live source, which
        // does not pre-roll, is ready on reaching paused.
        if (self->m_pipeline->live && GST_MESSAGE_SRC(message) == GST_OBJECT(playbin)) {
            GstState oldState, newState;
            gst_message_parse_state_changed(message, &oldState, &newState, nullptr);
            if (newState == GST_STATE_PAUSED && oldState == GST_STATE_READY)
                self->onReady();
        }
        break;
    case GST_MESSAGE_APPLICATION: {
        const GstStructure *marker = gst_message_get_structure(message);
        int serial = 0;
        if (marker && gst_structure_has_name(marker, seekMarkerName) &&
            gst_structure_get_int(marker, "serial", &serial))
            self->onSeekMarker(serial);
        break;
    }
    case GST_MESSAGE_ASYNC_DONE:
        self->onAsyncDone();
        break;
    case GST_MESSAGE_BUFFERING: {
        int percent = 100;
        gst_message_parse_buffering(message, &percent);
        self->onBuffering(percent);
        break;
    }
    case GST_MESSAGE_ELEMENT:
        self->noteRedirectTarget(message);
        break;
    case GST_MESSAGE_HAVE_CONTEXT:
        SharedHttpSession::offer(message);
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        self->updateDuration();
        break;
    case GST_MESSAGE_EOS:
        self->onEndOfStream();
        break;
    case GST_MESSAGE_STREAM_START:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(playbin) && ++self->m_pipeline->streams > 1)
            self->onRepeat();
        break;
    default:
        break;
    }
    // The watch is removed by teardown(), also when a handler above destroyed the player.
    return G_SOURCE_CONTINUE;
}
